// The view modes in the game: the facts of the watched bike and the race turned
// into the views' cameras (game/views.h), the Tab and digit keys, the steering
// of the free cameras each tic, and the one place a view's camera is handed to
// the scene.
#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/rider.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/views.h"
#include "race/race.h"
#include "render/scene.h"
#include "render/title_screen.h"
#include "script/script.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"
#include "track/track_cameras.h"

namespace rv {
namespace game {
namespace {

ViewState g_views;
// The camera's velocity (the sound listener's): the watched bike's in the riding views, none
// for the cameras standing by the track.
Vec3 g_camera_velocity;

// The watched slot's rider, only when it holds a bike.
const Rider* watched_rider() {
  const Rider* r = race_exists() ? slot_rider(app().watched_slot) : nullptr;
  return r && r->bodies[kBodyFrame] ? r : nullptr;
}

Vec3 column(const dReal* m, int c) {
  return {float(m[c]), float(m[4 + c]), float(m[8 + c])};
}

const Terrain* ground() {
  const Terrain& t = terrain();
  return t.loaded() ? &t : nullptr;
}

float fov_setting() {
  return float(settings().fov.value);
}

ChaseFacts chase_facts(const Rider& r, bool riding) {
  const Settings& s = settings();
  const AppState& a = app();
  const dBodyID frame = r.bodies[kBodyFrame];
  ChaseFacts f;
  dVector3 c;
  dBodyGetRelPointPos(frame, a.chase_center[0], a.chase_center[1], a.chase_center[2], c);
  f.centre = {float(c[0]), float(c[1]), float(c[2])};
  f.forward_axis = column(dBodyGetRotation(frame), 2) * -1.0f;
  f.velocity = bike_frame_velocity(r);
  f.riding = riding;
  f.rigid = s.rigid_camera.selected == 1;
  f.distance = float(s.third_person_distance.value);
  f.height = float(s.third_person_height.value);
  f.orbit_angle = a.orbit_angle;
  f.orbit_distance = a.orbit_distance;
  f.orbit_height = a.orbit_height;
  f.fov = fov_setting();
  return f;
}

// The track camera view's camera: the keyframe path in keycam mode, else the
// selected camera (the manual one when none).
ViewCamera track_view_camera() {
  if (g_views.keycam && !g_views.keyframes.empty())
    return keyframe_camera(g_views.keyframes, race_exists() ? double(race_clock().tic) : 0.0);
  const std::vector<TrackCamera>& cams = track_cameras();
  const int sel = effective_camera(g_views.selected, int(cams.size()));
  return track_camera_view_camera(sel == kManualCamera ? g_views.manual : cams[size_t(sel)]);
}

// Leaving the editor: the ground's shading catches up with the editing, and
// every bike is lifted clear of the ground it may now be buried in.
void leave_editor() {
  Terrain& t = terrain();
  if (t.loaded()) terrain_reshade_dirty(t);
  if (!race_exists()) return;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    Rider* r = slot_rider(slot);
    if (r && r->bodies[kBodyFrame]) bike_place_on_ground(*r, bike_ground());
  }
}

// A view's camera as the scene takes it; the clip distances are the track's.
SceneCamera scene_camera(const ViewCamera& v) {
  SceneCamera c;
  c.position = v.position;
  c.right = v.right;
  c.up = v.up;
  c.back = v.back;
  c.fov = v.fov;
  c.velocity = g_camera_velocity;
  return c;
}

}  // namespace

ViewState& views_state() {
  return g_views;
}

// The one place the views meet the world's drawing: the scene from the view's
// camera, which is also where the race is heard from.
void draw_world(const SceneCamera& cam, int first_person_slot, int width, int height) {
  // The track script's frame handler belongs to the frame, ahead of the
  // drawing: what it moves and paints shows in this very frame.
  scene_frame_begin(cam);
  script_frame();
  stage_end_named("js");
  scene_draw(cam, width, height, first_person_slot);
}

void view_draw(int width, int height) {
  const int mode = app().view_mode;
  if (mode == title_view) {
    title_screen_draw(width, height, "");
    return;
  }
  const Rider* r = watched_rider();
  g_camera_velocity = r && (mode == rider_view || mode == chase_view) ? bike_frame_velocity(*r) : Vec3{};
  if (mode == rider_view && r) {
    draw_world(first_person_camera(*r), app().watched_slot, width, height);
    return;
  }
  if (mode == chase_view && r) {
    const bool riding = is_riding(mode, game_loop_facts());
    draw_world(scene_camera(chase_view_camera(chase_facts(*r, riding), ground(), &g_views.chase_direction)),
               -1, width, height);
    return;
  }
  // The editor's view until the editor draws its own: the manual camera it steers.
  if (mode == editor_view) {
    draw_world(scene_camera(track_camera_view_camera(g_views.manual)), -1, width, height);
    return;
  }
  draw_world(scene_camera(track_view_camera()), -1, width, height);
  const bool camera_selected =
      effective_camera(g_views.selected, int(track_cameras().size())) != kManualCamera;
  draw_track_camera_texts(width, height, camera_selected, g_views.follow);
}

}  // namespace game

void game_view_next() {
  AppState& a = app();
  const int next = view_next_mode(a.view_mode, a.editor);
  if (a.view_mode == editor_view && next != editor_view) game::leave_editor();
  if (next == track_camera_view && a.view_mode != track_camera_view) {
    const bool riding = is_riding(next, game_loop_facts());
    game::g_views.selected = camera_on_entering(game::g_views.selected, int(track_cameras().size()), riding);
    game::g_views.cut = true;
  }
  a.view_mode = next;
}

void game_select_camera(int digit) {
  game::g_views.selected = camera_for_digit(digit, int(track_cameras().size()));
  game::g_views.cut = true;
}

void game_view_steer(const ControlValues& controls) {
  AppState& a = app();
  if (a.view_mode == chase_view) {
    OrbitState o{a.orbit_angle, a.orbit_distance, a.orbit_height};
    orbit_steer(&o, controls);
    a.orbit_angle = o.angle;
    a.orbit_distance = o.distance;
    a.orbit_height = o.height;
    return;
  }
  if (a.view_mode != track_camera_view) return;
  TrackSteerFacts f;
  if (const Rider* r = game::watched_rider()) {
    f.has_target = true;
    f.target = bike_frame_position(*r);
    if (!a.paused) f.target_velocity = bike_frame_velocity(*r);
    if (const RiderTiming* timing = slot_timing(a.watched_slot)) f.timing_position = timing->position;
  }
  const TimingGates& gates = timing_gates();
  f.gates = gates.timing_on() ? &gates : nullptr;
  static std::array<int, kGateCameraEntries> by_gate;
  for (int i = 0; i < kGateCameraEntries; ++i) by_gate[size_t(i)] = gate_camera(i);
  f.gate_camera = &by_gate;
  f.fov = game::fov_setting();
  f.terrain = game::ground();
  track_camera_steer(&game::g_views, &track_cameras_mut(), controls, f);
}

}  // namespace rv
