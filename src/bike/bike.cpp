#include "bike/bike.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "bike/engine.h"
#include "bike/ode_vec.h"
#include "bike/rider_controls.h"
#include "bike/rider_feet.h"
#include "bike/setup.h"
#include "bike/suspension.h"
#include "sys/log.h"
#include "track/collision_shape.h"

namespace rv {

namespace {

BikeClock g_clock;

constexpr double kPi = 3.14159265358979323846;
// cos 45°: a frame whose up axis is further than this from the vertical is
// past riding on; the return stands it up.
constexpr double kUprightLean = 0.70710678118654752;

double clampd(double v, double lo, double hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

Vec3d body_pos(dBodyID b) {
  return to_d(dBodyGetPosition(b));
}
Vec3d body_vel(dBodyID b) {
  return to_d(dBodyGetLinearVel(b));
}
Vec3d rel_point(dBodyID b, Vec3 p) {
  dVector3 out;
  dBodyGetRelPointPos(b, p.x, p.y, p.z, out);
  return to_d(out);
}
Vec3d rel_vector(dBodyID b, Vec3d v) {
  dVector3 out;
  dBodyVectorToWorld(b, v.x, v.y, v.z, out);
  return to_d(out);
}
Vec3d point_vel(dBodyID b, Vec3d p) {
  dVector3 out;
  dBodyGetPointVel(b, p.x, p.y, p.z, out);
  return to_d(out);
}

// Mass of a wheel: the hub sphere at the axle plus sixteen tube spheres around
// the ring.
void wheel_mass(float hub_mass, float hub_radius, float tire_mass, float ring_radius, float tube_radius,
                dMass* out) {
  dMassSetSphereTotal(out, hub_mass, hub_radius);
  for (int i = 0; i < 16; ++i) {
    dMass m;
    dMassSetSphereTotal(&m, tire_mass / 16.0, tube_radius);
    dMassTranslate(&m, 0, ring_radius, 0);
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, 1, 0, 0, i * (kPi / 8));
    dMassRotate(&m, rot);
    dMassAdd(out, &m);
  }
}

// The composite masses are symmetric about their body's origin, so their true
// centre is the origin; the sums leave a rounding residue of about 1e-17 ft
// that ODE would refuse. Move it back explicitly.
void centre_mass(dMass* m) {
  dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
}

void set_rider_mount_geometry(Rider& r) {
  const BikeModel& row = *bike_model_row(r.model);
  dBodyID frame = r.bodies[kBodyFrame];
  // The mount's anchor lies 50 ft ahead at the rider's height: turning about
  // it moves the rider nearly straight up and down.
  Vec3 anchor_rel = Vec3{0, row.rider_pos.y, -50} - row.frame_pos;
  Vec3d anchor = rel_point(frame, anchor_rel);
  dJointSetHinge2Anchor(r.joints[kJointRiderMount], anchor.x, anchor.y, anchor.z);
  Vec3d a1 = rel_vector(frame, {0, 1, 1});
  Vec3d a2 = rel_vector(frame, {1, 0, 0});
  dReal axis1[3] = {a1.x, a1.y, a1.z};
  dReal axis2[3] = {a2.x, a2.y, a2.z};
  dJointSetHinge2Axes(r.joints[kJointRiderMount], axis1, axis2);
}

void set_body_at_rest(dBodyID b, Vec3 pos) {
  dBodySetPosition(b, pos.x, pos.y, pos.z);
  dMatrix3 identity;
  dRSetIdentity(identity);
  dBodySetRotation(b, identity);
  dBodySetLinearVel(b, 0, 0, 0);
  dBodySetAngularVel(b, 0, 0, 0);
  dBodySetForce(b, 0, 0, 0);
  dBodySetTorque(b, 0, 0, 0);
}

const Vec3& body_build_position(const BikeModel& row, int body) {
  switch (body) {
    case kBodyFrame:
      return row.frame_pos;
    case kBodyFrontWheel:
      return row.front_wheel_pos;
    case kBodyRearWheel:
      return row.rear_wheel_pos;
    case kBodyForkUpper:
      return row.fork_upper_pos;
    case kBodyForkLower:
      return row.fork_lower_pos;
    case kBodySwingarm:
      return row.swingarm_pos;
    default:
      return row.rider_pos;
  }
}

bool touching(const WheelContact& c) {
  return c.depth > 0;
}

}  // namespace

BikeClock& bike_clock() {
  return g_clock;
}

void bike_module_reset() {
  g_clock = BikeClock{};
}

// ---- building ----

void bike_body_masses(const BikeModel& row, float rider_share, dMass out[kBikeBodyCount]) {
  const double d = rider_share;
  dMassSetBoxTotal(&out[kBodyFrame], row.frame_mass + (1.0 - d) * row.rider_mass, row.frame_box.x,
                   row.frame_box.y, row.frame_box.z);

  wheel_mass(row.front_hub_mass, row.front_hub_radius, row.front_tire_mass, row.front_ring_radius,
             row.front_tube_radius, &out[kBodyFrontWheel]);
  wheel_mass(row.rear_hub_mass, row.rear_hub_radius, row.rear_tire_mass, row.rear_ring_radius,
             row.rear_tube_radius, &out[kBodyRearWheel]);

  // Fork: two tubes along y, one each side, tilted back by the rake.
  dMass fork, tube;
  const double spacing = row.fork_spacing;
  dMassSetCylinderTotal(&fork, row.fork_mass / 2.0, 2, spacing / 8, row.fork_tube_span * 2.0 / 3.0);
  dMassTranslate(&fork, spacing / 2, 0, 0);
  dMassSetCylinderTotal(&tube, row.fork_mass / 2.0, 2, spacing / 8, row.fork_tube_span * 2.0 / 3.0);
  dMassTranslate(&tube, -spacing / 2, 0, 0);
  dMassAdd(&fork, &tube);
  Vec3d steer = to_d(row.fork_lower_pos) - to_d(row.fork_upper_pos);
  dMatrix3 rot;
  dRFromAxisAndAngle(rot, 1, 0, 0, std::atan(steer.z / steer.y));
  dMassRotate(&fork, rot);
  out[kBodyForkUpper] = fork;
  out[kBodyForkLower] = fork;

  // Swingarm: two boxes of the arm's length, one each side, along the arm.
  const double w = row.frame_box.x;
  Vec3d arm = to_d(row.rear_wheel_pos) - to_d(row.swingarm_pivot);
  const double len = length(arm);
  dMass swingarm, box;
  dMassSetBoxTotal(&swingarm, row.swingarm_mass, w / 4, w / 4, len);
  dMassTranslate(&swingarm, w / 2, 0, 0);
  dMassSetBoxTotal(&box, row.swingarm_mass, w / 4, w / 4, len);
  dMassTranslate(&box, -w / 2, 0, 0);
  dMassAdd(&swingarm, &box);
  dRFromAxisAndAngle(rot, 1, 0, 0, -std::atan(arm.y / arm.z));
  dMassRotate(&swingarm, rot);
  out[kBodySwingarm] = swingarm;

  dMassSetSphereTotal(&out[kBodyRider], d * row.rider_mass, 1.0);

  for (int i = 0; i < kBikeBodyCount; ++i) centre_mass(&out[i]);
}

int bike_build(Rider& r, PhysicsWorld& w, int model_index, int slot, int simulated) {
  const BikeModel* rowp = bike_model_row(model_index);
  if (!rowp || !w.world) return 0;
  const BikeModel& row = *rowp;
  r.model = model_index;
  r.world = &w;

  dMass masses[kBikeBodyCount];
  bike_body_masses(row, r.rider_mass_share, masses);
  for (int i = 0; i < kBikeBodyCount; ++i) {
    dBodyID b = dBodyCreate(w.world);
    set_body_at_rest(b, body_build_position(row, i));
    dBodySetMass(b, &masses[i]);
    r.bodies[i] = b;
  }
  dBodySetFiniteRotationMode(r.bodies[kBodyFrontWheel], 1);
  dBodySetFiniteRotationMode(r.bodies[kBodyRearWheel], 1);

  dBodyID* b = r.bodies;
  const Vec3d steer_axis = to_d(row.fork_upper_pos) - to_d(row.fork_lower_pos);

  // Axle hinges along +x: a wheel rolling forward (towards -z) turns at a
  // positive hinge rate relative to its carrier.
  dJointID j = dJointCreateHinge(w.world, nullptr);
  dJointAttach(j, b[kBodyForkLower], b[kBodyFrontWheel]);
  dJointSetHingeAnchor(j, row.front_wheel_pos.x, row.front_wheel_pos.y, row.front_wheel_pos.z);
  dJointSetHingeAxis(j, 1, 0, 0);
  r.joints[kJointFrontAxle] = j;

  j = dJointCreateHinge(w.world, nullptr);
  dJointAttach(j, b[kBodySwingarm], b[kBodyRearWheel]);
  dJointSetHingeAnchor(j, row.rear_wheel_pos.x, row.rear_wheel_pos.y, row.rear_wheel_pos.z);
  dJointSetHingeAxis(j, 1, 0, 0);
  r.joints[kJointRearAxle] = j;

  j = dJointCreateHinge(w.world, nullptr);
  dJointAttach(j, b[kBodyForkUpper], b[kBodyFrame]);
  dJointSetHingeAnchor(j, row.fork_upper_pos.x, row.fork_upper_pos.y, row.fork_upper_pos.z);
  dJointSetHingeAxis(j, steer_axis.x, steer_axis.y, steer_axis.z);
  dJointSetHingeParam(j, dParamLoStop, -kPi / 4);
  dJointSetHingeParam(j, dParamHiStop, kPi / 4);
  r.joints[kJointSteering] = j;

  // Fork slider: 0 at full extension, -fork_travel fully compressed.
  j = dJointCreateSlider(w.world, nullptr);
  dJointAttach(j, b[kBodyForkUpper], b[kBodyForkLower]);
  dJointSetSliderAxis(j, steer_axis.x, steer_axis.y, steer_axis.z);
  dJointSetSliderParam(j, dParamBounce, 0);
  dJointSetSliderParam(j, dParamLoStop, -row.fork_travel);
  dJointSetSliderParam(j, dParamHiStop, kExtensionStopSlack);
  r.joints[kJointForkSlider] = j;

  // Swingarm pivot: 0 at full extension, -swingarm_travel fully compressed.
  j = dJointCreateHinge(w.world, nullptr);
  dJointAttach(j, b[kBodySwingarm], b[kBodyFrame]);
  dJointSetHingeAnchor(j, row.swingarm_pivot.x, row.swingarm_pivot.y, row.swingarm_pivot.z);
  dJointSetHingeAxis(j, 1, 0, 0);
  dJointSetHingeParam(j, dParamBounce, 0);
  dJointSetHingeParam(j, dParamLoStop, -row.swingarm_travel);
  dJointSetHingeParam(j, dParamHiStop, kExtensionStopSlack);
  r.joints[kJointSwingarm] = j;

  j = dJointCreateHinge2(w.world, nullptr);
  r.joints[kJointRiderMount] = j;
  dJointAttach(j, b[kBodyRider], b[kBodyFrame]);
  set_rider_mount_geometry(r);
  dJointSetHinge2Param(j, dParamLoStop, 0);
  dJointSetHinge2Param(j, dParamHiStop, 0);
  dJointSetHinge2Param(j, dParamSuspensionERP, 0);

  for (int i = 0; i < kBikeJointCount; ++i) dJointSetFeedback(r.joints[i], &r.joint_feedback[i]);

  r.front_contact.body = b[kBodyFrontWheel];
  r.front_contact.axle = {1, 0, 0};
  r.front_contact.ring_radius = row.front_ring_radius;
  r.front_contact.tube_radius = row.front_tube_radius;
  r.rear_contact.body = b[kBodyRearWheel];
  r.rear_contact.axle = {1, 0, 0};
  r.rear_contact.ring_radius = row.rear_ring_radius;
  r.rear_contact.tube_radius = row.rear_tube_radius;

  r.final_ratio = row.front_sprocket > 0 ? row.rear_sprocket / row.front_sprocket : 0;
  r.flags |= kFlagCreated;
  bike_setup_defaults(r);

  r.total_mass = 0;
  for (int i = 0; i < kBikeBodyCount; ++i) {
    dMass m;
    dBodyGetMass(b[i], &m);
    r.total_mass += float(m.mass);
  }
  bike_reset(r);
  r.slot = slot;
  r.simulated = (simulated & 1) != 0;
  return 1;
}

Rider* bike_create(const char* model_name, int slot, int simulated) {
  Rider* r = rider_of(slot);
  if (!r) return nullptr;
  if (!physics_world().world) {
    log("bike_create: no physics world\n");
    return nullptr;
  }
  const int model = bike_model_find_or_fallback(model_name ? model_name : "");
  const BikeModel* row = bike_model_row(model);
  if (!row) return nullptr;

  bike_destroy(*r);
  std::destroy_at(r);
  std::construct_at(r);
  static uint64_t last_serial = 0;
  r->serial = ++last_serial;

  r->model = model;
  bike_load_shapes(*r);

  bike_build(*r, physics_world(), model, slot, simulated);
  return r;
}

void bike_load_shapes(Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row) return;
  const char* names[kBikeBodyCount] = {row->frame_shape,      row->front_wheel_shape, row->rear_wheel_shape,
                                       row->fork_upper_shape, row->fork_lower_shape,  row->swingarm_shape,
                                       row->rider_shape};
  for (int i = 0; i < kBikeBodyCount; ++i) r.shapes[i] = shape_cache_get(names[i]);
}

void bike_destroy(Rider& r) {
  for (dJointID& j : r.joints) {
    if (j) dJointDestroy(j);
    j = nullptr;
  }
  for (dBodyID& b : r.bodies) {
    if (b) dBodyDestroy(b);
    b = nullptr;
  }
  r.front_contact.body = nullptr;
  r.rear_contact.body = nullptr;
  for (auto& s : r.shapes) s.reset();
  r.world = nullptr;
}

void bike_reset(Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row || !r.bodies[kBodyFrame]) return;
  for (int i = 0; i < kBikeBodyCount; ++i) set_body_at_rest(r.bodies[i], body_build_position(*row, i));
  bike_attach_rider(r);

  r.throttle = r.clutch = r.front_brake = r.rear_brake = 0;
  r.steer = r.dab = r.back_up = r.lean = 0;
  r.dab_pose = 0;
  r.gear = 0;
  r.last_shift = 0;
  r.driveline_angle = 0;
  r.engine_speed = 0;
  r.crash_timer = 0;
  r.descent_tic = 0;
  r.landing_tic = 0;
  r.crash_count = 0;
  r.lying_tics = 0;
  r.bump_timer = 0;
  r.front_slide = 0;
  for (Foot& f : r.feet) f = Foot{};
  r.land_damping = 1;
  r.presence = 1;
  for (dBodyID b : r.bodies) dBodyEnable(b);
  r.rider_down = 0;
  for (Vec3& v : r.rider_velocity_history) v = Vec3{};
  // Feedback of the last step before the reset must not reach the next
  // momentum correction, nor a stale contact the airborne tracking.
  for (dJointFeedback& f : r.joint_feedback) f = dJointFeedback{};
  r.front_contact.depth = 0;
  r.rear_contact.depth = 0;
}

void bike_translate(Rider& r, float dx, float dy, float dz) {
  for (dBodyID b : r.bodies) {
    if (!b) continue;
    const dReal* p = dBodyGetPosition(b);
    dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
  }
}

void bike_set_presence(Rider& r, float value) {
  r.presence = value;
  for (dBodyID b : r.bodies) {
    if (!b) continue;
    if (value <= 0.25f) {
      dBodyDisable(b);
      dBodySetForce(b, 0, 0, 0);
      dBodySetTorque(b, 0, 0, 0);
    } else {
      dBodyEnable(b);
    }
  }
}

void bike_set_rider_mass_share(Rider& r, float share) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row || !r.bodies[kBodyFrame]) return;
  r.rider_mass_share = share;
  dMass masses[kBikeBodyCount];
  bike_body_masses(*row, share, masses);
  dBodySetMass(r.bodies[kBodyFrame], &masses[kBodyFrame]);
  dBodySetMass(r.bodies[kBodyRider], &masses[kBodyRider]);
  r.total_mass = 0;
  for (dBodyID b : r.bodies) {
    dMass m;
    dBodyGetMass(b, &m);
    r.total_mass += float(m.mass);
  }
}

// ---- crash ----

float landing_blend(int landing_tic, int now) {
  const double since = double(int64_t{now} - landing_tic) * kTic;
  return float(clampd((since - 0.25) * -8.0, 0, 1));
}

float crash_tolerance(int descent_tic, int landing_tic, int now) {
  if (descent_tic > landing_tic) return 1.5f;
  const double fall = double(int64_t{landing_tic} - descent_tic) * kTic;
  const double a = clampd((fall - 0.559) * 7.9365087, 0, 1);
  const double b = landing_blend(landing_tic, now);
  return float(1.5 - 0.5 * a * b);
}

bool bike_crash_due(const Rider& r, int now) {
  dBodyID rider = r.bodies[kBodyRider];
  dBodyID frame = r.bodies[kBodyFrame];
  const double k = crash_tolerance(r.descent_tic, r.landing_tic, now);
  const Vec3d v = body_vel(rider);
  const Vec3d seat = point_vel(frame, body_pos(rider));
  if (length(v - seat) > 31.0 * k) return true;
  const Vec3d past = to_d(r.rider_velocity_history[now & 3]);
  const Vec3d accel = (v - past) * (0.25 / kTic) + Vec3d{0, kGravity, 0};
  return length(accel) > 1376.0 * k;
}

bool bike_lying(const Rider& r) {
  dBodyID frame = r.bodies[kBodyFrame];
  // cos(3π/8): the frame's up axis is further than that from the vertical.
  return rel_vector(frame, {0, 1, 0}).y < 0.38268343 && length(body_vel(frame)) < 5.0;
}

void bike_feet_start_crash(Rider& r) {
  if (!r.bodies[kBodyRider]) return;
  // The feet leave from where they are drawn riding, moving with the rider.
  const int crash_timer = r.crash_timer;
  r.crash_timer = std::min(r.crash_timer, 0);
  const FeetPose pose = rider_feet_pose(r);
  r.crash_timer = crash_timer;
  dBodyID rider = r.bodies[kBodyRider];
  for (int i = 0; i < 2; ++i) {
    r.feet[i].position = pose.foot[i];
    r.feet[i].velocity = to_f(point_vel(rider, to_d(pose.foot[i])));
  }
}

void bike_crash(Rider& r) {
  if (bike_crashed(r) || !r.joints[kJointRiderMount]) return;
  bike_feet_start_crash(r);
  dJointAttach(r.joints[kJointRiderMount], nullptr, nullptr);
  const int penalty = g_clock.crash_penalty[std::min(std::max(r.crash_count, 0), 15)];
  r.crash_timer = 512 + std::max(penalty, 0);
  r.crash_count += 1;
  r.lying_tics = 0;
}

void bike_tether(PhysicsWorld& w, dBodyID a, Vec3 a_local, dBodyID b, Vec3 b_local, float max_length) {
  const Vec3d pa = rel_point(a, a_local);
  const Vec3d pb = rel_point(b, b_local);
  const Vec3d d = pb - pa;
  const double len = length(d);
  if (len <= max_length || len <= 0) return;
  dContact c{};
  c.surface.mode = kModeSoftErpCfm;
  c.surface.mu = 0;
  c.surface.soft_erp = soft_erp(5000, 500);
  c.surface.soft_cfm = soft_cfm(5000, 500);
  c.geom.pos[0] = pa.x;
  c.geom.pos[1] = pa.y;
  c.geom.pos[2] = pa.z;
  // ODE expects a unit normal; the pull is along the direction from a to b.
  c.geom.normal[0] = d.x / len;
  c.geom.normal[1] = d.y / len;
  c.geom.normal[2] = d.z / len;
  c.geom.depth = len - max_length;
  dJointID j = dJointCreateContact(w.world, w.temporary, &c);
  dJointAttach(j, a, b);
}

void bike_return_tethers(Rider& r, float max_length) {
  const BikeModel& row = *bike_model_row(r.model);
  const Vec3 rest = row.rider_pos - row.frame_pos;
  dBodyID frame = r.bodies[kBodyFrame];
  dBodyID rider = r.bodies[kBodyRider];
  bike_tether(*r.world, frame, rest, rider, {0, 0, 0}, max_length);
  bike_tether(*r.world, frame, rest + Vec3{-5, 10, 0}, rider, {-5, 10, 0}, max_length);
  bike_tether(*r.world, frame, rest + Vec3{5, 10, 0}, rider, {5, 10, 0}, max_length);
}

void bike_attach_rider(Rider& r) {
  const BikeModel& row = *bike_model_row(r.model);
  dBodyID frame = r.bodies[kBodyFrame];
  dBodyID rider = r.bodies[kBodyRider];
  const Vec3d p = rel_point(frame, row.rider_pos - row.frame_pos);
  dBodySetPosition(rider, p.x, p.y, p.z);
  dBodySetRotation(rider, dBodyGetRotation(frame));
  dJointAttach(r.joints[kJointRiderMount], rider, frame);
  set_rider_mount_geometry(r);
}

bool bike_stand_up(Rider& r, const BikeGroundProbe& touches) {
  dBodyID frame = r.bodies[kBodyFrame];
  const Vec3d up = rel_vector(frame, {0, 1, 0});
  if (up.y >= kUprightLean) return false;
  // Where the bike faces once it stands: where its nose points, or, standing
  // on its nose or its tail, the way its top leans.
  const Vec3d nose = rel_vector(frame, {0, 0, -1});
  Vec3d ahead{nose.x, 0, nose.z};
  if (dot(ahead, ahead) < 1e-6) ahead = nose.y < 0 ? Vec3d{-up.x, 0, -up.z} : Vec3d{up.x, 0, up.z};
  if (dot(ahead, ahead) < 1e-12) ahead = {0, 0, -1};
  // The frame turned by heading faces (-sin, -cos) with its up axis vertical.
  dMatrix3 target;
  dRFromAxisAndAngle(target, 0, 1, 0, std::atan2(-ahead.x, -ahead.z));
  // turn = target · frameᵀ takes the frame's rotation to the target; every
  // body goes with it about the frame's centre.
  const dReal* now = dBodyGetRotation(frame);
  dMatrix3 turn;
  dMultiply2_333(turn, target, now);
  const Vec3d c = body_pos(frame);
  for (dBodyID b : r.bodies) {
    const Vec3d p = body_pos(b) - c;
    dVector3 q;
    const dReal pv[4] = {p.x, p.y, p.z, 0};
    dMultiply0_331(q, turn, pv);
    dMatrix3 rot;
    dMultiply0_333(rot, turn, dBodyGetRotation(b));
    dBodySetRotation(b, rot);
    dBodySetPosition(b, c.x + q[0], c.y + q[1], c.z + q[2]);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
  }
  if (touches) bike_place_on_ground(r, touches);
  return true;
}

namespace {

// While crashed: hold the rider near the bars while it tumbles, count down once
// it lies still, pull it back for the last 384 tics and remount at 0.
void crash_branch(Rider& r) {
  const BikeModel& row = *bike_model_row(r.model);
  dBodyID rider = r.bodies[kBodyRider];
  dBodyID fork = r.bodies[kBodyForkUpper];
  if (length(body_vel(rider)) >= 2.0) {
    const float arm = 0.875f * (row.limb_lengths[0] + row.limb_lengths[1]);
    for (int i = 0; i < 2; ++i)
      bike_tether(*r.world, rider, row.shoulder_points[i], fork, row.grip_points[i], arm);
    if (r.crash_timer > 511) {
      const Vec3 hip{0, row.hip_points[1].y, row.hip_points[1].z};
      const Vec3 bars{0, row.grip_points[1].y, row.grip_points[1].z + 10};
      bike_tether(*r.world, rider, hip, fork, bars, 8);
    }
    bike_crash_collide(r);
  } else {
    r.crash_timer -= 1;
  }
  if (r.crash_timer <= 0) {
    // The rider picks the bike up before getting back on: a bike left lying
    // would only be given up on again.
    const Ground* ground = rider_controls_ground();
    bike_stand_up(r, [ground](const Rider& rr) { return ground && bike_touches_ground(rr, *ground); });
    bike_attach_rider(r);
    r.lying_tics = 0;
    r.crash_timer = -1;  // from now on: tics since the recovery
    return;
  }
  if (r.crash_timer < 512) {
    const float reach = 5.0f * float(clampd((r.crash_timer - 128) / 384.0, 0, 1));
    bike_return_tethers(r, reach);
    if (r.crash_timer <= 319) rider_foot_return(r);
  }
}

}  // namespace

// ---- the step ----

void bike_steering_damping(Rider& r) {
  dBodyID wheel = r.bodies[kBodyFrontWheel];
  const Vec3d w = to_d(dBodyGetAngularVel(wheel));
  const Vec3d a = rel_vector(wheel, {1, 0, 0});
  const Vec3d t = (a * dot(w, a) - w) * double(r.steering_damping);
  dBodyAddTorque(wheel, t.x, t.y, t.z);
  dBodyAddTorque(r.bodies[kBodyFrame], -t.x, -t.y, -t.z);
}

void bike_momentum_correction(Rider& r) {
  const Vec3d c = body_pos(r.bodies[kBodyFrame]);
  Vec3d force, torque;
  for (int i = 0; i < kBikeJointCount; ++i) {
    dBodyID b1 = dJointGetBody(r.joints[i], 0);
    dBodyID b2 = dJointGetBody(r.joints[i], 1);
    if (!b1 || !b2) return;
    const dJointFeedback& fb = r.joint_feedback[i];
    const Vec3d f1 = to_d(fb.f1), f2 = to_d(fb.f2);
    force = force + f1 + f2;
    torque = torque + to_d(fb.t1) + to_d(fb.t2) + cross(body_pos(b1) - c, f1) + cross(body_pos(b2) - c, f2);
  }
  dBodyID frame = r.bodies[kBodyFrame];
  dBodyAddForce(frame, -force.x, -force.y, -force.z);
  dBodyAddTorque(frame, -torque.x, -torque.y, -torque.z);
}

void bike_step(Rider& r) {
  if (!r.bodies[kBodyFrame]) return;
  const int now = g_clock.tic;
  if (r.presence <= 0.25f) {
    rider_feet_step(r);
    return;
  }
  dBodyID frame = r.bodies[kBodyFrame];
  const Vec3d frame_vel = body_vel(frame);

  if (!r.rider_down && int64_t{now} - g_clock.race_start_tic > 256 && length(frame_vel) < 5.0)
    r.rider_down = 1;

  if (r.bump_timer > 1)
    r.bump_timer -= 1;
  else if (r.bump_timer < -1)
    r.bump_timer += 1;
  else
    r.bump_timer = 0;

  // Airborne tracking: the start of a fall and the touchdown that ends it.
  if (touching(r.front_contact) || touching(r.rear_contact)) {
    if (r.landing_tic < r.descent_tic) r.landing_tic = now;
  } else if (frame_vel.y < 0 && r.descent_tic <= r.landing_tic) {
    r.descent_tic = now;
  }

  if (!bike_crashed(r) && !r.arcade && bike_crash_due(r, now)) bike_crash(r);
  // Nothing got a bike lying on its side going again: the rider gives up. Only
  // for bikes simulated here; the others take their crashes from their state.
  if (!bike_crashed(r) && r.simulated) {
    r.lying_tics = bike_lying(r) ? r.lying_tics + 1 : 0;
    if (r.lying_tics >= kLyingCrashTics) bike_crash(r);
  }

  if (bike_crashed(r))
    crash_branch(r);
  else if (r.crash_timer < 0 && r.crash_timer > INT_MIN + 1)
    r.crash_timer -= 1;

  rider_stand_still_aids(r);
  if (!bike_crashed(r)) rider_springs(r);
  bike_fork_force(r);
  bike_shock_force(r);
  rider_steering(r);
  drivetrain_step(r);

  bike_steering_damping(r);
  if (now > g_clock.first_tic && !bike_crashed(r)) bike_momentum_correction(r);

  rider_sit_dab(r);

  r.dab = bike_crashed(r) ? 0.0f : std::clamp(r.dab, 0.0f, 1.0f);
  r.front_brake = std::clamp(r.front_brake, 0.0f, 1.0f);
  r.rear_brake = std::clamp(r.rear_brake, 0.0f, 1.0f);

  rider_feet_step(r);
  r.rider_velocity_history[now & 3] = to_f(body_vel(r.bodies[kBodyRider]));
}

int bike_place_on_ground(Rider& r, const BikeGroundProbe& touches) {
  bike_translate(r, 0, 0.125f, 0);
  int steps = 0;
  while (steps < kPlacementMaxSteps && touches(r)) {
    bike_translate(r, 0, 0.25f, 0);
    ++steps;
  }
  bike_translate(r, 0, -0.125f, 0);
  return steps;
}

// ---- read-outs ----

Vec3 bike_frame_position(const Rider& r) {
  return to_f(body_pos(r.bodies[kBodyFrame]));
}
Vec3 bike_frame_velocity(const Rider& r) {
  return to_f(body_vel(r.bodies[kBodyFrame]));
}

float bike_speed_mph(const Rider& r) {
  dBodyID frame = r.bodies[kBodyFrame];
  const Vec3d z = rel_vector(frame, {0, 0, 1});
  return float(-dot(body_vel(frame), z) * 0.681818);
}

float bike_roll_angle(dBodyID body) {
  return roll_angle_from_axes(rel_vector(body, {0, 1, 0}), rel_vector(body, {0, 0, -1}));
}

float roll_angle_from_axes(Vec3d u, Vec3d f) {
  const double h = std::sqrt(f.x * f.x + f.z * f.z);
  if (!(h > 0)) return 0;
  const double rx = f.x / h, ry = -f.z / h;
  return float(std::acos(clampd(u.z * rx + u.x * ry, -1, 1)) - kPi / 2);
}

float engine_rpm(const Rider& r) {
  return float(r.engine_speed * (60.0 / (2 * kPi)));
}

void body_push_horizontal(dBodyID body, float max_force, Vec3 target_velocity) {
  const Vec3d v = body_vel(body);
  const double ex = v.x - target_velocity.x;
  const double ez = v.z - target_velocity.z;
  const double e2 = ex * ex + ez * ez;
  if (e2 < 1.0 / 16) return;
  const double e = std::sqrt(e2);
  const double k = clampd((e - 0.25) * 0.8, 0, 1);
  const double s = -k * max_force / e;
  dBodyAddForce(body, ex * s, 0, ez * s);
}

}  // namespace rv
