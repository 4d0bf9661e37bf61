#pragma once
// One frame of the race seen from a camera: the per-frame upkeep (the track's
// animated props, animated textures, the sound listener), then fog and sun, the
// ground, the riders and the statues that the view can hold, the sky behind
// them (where they leave the frame open), the billboards, the ghosts, the world
// labels and the lens flares, in that order. Each named stage reports to the
// stutter monitor through the host.
//
// The view modes choose the camera; the HUD and the menus draw over the frame.
#include <cstdint>
#include <string>

#include "common/vec.h"
#include "render/core/scene_rules.h"

namespace rv {

struct Rider;

// The camera of the frame about to be drawn, kept for the track script's
// frame handler (which runs before the drawing) until the next frame begins.
void scene_frame_begin(const SceneCamera& camera);
const SceneCamera& scene_frame_camera();

// Draws the frame into a width x height viewport. first_person_slot: the
// watched slot when these are its rider's own eyes, -1 for every other view.
void scene_draw(const SceneCamera& camera, int width, int height, int first_person_slot);

// The eye in the rider's head: between the head points picked by
// first_person_height, on the rider body, pitched down by first_person_angle.
// The head points are the bike row's eye point and the same point raised by
// kFirstPersonRaise feet.
constexpr float kFirstPersonRaise = 0.25f;
SceneCamera first_person_camera(const Rider& r);
// --print-orientation: every first-person camera prints its line (race time,
// eye, right and backward axes) on the standard output.
void scene_print_orientation(bool on);

// World-space text labels (at most 1023 characters each) drawn at the end of
// every frame until cleared.
void label_add(Vec3 position, const char* text);
void labels_clear();
// Where the newest world label stands; false when there is none.
bool label_newest(Vec3* position);

// What the last frame sent, for the HUD's statistics.
struct RenderCounters {
  uint64_t vertices = 0, triangles = 0;
  uint64_t texture_binds = 0, program_changes = 0;
  uint64_t billboards = 0;
  uint64_t riders = 0, statues = 0;  // drawn (the rest lay outside the view)
  uint64_t model_draws = 0;          // meshes of models sent
};
const RenderCounters& render_counters();

// This frame's alpha of a slot's rider (1 opaque, 0 hidden); 1 outside 0..159.
float scene_rider_alpha(int slot);
// The strength of the track's flare lights as last drawn.
float scene_flare_strength(int light);

// Forgets every cached texture and model handle without GL calls (tests; a
// context that is gone).
void scene_reset();

}  // namespace rv
