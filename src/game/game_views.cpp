// The view modes in the game: the facts of the watched bike and the race turned
// into the views' cameras (game/views.h), the Tab and digit keys, the steering
// of the free cameras each tic, and the one place a view's camera is handed to
// whatever draws the world.
#include <ode/ode.h>

#include <cmath>
#include <cstdio>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/bike_model.h"
#include "bike/rider.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/views.h"
#include "race/race.h"
#include "render/title_screen.h"
#include "sound/sound.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"
#include "track/track_cameras.h"

namespace rv {
namespace game {
namespace {

constexpr float kDegrees = float(M_PI / 180);

ViewState g_views;
bool g_print_orientation = false;
// The sound listener's velocity: the watched bike's in the riding views, none
// for the cameras standing by the track.
Vec3 g_listener_velocity;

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

// The rider's own eyes: the bike model's eye point on the rider body, looking
// along the body pitched down by the first-person angle.
bool rider_eye_camera(const Rider& r, ViewCamera* cam) {
  const dBodyID body = r.bodies[kBodyRider] ? r.bodies[kBodyRider] : r.bodies[kBodyFrame];
  const BikeModel* row = bike_model_row(r.model);
  const Vec3 eye = row ? row->eye_point : Vec3{0, 0.808383f, -0.943369f};
  dVector3 p;
  dBodyGetRelPointPos(body, eye.x, eye.y, eye.z, p);
  const dReal* m = dBodyGetRotation(body);
  const float a = float(settings().first_person_angle.value) * kDegrees;
  const Vec3 up = column(m, 1), back = column(m, 2);
  cam->position = {float(p[0]), float(p[1]), float(p[2])};
  cam->right = column(m, 0);
  cam->back = back * std::cos(a) + up * std::sin(a);
  cam->up = up * std::cos(a) - back * std::sin(a);
  cam->fov = fov_setting();
  return true;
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

void print_orientation(const ViewCamera& cam) {
  const double t = race_exists() ? double(race_clock().tic) * kSecondsPerTic : 0.0;
  std::printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", t, cam.position.x,
              cam.position.y, cam.position.z, cam.right.x, cam.right.y, cam.right.z, cam.back.x, cam.back.y,
              cam.back.z);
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

}  // namespace

void views_configure(bool print_camera) {
  g_print_orientation = print_camera;
}

// The one place the views meet the world's drawing: until the scene frame
// draws everything from a camera, the ground and the riders are drawn from it.
void draw_world(const ViewCamera& cam, int first_person_slot, int width, int height) {
  // The camera hears the race; the velocity is the view's (see view_draw).
  Listener l;
  l.position = cam.position;
  l.velocity = g_listener_velocity;
  l.right = cam.right;
  sound_set_listener(l);
  RiderCamera rc;
  rc.position = cam.position;
  rc.forward = cam.forward();
  rc.up = cam.up;
  rc.fov = cam.fov;
  draw_ground(rc, width, height);
  draw_riders(rc, width, height, first_person_slot);
}

void view_draw(int width, int height) {
  const int mode = app().view_mode;
  if (mode == title_view) {
    title_screen_draw(width, height, "");
    return;
  }
  const Rider* r = watched_rider();
  g_listener_velocity = r && (mode == rider_view || mode == chase_view) ? bike_frame_velocity(*r) : Vec3{};
  ViewCamera cam;
  if (mode == rider_view && r) {
    rider_eye_camera(*r, &cam);
    if (g_print_orientation) print_orientation(cam);
    draw_world(cam, app().watched_slot, width, height);
    return;
  }
  if (mode == chase_view && r) {
    const bool riding = is_riding(mode, game_loop_facts());
    cam = chase_view_camera(chase_facts(*r, riding), ground(), &g_views.chase_direction);
    draw_world(cam, -1, width, height);
    return;
  }
  // The editor's view until the editor draws its own: the manual camera it steers.
  if (mode == editor_view) {
    draw_world(track_camera_view_camera(g_views.manual), -1, width, height);
    return;
  }
  draw_world(track_view_camera(), -1, width, height);
  const bool camera_selected =
      effective_camera(g_views.selected, int(track_cameras().size())) != kManualCamera;
  draw_track_camera_texts(width, height, camera_selected, g_views.follow);
}

}  // namespace game

void game_view_next() {
  AppState& a = app();
  const int next = view_next_mode(a.view_mode, a.editor);
  if (a.view_mode == editor_view && next != editor_view) game::leave_editor();
  a.view_mode = next;
}

void game_select_camera(int digit) {
  game::g_views.selected = camera_for_digit(digit, int(track_cameras().size()));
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
