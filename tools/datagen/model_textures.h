#pragma once
// The pictures the bike, wheel, rider and head models are drawn with, painted
// into the atlases of atlas.h, in the makers' colours and the riders' kits.
#include <string>

#include "image_out.h"

namespace rv::datagen {

// The colours of one bike texture: the model set's maker colours, and for
// variant 1..3 the alternative graphics of the robot riders' bikes.
struct Livery {
  double main[3], accent[3], second[3];
  double seat[3], frame[3], spring[3], clamp[3], fork[3], bar[3];
  int graphic = 0;  // which shape the shroud graphics take
  // Number plate colours for the texture's info text.
  double plate_bg[3], plate_fg[3];
};
// set: the model-set or texture stem ("crf250v2014", "kx125"); engine_class of the row.
Livery bike_livery(const std::string& set, const char* engine_class, int variant);

Image bike_texture(const Livery& l);
// Normal and specular maps of the bike atlas (the same for every livery). A
// specular map holds the specular colour and, in alpha, the exponent / 128
// (255: the mesh's own shininess).
Image bike_normal_map();
Image bike_specular_map();
// The text stored with a bike texture: its number plate colours.
std::string bike_texture_info(const Livery& l);

Image wheel_texture(int variant);
Image wheel_normal_map();
Image wheel_specular_map();

Image rider_body_texture(int variant);
Image rider_head_texture(int variant);

// Trackside objects.
Image haybale_texture();
Image tent_texture();
Image banner_texture();
Image flagger_texture();  // the marshal's clothes: vest, shirt, jeans, cap
// Billboard pictures (RGBA, transparent round them): a broad-leaved tree, a
// conifer, and a row of spectators.
Image tree_billboard(bool broad);
Image spectators_billboard();

}  // namespace rv::datagen
