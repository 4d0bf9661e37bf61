#pragma once
// Rider: one racer in the race, with its bike's bodies and joints, control
// inputs and settings. The fields here are those of the bike body and its step;
// timing, scoring, network and demo fields join as their modules arrive.
#include <ode/ode.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "bike/bike_settings.h"
#include "bike/contact.h"
#include "bike/physics.h"
#include "common/tic.h"
#include "common/vec.h"
#include "track/collision_shape.h"
#include "track/erosion.h"

namespace rv {

// The seven bodies and their indices in Rider::bodies.
enum BikeBody {
  kBodyFrame,
  kBodyFrontWheel,
  kBodyRearWheel,
  kBodyForkUpper,  // steering head and bars
  kBodyForkLower,
  kBodySwingarm,
  kBodyRider,
  kBikeBodyCount
};

// The six joints and their indices in Rider::joints.
enum BikeJoint {
  kJointFrontAxle,   // hinge, lower fork - front wheel
  kJointRearAxle,    // hinge, swingarm - rear wheel
  kJointSteering,    // hinge, upper fork - frame
  kJointForkSlider,  // slider, upper fork - lower fork
  kJointSwingarm,    // hinge, swingarm - frame
  kJointRiderMount,  // hinge2, rider - frame
  kBikeJointCount
};

// Bits of Rider::flags.
constexpr uint8_t kFlagCreated = 0x01;  // set at creation, never changed
constexpr uint8_t kFlagStopWheelies = 0x06;
constexpr uint8_t kFlagFrontAntilock = 0x08;
constexpr uint8_t kFlagRearAntilock = 0x10;
constexpr uint8_t kFlagAutoShift = 0x20;
constexpr uint8_t kFlagDabWhenStopped = 0x40;
constexpr uint8_t kFlagRealign = 0x80;

struct Foot {
  Vec3 position;
  Vec3 velocity;
};

// The settings (model row, gearing, suspension, rider springs, aids, mass share,
// arcade and flags) come from BikeSettings.
struct Rider : BikeSettings {
  Rider() = default;
  // Joint feedback records live inside the Rider and ODE points at them.
  Rider(const Rider&) = delete;
  Rider& operator=(const Rider&) = delete;

  int slot = kNoSlot;
  bool simulated = false;  // this program computes its motion
  // Different for every bike made, so modules that keep state per rider (the
  // engine sound) notice a new rider in a slot.
  uint64_t serial = 0;

  PhysicsWorld* world = nullptr;  // the world its bodies live in
  dBodyID bodies[kBikeBodyCount] = {};
  dJointID joints[kBikeJointCount] = {};
  dJointFeedback joint_feedback[kBikeJointCount] = {};
  WheelContact front_contact;
  WheelContact rear_contact;
  // Erosion points and packets being built from each wheel's contacts.
  ErosionAccumulator front_erosion;
  ErosionAccumulator rear_erosion;
  // Collision shapes per body (same indices as bodies); null = no collisions.
  std::unique_ptr<Shape> shapes[kBikeBodyCount];

  // Control inputs.
  float throttle = 0, clutch = 0, front_brake = 0, rear_brake = 0;  // 0..1; clutch 1 = engaged
  float steer = 0;                                                  // -1..1
  float dab = 0;                                                    // 0..1
  float dab_pose = 0;                                               // 0..1
  float back_up = 0;                                                // 0..1
  float lean = 0;                                                   // -1..1
  int gear = 0;                                                     // 0 = first gear
  float last_shift = 0;

  // Drivetrain state (the final ratio is a setting).
  float driveline_angle = 0, engine_speed = 0;

  float total_mass = 0;  // sum of the seven body masses

  int rider_down = 0;
  int descent_tic = 0;  // tic the bike, airborne, began to fall
  int landing_tic = 0;  // tic of the next ground contact
  int crash_timer = 0;  // 0 riding, > 0 crashed (counts down), < 0 tics since recovery
  int crash_count = 0;
  int lying_tics = 0;  // tics the bike has lain on its side, still, with the rider on
  Foot feet[2];
  Vec3 rider_velocity_history[4];  // indexed by tic mod 4
  float bump_timer = 0;            // tics
  float land_damping = 1;          // >= 1
  float front_slide = 0;           // 0..1
  float presence = 1;              // bodies take part only above 0.25
  // Tic of the last wheel-contact probe of a rider with simulated = 0; none yet.
  int contact_refresh_tic = INT_MIN;
  // Where the realign aid turns a stopped bike: four points on along the rider's
  // racing line, set by the race each tic (none while it has no line).
  bool realign_target_set = false;
  Vec3 realign_target;
  // Tic of its last collision with another rider: a second one in the same tic
  // pushes by force instead of adding joints. None yet.
  int rider_collision_tic = INT_MIN;
};

// The Rider of a slot (0..159); null for any other value.
Rider* rider_of(int slot);

}  // namespace rv
