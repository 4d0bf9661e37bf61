#pragma once
// The view modes' cameras, decided without GL: the Tab order, the chase and
// orbit camera, the track-side cameras that pan and zoom after the watched
// rider, the manual camera with its dolly, and the keyframe camera path. Each
// gives a ViewCamera, a plain value that whatever draws the world takes.
//
// The game (game_views.cpp) gathers the facts from the race and the bikes and
// keeps the one ViewState of the run.
#include <array>
#include <vector>

#include "bike/rider_model.h"
#include "common/vec.h"
#include "track/track_cameras.h"

namespace rv {

struct Terrain;
struct TimingGates;

constexpr int kManualCamera = -1;

// What a frame is drawn from: the eye, its right, up and backward axes in the
// world (the camera looks along -back) and the field of view in degrees.
struct ViewCamera {
  Vec3 position;
  Vec3 right{1, 0, 0}, up{0, 1, 0}, back{0, 0, 1};
  float fov = 90;
  Vec3 forward() const { return back * -1.0f; }
};

// One point of a camera path: where, which way (a unit quaternion x, y, z, w)
// and how wide, at a race tic.
struct Keyframe {
  Vec3 position;
  float rotation[4] = {0, 0, 0, 1};
  float fov = 90;
  int tic = 0;
};

// What the views keep for the whole run; a race reset or a new track leaves
// it alone (a selected index past a new track's list means the manual camera).
struct ViewState {
  TrackCamera manual;
  int selected = kManualCamera;
  bool follow = true;  // the cameras follow the watched rider until dab turns it off
  float previous_dab = 0;
  // The camera was just cut to by hand (a digit, or entering the view): the
  // next step faces it at the rider at once, as a cut by the follow switch does.
  bool cut = false;
  float dolly_speed = 0;
  // The chase camera's last good direction, kept when the bike gives none.
  Vec3 chase_direction{0, 0, -1};
  std::vector<Keyframe> keyframes;  // ascending tic
  bool keycam = false;
};

// ---- Tab order ----

// The mode after mode: rider -> chase (-> editor first with --editor) ->
// track cameras -> rider; the title stays.
int view_next_mode(int mode, bool editor);

// ---- Chase and orbit ----

struct ChaseFacts {
  Vec3 centre;        // the chase centre in the world
  Vec3 forward_axis;  // the frame body's forward axis (its negated third column)
  Vec3 velocity;      // the frame body's linear velocity
  bool riding = true;
  bool rigid = false;               // the "rigid_camera" setting
  float distance = 10, height = 5;  // the third-person distance and height
  float orbit_angle = 0, orbit_distance = 10, orbit_height = 5;
  float fov = 90;
};

// The horizontal direction the camera looks along; previous when the bike
// gives none (pointing straight up or down at rest), which it then keeps.
Vec3 chase_direction(const ChaseFacts& f, Vec3* previous);
// The chase camera over the ground t (null: no ground to keep clear of).
ViewCamera chase_view_camera(const ChaseFacts& f, const Terrain* t, Vec3* previous);

struct OrbitState {
  float angle = 0, distance = 10, height = 5;
};
// One tic of the orbit camera's steering.
void orbit_steer(OrbitState* o, const ControlValues& c);

// ---- Track cameras ----

// Wraps into (-pi, pi].
float wrap_angle(float a);
// The camera looking along (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
ViewCamera track_camera_view_camera(const TrackCamera& cam);
// One tic of a track camera's motion towards the target (follow on) or by the
// controls (follow off); switched: the camera has just been cut to.
void track_camera_update(TrackCamera* cam, const ControlValues& c, bool follow, Vec3 target,
                         Vec3 target_velocity, bool switched);

// The selected index in effect: kManualCamera unless it names a camera.
int effective_camera(int selected, int camera_count);
// Digit d: min(d, camera_count) - 1, so 0 is the manual camera.
int camera_for_digit(int digit, int camera_count);
// The selection on entering the track camera view: a rider cannot steer the
// manual camera (the controls drive the bike), so while riding it gives way to
// the track's first camera, which the follow switch then cuts from.
int camera_on_entering(int selected, int camera_count, bool riding);

struct TrackSteerFacts {
  bool has_target = false;  // the watched slot holds a bike
  Vec3 target, target_velocity;
  int timing_position = 0;
  const TimingGates* gates = nullptr;                                // null: no timing
  const std::array<int, kGateCameraEntries>* gate_camera = nullptr;  // camera per checkpoint
  float fov = 90;                                                    // the fov setting, for the manual camera
  const Terrain* terrain = nullptr;
};
// One tic of view_steer in the track camera view.
void track_camera_steer(ViewState* v, std::vector<TrackCamera>* cameras, const ControlValues& c,
                        const TrackSteerFacts& f);

// ---- Keyframes ----

// The keyframe a camera of yaw and pitch gives.
Keyframe keyframe_from_camera(const TrackCamera& cam, float fov, int tic);
// Into the list after every keyframe at the same tic or earlier.
void keyframe_insert(std::vector<Keyframe>* keys, const Keyframe& k);
// The camera on the path at tic (keys ascending, not empty): Hermite curves
// through the positions and rotations, the field of view linear.
ViewCamera keyframe_camera(const std::vector<Keyframe>& keys, double tic);

}  // namespace rv
