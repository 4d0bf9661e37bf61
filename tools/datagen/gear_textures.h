#pragma once
// Default textures of the bikes and riders, with the normal and specular maps
// the shader paths use. The models are authored against these layouts (texture
// coordinates as fractions of the width and height, v = 0 at the top row):
//
// Bike, 512 x 512 RGB, one per model set ("<set>.png"), the maker's colours:
//   v 0..1/2      plastics: u 0..1/2 fenders and number-plate backgrounds'
//                 surrounds, u 1/2..1 shrouds and tank covers with the graphics
//   v 1/2..5/8    frame paint
//   v 5/8..3/4    seat: cover with a coloured top band (first 1/8 of the rows)
//   v 3/4..7/8    engine: u 0..1/2 bright castings, u 1/2..1 dark cases with fins
//   v 7/8..1      u 0..1/4 exhaust metal, 1/4..1/2 black rubber and plastic,
//                 1/2..3/4 gold anodised fork lowers, 3/4..1 chain and sprockets
//   Info text: the number plate colours, "[numberbackground:r,g,b]" and
//   "[numberforeground:r,g,b]" (0..1).
// Wheels, 256 x 256 RGB ("wheels.png"):
//   v 0..1/2      tyre: v 0..3/8 tread round the circumference (repeats along
//                 u), v 3/8..1/2 sidewall
//   v 1/2..1      u 0..1/2 rim, u 1/2..3/4 hub, 3/4..1 brake disc
// Rider body, 512 x 512 RGB ("rider_body.png"):
//   v 0..1/2      jersey: u 0..1/2 front, 1/2..3/4 back, 3/4..1 sleeves
//   v 1/2..7/8    pants: u 0..1/2 legs, 1/2..3/4 seat and hips, 3/4..1 knee guards
//   v 7/8..1      u 0..1/2 boots, 1/2..3/4 gloves, 3/4..1 neck brace
// Rider head, 256 x 256 RGB ("rider_head.png"):
//   v 0..3/4      helmet shell round the head (u wraps round it, u 1/2 the
//                 front), v 3/4..7/8 peak and chin bar, v 7/8..1 u 0..1/2
//                 goggle lens, 1/2..1 goggle strap
#include <string>
#include <vector>

#include "font.h"
#include "image_out.h"

namespace rv::datagen {

// The model sets of the bike table ("cr125", "crf250v2014", ...), in table order.
std::vector<std::string> bike_texture_sets();

// Variant 0 is the set's default look; 1 and 2 the "-alt1" and "-alt2" looks
// that robot riders wear.
Image bike_texture(const std::string& set, int variant, const Font& bold);
// The plate colours as the info text of the bike texture.
std::string bike_texture_info(const std::string& set, int variant);
Image bike_normal_map();    // tangent space, rgb = n * 0.5 + 0.5
Image bike_specular_map();  // rgb = specular colour, alpha = exponent / 128

// Variant 0 default, 1 and 2 the "-alt" rims.
Image wheels_texture(int variant);
Image wheels_normal_map();
Image wheels_specular_map();

// Variant 0 default, 1..3 the "-alt" kits.
Image rider_body_texture(int variant, const Font& bold);
Image rider_head_texture(int variant);

}  // namespace rv::datagen
