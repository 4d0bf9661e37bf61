#pragma once
// The simulated bike: seven rigid bodies and six joints built from a row of the
// bike models table, its reset, presence, the per-tic bike step (airborne
// tracking, crash detection, the crash and the return to the bike, steering
// damping, the momentum correction) and the read-outs other modules use.
//
// Tire contacts are the race's work before the world step; bike_step runs the
// suspension, drivetrain and rider-control modules at their places in the tic.
#include <ode/ode.h>

#include <functional>

#include "bike/bike_contact.h"
#include "bike/bike_model.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "common/vec.h"

namespace rv {

// What the bike step needs to know about the race's time. The race tic keeps it
// current; tests inject their own.
struct BikeClock {
  int tic = 0;                 // the current tic
  int race_start_tic = 0;      // a slow bike counts as down from 2 s after it
  int first_tic = 0;           // the race's first tic: joint feedback is not yet valid
  int crash_penalty[16] = {};  // extra tics per crash from the server, by crash count; 0 offline
};
BikeClock& bike_clock();

// Restores the default clock (start-up and tests).
void bike_module_reset();

// Whether the bike touches the ground, without side effects
// (bike_touches_ground is the real one).
using BikeGroundProbe = std::function<bool(const Rider& r)>;

// ---- building ----

// How far beyond full extension (the build pose, 0) the fork slider's and the
// swingarm pivot's extension stops sit, in feet and radians. A bike built or
// reset stands exactly at full extension with its bodies at rest relative to
// each other; a stop right there would be a limit held with no slack and no
// load, which the world step's constraint solver cannot get past once anything
// else pushes on the bike (the rider's springs do from the first tic): it
// gives up on the whole bike, ground contacts included, and the bike drops
// through the ground. A hair beyond, the stop only acts when the suspension
// really runs into it. The suspension forces are 0 at and beyond extension.
constexpr double kExtensionStopSlack = 1.0 / 4096;

// The seven body masses of a row with share d of the rider's mass in the rider
// body (the rest in the frame), each centred on its body's origin.
void bike_body_masses(const BikeModel& row, float rider_share, dMass out[kBikeBodyCount]);

// Builds the bodies and joints of row model_index in w and makes the bike
// ready: contacts filled from the row, default settings, total_mass, reset,
// slot and simulated. r must hold no bike. 1 on success; 0 for a bad index or
// a world that is not there.
int bike_build(Rider& r, PhysicsWorld& w, int model_index, int slot, int simulated);

// The Rider of slot with a new bike of model_name (falling back as the table
// lookup does) in the program's world; its old bike, if any, is destroyed
// first. Null, changing nothing, when slot is outside 0..159.
Rider* bike_create(const char* model_name, int slot, int simulated);

// Loads the collision shapes the row of r.model names (through the shape
// cache); a missing shape only means no collisions for that body.
void bike_load_shapes(Rider& r);

// Destroys the joints and bodies and releases the shapes.
void bike_destroy(Rider& r);

// Every body back to the build pose at rest, the rider on its mount, inputs and
// crash state cleared.
void bike_reset(Rider& r);

// Moves all seven bodies by the offset.
void bike_translate(Rider& r, float dx, float dy, float dz);

// 1 = in the world, 0 = absent, 0.25 = present but not colliding with others.
// At or below 0.25 the bodies are disabled with their forces cleared.
void bike_set_presence(Rider& r, float value);

// Rebuilds the frame and rider masses for a new rider mass share and updates total_mass.
void bike_set_rider_mass_share(Rider& r, float share);

// ---- the tic ----

// The per-tic work, after the world step.
void bike_step(Rider& r);

// Crash tolerance k from the fall: 1.5 normally, down to 1 in the first
// 0.125 s after landing from a fall of 0.685 s or longer.
float crash_tolerance(int descent_tic, int landing_tic, int now);
// How far the landing still counts: 1 up to 0.125 s after it, 0 from 0.25 s.
float landing_blend(int landing_tic, int now);
// The rider-body speed and acceleration checks of crash detection (not the
// arcade and crashed conditions).
bool bike_crash_due(const Rider& r, int now);
// Throws the rider off: detaches the mount, starts the crash timer. Ignored
// when already crashed.
void bike_crash(Rider& r);
// The feet as a crash starts them: where they are drawn riding (whatever the
// crash timer says now), each moving with the rider body at that point.
void bike_feet_start_crash(Rider& r);
inline bool bike_crashed(const Rider& r) {
  return r.crash_timer > 0;
}

// A bike the rider cannot get going again: lying more than 3π/8 off upright
// (the steepest lean anyone rides) and nearly still. After kLyingCrashTics of
// that the rider gives up and crashes, and the normal return follows.
constexpr int kLyingCrashTics = 256;
bool bike_lying(const Rider& r);

// A one-step pull between point a_local of body a and point b_local of body b
// that acts only beyond max_length: a soft contact joint of spring 5000 and
// damping 500 along the unit direction from a to b.
void bike_tether(PhysicsWorld& w, dBodyID a, Vec3 a_local, dBodyID b, Vec3 b_local, float max_length);
// The three tethers that pull a crashed rider back to its rest spot on the frame.
void bike_return_tethers(Rider& r, float max_length);
// The rider body at its rest spot on the frame with the frame's rotation, and
// the mount joint attached again.
void bike_attach_rider(Rider& r);
// A bike lying further over than 45 degrees (on its side, upside down, on its
// nose) stood up on its wheels: every body turned about the frame's centre so
// that the frame is level and faces where it lay, all at rest, then lifted
// until it is clear of the ground (with touches as at placing; none = not
// lifted). The rider's return after a crash does it, so that the rider rides
// off instead of lying on with the bike. True when the bike was stood up.
bool bike_stand_up(Rider& r, const BikeGroundProbe& touches);

// Damps the front wheel's rotation except its spin about the axle.
void bike_steering_damping(Rider& r);
// Cancels the net force and torque the joints put into the bike (joint error
// must not push the bike). Does nothing when any joint lacks a body.
void bike_momentum_correction(Rider& r);

// Lifts the bike out of the ground: up 0.125, then 0.25 at a time while it
// touches, then down 0.125. Returns the number of 0.25 steps taken (at most kPlacementMaxSteps).
constexpr int kPlacementMaxSteps = 4096;
int bike_place_on_ground(Rider& r, const BikeGroundProbe& touches);

// ---- read-outs ----

Vec3 bike_frame_position(const Rider& r);
Vec3 bike_frame_velocity(const Rider& r);
// Forward speed (along the frame's -z), mph.
float bike_speed_mph(const Rider& r);
// Lean of a body: 0 upright, ±π/2 on its side; 0 when it points straight up or down.
float bike_roll_angle(dBodyID body);
// The same from the body's up axis (its local y) and forward axis (its local -z) in the world.
float roll_angle_from_axes(Vec3d up, Vec3d forward);
float engine_rpm(const Rider& r);

// Pushes a body horizontally towards a target velocity with at most max_force.
void body_push_horizontal(dBodyID body, float max_force, Vec3 target_velocity);

}  // namespace rv
