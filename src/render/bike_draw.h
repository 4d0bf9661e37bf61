#pragma once
// Drawing one rider's bike and rider from its seven bodies: the bike, wheel,
// rider and head groups with their pictures and maps, the number plates, and
// the chrome pass; the rider posed by render/rider_pose.h.
//
// A rider's looks (models and pictures of its bike row, the custom pictures of
// its identity or of the player's setup, the number plate) are gathered once
// per rider and kept per slot until the slot gets another rider.
#include <cstdint>
#include <string>

#include "bike/bike_model.h"
#include "bike/bike_resources.h"
#include "bike/rider.h"
#include "render/model/model.h"

namespace rv {

// How a rider is drawn.
enum BikeDrawMode {
  kDrawNormal = 0,
  kDrawFirstPersonHidden = 1,  // the watched rider's own view, rider hidden
  kDrawFirstPerson = 2,        // the watched rider's own view with the first-person body
};

// The custom pictures and number a rider is drawn with; empty names mean the
// row's own pictures.
struct RiderLookNames {
  std::string bike_texture, wheel_texture, rider_texture, head_texture;
  std::string number;
};

// One texture group as drawn: its picture and maps (0 = none).
struct GroupLook {
  unsigned texture = 0, normal_map = 0, specular_map = 0;
};

// What a rider is drawn with, gathered from its row and look names.
struct RiderLooks {
  int model = -1;  // bike model row
  // The twelve models, in the order of kBikeModelUse; null when missing.
  Model* models[kBikeModelUses] = {};
  // Their coarse copies for riders drawn from afar ("<name>_far.jm"); null
  // where there is none (the model itself is drawn then).
  Model* far_models[kBikeModelUses] = {};
  GroupLook groups[4];  // by BikeTextureGroup
  PlateColour background = kPlateBackground, foreground = kPlateForeground;
  std::string number;  // at most 7 characters
  unsigned plate = 0;  // the number plate texture, owned by the looks
};

// Loads the models and pictures of a row for the look names, with the group
// fallbacks, the maps, the plate colours and the plate texture.
void rider_looks_load(int model, const RiderLookNames& names, RiderLooks* out);
// Deletes the plate texture of a looks record and clears it.
void rider_looks_free(RiderLooks* looks);

// The look names of a slot's rider: a robot's identity, the local player's
// setup (its chosen pictures and number).
RiderLookNames slot_look_names(int slot);

// The looks of a rider of the race, gathered on first use for each new rider
// of its slot.
const RiderLooks* bike_looks(const Rider& r);
// Gathers the looks of every rider of the race now (after a race reset, so that
// the cache purge keeps what they use).
void bike_looks_prepare_all();
// Frees every slot's looks (shutdown; the models and pictures stay cached).
void bike_looks_free_all();

// Draws the rider's bike and rider in a mode with a material alpha. The
// frame's projection, view (model_set_eye too) and lighting are in force; the
// GL state is put back afterwards, program 0 selected.
void bike_draw(const Rider& r, int mode, float alpha = 1);

// Many riders at once, with the state changes shared:
//   bike_draws_begin(alpha);
//   every rider: bike_draw_solid(r, mode)   (true: it has a chrome pass)
//   bike_draws_chrome_begin();
//   those riders: bike_draw_chrome(r)        (the pose of its solid pass)
//   bike_draws_end();
// which draws what bike_draw draws for each of them.
void bike_draws_begin(float alpha);
// nearest: the rider nearest the eye (the one the chase camera follows), which
// keeps its full detail whatever its size on the screen.
bool bike_draw_solid(const Rider& r, int mode, bool nearest = false);
void bike_draws_chrome_begin();
void bike_draw_chrome(const Rider& r);
void bike_draws_end();

// Riders at least this far from the eye (feet, after the model level-of-detail
// scale) are drawn from afar: their coarse models, lit per vertex by the fixed
// pipeline (no programs, no maps), no chrome pass. 0: none is. The scene sets
// it each frame from the size a rider has on its screen.
void bike_set_far_distance(float feet);
// The distance from which a rider this many pixels tall on a screen of the
// given height and vertical half field of view tangent is smaller than
// kFarRiderPixels, never nearer than kFarRiderNearest.
constexpr float kFarRiderPixels = 150, kFarRiderNearest = 16, kRiderHeight = 6;
float bike_far_distance(int screen_height, double half_tangent_y);
// Two more steps down by size on the screen, set each frame like the far
// distance (0: by distance alone, as every other model): riders nearer than the
// far distance but at least mid_feet away draw their simple level (the one
// otherwise drawn from 32 ft), still lit per pixel with their chrome pass; far
// riders at least coarse_feet away draw the coarser level of their far copies.
// The nearest rider a scene draws never steps down.
void bike_set_level_distances(float mid_feet, float coarse_feet);
// Where a rider becomes smaller than kMidRiderPixels and kFarCoarsePixels.
// The simple level by size is off (0): a rider 150 to 200 pixels tall drawn
// from it lost its tyres' knobs and spokes where a player sees them (in the
// rider's own view, beside the gate), for about 1 ms of a 60 ms frame.
constexpr float kMidRiderPixels = 0, kFarCoarsePixels = 110;
// The distance from which a rider is shorter than this many pixels on the
// screen (0 without a screen).
float bike_size_distance(int screen_height, double half_tangent_y, float pixels);
// The far copy's name of a model name: "@x_frame.jm" -> "@x_frame_far.jm";
// "" when the name has no extension.
std::string bike_far_model_name(const std::string& name);

// A sphere holding everything drawn of a rider (its bodies, limbs and feet).
void bike_bounds(const Rider& r, Vec3* centre, float* radius);

// Forgets the looks without GL calls (tests; the context is gone).
void bike_draw_reset();

}  // namespace rv
