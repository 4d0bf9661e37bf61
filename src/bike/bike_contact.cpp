#include "bike/bike_contact.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "bike/ode_vec.h"
#include "bike/remote_state.h"
#include "files/settings.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/timing.h"

namespace rv {

namespace {

std::vector<GroundFriction> g_ground_friction;

// The ground always lies on the one loaded track; only its types change.
// bike_ground is read from many threads at once, so it only reads.
Ground ground_on_the_track() {
  Ground g;
  g.terrain = &terrain();
  return g;
}
Ground g_ground = ground_on_the_track();

// Bodies whose sphere shapes meet the ground, in testing order; the last four
// put the rider down.
constexpr int kGroundShapeBodies[] = {kBodyFrame, kBodyForkUpper, kBodyForkLower, kBodySwingarm, kBodyRider};

// Rider parts (collision order) to body indices.
constexpr int kPartBody[kPartCount] = {kBodyFrontWheel, kBodyRearWheel, kBodyFrame, kBodyForkUpper,
                                       kBodyForkLower,  kBodySwingarm,  kBodyRider};

Vec3d vel_of(dBodyID b) {
  const dReal* v = dBodyGetLinearVel(b);
  return {v[0], v[1], v[2]};
}

bool present(const Rider& r) {
  return r.bodies[kBodyFrame] && r.world && r.presence > 0.25f;
}

}  // namespace

GroundFriction ground_friction_of(const GroundType& t) {
  GroundFriction g;
  g.slip_function = t.slip_function;
  for (int i = 0; i < kFrictionPoints; ++i) {
    g.friction_points[i][0] = t.friction_points[i].coefficient;
    g.friction_points[i][1] = t.friction_points[i].slip_speed;
  }
  for (int i = 0; i < kRollResistPoints; ++i) {
    g.roll_resist_points[i][0] = t.roll_resist_points[i].low;
    g.roll_resist_points[i][1] = t.roll_resist_points[i].high;
    g.roll_resist_points[i][2] = t.roll_resist_points[i].speed;
  }
  return g;
}

const Ground& bike_ground() {
  return g_ground;
}

void bike_ground_refresh() {
  const std::vector<GroundType>& types = ground_types();
  g_ground_friction.clear();
  g_ground_friction.reserve(types.size());
  for (const GroundType& t : types) g_ground_friction.push_back(ground_friction_of(t));
  g_ground.terrain = &terrain();
  g_ground.types = g_ground_friction.empty() ? nullptr : g_ground_friction.data();
  g_ground.type_count = int(g_ground_friction.size());
}

void bike_ground_reset() {
  g_ground_friction.clear();
  g_ground = ground_on_the_track();
}

ContactSpace bike_contact_space(const Rider& r) {
  if (!r.world) return {};
  return {r.world->world, r.world->temporary};
}

double bike_friction_scale(const Rider& r) {
  if (!r.arcade || !r.bodies[kBodyFrame]) return 1.0;
  return arcade_friction_scale(bike_roll_angle(r.bodies[kBodyFrame]));
}

bool bike_terrain_collide(Rider& r, const Ground& ground) {
  return bike_terrain_collide(r, ground, nullptr);
}

bool bike_terrain_collide(Rider& r, const Ground& ground, GroundContacts* held) {
  if (held) {
    held->joints.clear();
    held->crash = false;
  }
  if (!present(r)) {
    r.front_contact.depth = 0;
    r.rear_contact.depth = 0;
    return false;
  }
  ContactSpace space = bike_contact_space(r);
  if (held) space.queue = &held->joints;
  const double scale = bike_friction_scale(r);
  bool touched = wheel_contact(ground, r.front_contact, scale, space);
  touched = wheel_contact(ground, r.rear_contact, scale, space) || touched;

  // The wheels' shapes meet the ground as tyres; they are brought to this
  // tic's pose here with the rest, for the rider pairs to read.
  for (int body : {kBodyFrontWheel, kBodyRearWheel})
    if (Shape* shape = r.shapes[body].get(); shape && r.bodies[body])
      shape_refresh(*shape, body_pose(r.bodies[body]));
  for (int body : kGroundShapeBodies) {
    Shape* shape = r.shapes[body].get();
    dBodyID b = r.bodies[body];
    if (!shape || !b || !shape_terrain_collide(*shape, b, body_pose(b), ground, space)) continue;
    touched = true;
    if (body == kBodyFrame) continue;
    r.rider_down = 1;
    if (body == kBodyRider) {
      dVector3 up;
      dBodyVectorToWorld(b, 0, 1, 0, up);
      // The rider's shape is tested last: a crash noted here and made after
      // the joints changes nothing the test saw.
      if (up[1] < 0 && length(vel_of(b)) > 5.0) {
        if (held)
          held->crash = true;
        else
          bike_crash(r);
      }
    }
  }
  return touched;
}

bool bike_terrain_collide(Rider& r) {
  return bike_terrain_collide(r, bike_ground());
}

void bike_ground_contacts_apply(Rider& r, GroundContacts& held) {
  make_queued_contacts(bike_contact_space(r), held.joints);
  if (held.crash) bike_crash(r);
  held.crash = false;
  make_queued_contacts(bike_contact_space(r), held.scenery);
  for (int index : held.statues_hit)
    if (Statue* s = statue_at(index)) s->last_hit_tic = bike_clock().tic;
  held.statues_hit.clear();
}

bool bike_touches_ground(const Rider& r, const Ground& ground) {
  if (!ground.terrain) return false;
  const GroundGrid grid = ground_grid(*ground.terrain);
  GroundHit hit;
  for (const WheelContact* c : {&r.front_contact, &r.rear_contact}) {
    if (c->body && wheel_ground_test(grid, wheel_torus(*c), &hit)) return true;
  }
  for (int body : kGroundShapeBodies) {
    const Shape* shape = r.shapes[body].get();
    dBodyID b = r.bodies[body];
    if (!shape || !b) continue;
    const Pose pose = body_pose(b);
    for (const ShapeSphere& s : shape->spheres) {
      if (sphere_ground_test(grid, pose_point(pose, to_d(s.centre)), s.radius, &hit)) return true;
    }
  }
  return false;
}

int bike_place_on_ground(Rider& r, const Ground& ground) {
  return bike_place_on_ground(r, [&ground](const Rider& rr) { return bike_touches_ground(rr, ground); });
}

void bike_crash_collide(Rider& r) {
  Shape* rider = r.shapes[kBodyRider].get();
  dBodyID rider_body = r.bodies[kBodyRider];
  if (!rider || !rider_body || !r.world) return;
  const ContactSpace space = bike_contact_space(r);
  const Pose rider_pose = body_pose(rider_body);
  for (int body : {kBodyFrame, kBodyForkUpper}) {
    Shape* shape = r.shapes[body].get();
    dBodyID b = r.bodies[body];
    if (!shape || !b) continue;
    shape_shape_collide(*rider, rider_body, rider_pose, *shape, b, body_pose(b), kContactJoint, space);
  }
}

RiderCollider rider_collider(Rider& r) {
  RiderCollider c;
  for (int p = 0; p < kPartCount; ++p) {
    c.shapes[p] = r.shapes[kPartBody[p]].get();
    c.bodies[p] = r.bodies[kPartBody[p]];
  }
  c.front = &r.front_contact;
  c.rear = &r.rear_contact;
  c.last_collision_tic = &r.rider_collision_tic;
  c.bump_timer = &r.bump_timer;
  c.crashed = bike_crashed(r);
  c.speed = r.bodies[kBodyFrame] ? length(vel_of(r.bodies[kBodyFrame])) : 0;
  return c;
}

namespace {

// Riders at presence 0.25 or below take no part in collisions, except a rider
// driven from outside that the watched rider may bump into.
bool pair_takes_part(const Rider& a, const Rider& b, bool report_flag) {
  if (&a == &b || !present(a) || !b.bodies[kBodyFrame] || a.world != b.world) return false;
  return report_flag || present(b);
}

}  // namespace

void riders_find(Rider& a, Rider& b, RiderPairTest* out) {
  out->pairs.clear();
  out->touch = RiderTouch();
  if (!pair_takes_part(a, b, false)) return;
  RiderCollider ca = rider_collider(a), cb = rider_collider(b);
  rider_pair_find(ca, cb, false, out);
}

RiderTouch riders_resolve(Rider& a, Rider& b, const RiderPairTest& test) {
  if (!(test.touch.parts_a | test.touch.parts_b)) return {};  // nothing touched: nothing to do
  RiderCollider ca = rider_collider(a), cb = rider_collider(b);
  return rider_pair_resolve(ca, cb, test, bike_clock().tic, bike_contact_space(a));
}

RiderTouch riders_collide(Rider& a, Rider& b, bool report_flag) {
  if (!pair_takes_part(a, b, report_flag)) return {};
  RiderCollider ca = rider_collider(a), cb = rider_collider(b);
  RiderTouch touch = rider_rider_collide(ca, cb, report_flag, bike_clock().tic, bike_contact_space(a));
  if (report_flag && (touch.parts_a | touch.parts_b)) remote_rider_touched(b);
  return touch;
}

namespace {

// Where a statue stands for collisions: statues that turn towards the camera
// collide unturned.
Pose statue_pose(const Statue& s) {
  Pose p;
  p.pos = to_d(s.position);
  if (s.facing_distance == 0)
    for (int i = 0; i < 9; ++i) p.rot[i] = s.rotation[size_t(i)];
  return p;
}

// The rider's parts where they are this tic, and how far they reach from the
// frame: statues beyond that reach are passed over without a test. Most
// riders have no statue within reach, so the parts' rotations are read only
// for the first statue that is.
struct RiderParts {
  RiderCollider c;
  Pose poses[kPartCount];
  bool posed = false;
  Vec3d frame;
  double reach = 0;

  void pose_parts() {
    if (posed) return;
    for (int p = 0; p < kPartCount; ++p)
      if (c.bodies[p]) poses[p] = body_pose(c.bodies[p]);
    posed = true;
  }
};

RiderParts rider_parts(Rider& r) {
  RiderParts out;
  out.c = rider_collider(r);
  out.frame = to_d(dBodyGetPosition(r.bodies[kBodyFrame]));
  WheelContact* wheels[2] = {out.c.front, out.c.rear};
  for (int p = 0; p < kPartCount; ++p) {
    if (!out.c.bodies[p]) continue;
    out.poses[p].pos = to_d(dBodyGetPosition(out.c.bodies[p]));
    double extent = 0;
    if (p == kPartFrontWheel || p == kPartRearWheel)
      extent = wheels[p] ? double(wheels[p]->ring_radius) + wheels[p]->tube_radius : 0;
    else if (out.c.shapes[p])
      extent = out.c.shapes[p]->bounding_radius;
    out.reach = std::max(out.reach, length(out.poses[p].pos - out.frame) + extent);
  }
  return out;
}

// Every part of the rider against one statue's shape.
bool rider_statue_collide(RiderParts& r, Shape& shape, const Pose& pose, ContactMode mode,
                          const ContactSpace& space) {
  if (!(length(pose.pos - r.frame) < r.reach + shape.bounding_radius)) return false;
  r.pose_parts();
  bool hit = false;
  WheelContact* wheels[2] = {r.c.front, r.c.rear};
  for (int p = 0; p < kPartCount; ++p) {
    if (p == kPartFrontWheel || p == kPartRearWheel) {
      WheelContact* w = wheels[p];
      if (w && w->body) hit = shape_wheel_collide(shape, nullptr, pose, *w, mode, space) || hit;
    } else if (r.c.shapes[p] && r.c.bodies[p]) {
      hit =
          shape_shape_collide(*r.c.shapes[p], r.c.bodies[p], r.poses[p], shape, nullptr, pose, mode, space) ||
          hit;
    }
  }
  return hit;
}

bool scenery_collide(Rider& r, bool gates_only, GroundContacts* held) {
  if (!present(r)) return false;
  ContactSpace space = bike_contact_space(r);
  if (held) space.queue = &held->scenery;
  const ContactMode mode = gates_only ? kContactReport : kContactJoint;
  RiderParts parts = rider_parts(r);
  const int tic = bike_clock().tic;
  bool touched = false;
  auto test = [&](int index) {
    Statue* s = statue_at(index);
    if (!s || !s->shape) return;
    if (!rider_statue_collide(parts, *s->shape, statue_pose(*s), mode, space)) return;
    if (held)
      held->statues_hit.push_back(index);
    else
      s->last_hit_tic = tic;
    touched = true;
  };
  if (gates_only) {
    for (const StartGate& gate : timing_gates().start_gates) test(gate.statue);
  } else {
    for (int index : scenery_near(float(parts.frame.x), float(parts.frame.z))) test(index);
  }
  return touched;
}

}  // namespace

bool bike_scenery_collide(Rider& r, bool gates_only) {
  return scenery_collide(r, gates_only, nullptr);
}

bool bike_scenery_collide(Rider& r, GroundContacts* held) {
  if (held) {
    held->scenery.clear();
    held->statues_hit.clear();
  }
  return scenery_collide(r, false, held);
}

void bike_scenery_refresh() {
  for (int i = 0; i < int(statues().size()); ++i)
    if (Statue* s = statue_at(i); s && s->shape) shape_refresh(*s->shape, statue_pose(*s));
}

bool bike_refresh_remote_contacts(Rider& r, const Ground& ground, int tic) {
  if (r.simulated || !r.bodies[kBodyFrame] || r.contact_refresh_tic == tic) return false;
  r.contact_refresh_tic = tic;
  for (WheelContact* c : {&r.front_contact, &r.rear_contact}) {
    if (!wheel_contact_probe(ground, *c)) {
      c->depth = 0;
      continue;
    }
    dVector3 v;
    dBodyGetPointVel(c->body, c->contact_pos.x, c->contact_pos.y, c->contact_pos.z, v);
    c->slip_velocity = {float(v[0]), float(v[1]), float(v[2])};
  }
  return true;
}

ErosionWheel bike_erosion_wheel(const WheelContact& c) {
  ErosionWheel w;
  w.contact = c.depth > 0 && c.body;
  if (!w.contact) return w;
  w.point = c.contact_pos;
  w.surface_velocity = c.slip_velocity;
  const dReal* v = dBodyGetLinearVel(c.body);
  w.velocity = {float(v[0]), float(v[1]), float(v[2])};
  w.force = {float(c.feedback.f1[0]), float(c.feedback.f1[1]), float(c.feedback.f1[2])};
  return w;
}

void bike_erode(Rider& r, int tic, ErosionPacketSink send) {
  erode_wheel(bike_erosion_wheel(r.front_contact), r.front_erosion, true, tic, send);
  erode_wheel(bike_erosion_wheel(r.rear_contact), r.rear_erosion, false, tic, send);
}

RoostWheel bike_roost_wheel(const WheelContact& c) {
  RoostWheel w;
  w.contact = c.depth > 0 && c.body;
  if (!c.body) return w;
  w.point = c.contact_pos;
  w.normal = c.normal;
  w.surface_velocity = c.slip_velocity;
  const dReal* p = dBodyGetPosition(c.body);
  const dReal* v = dBodyGetLinearVel(c.body);
  const dReal* av = dBodyGetAngularVel(c.body);
  dVector3 axle;
  dBodyVectorToWorld(c.body, c.axle.x, c.axle.y, c.axle.z, axle);
  w.centre = {float(p[0]), float(p[1]), float(p[2])};
  w.velocity = {float(v[0]), float(v[1]), float(v[2])};
  w.angular_velocity = {float(av[0]), float(av[1]), float(av[2])};
  w.axle = to_f(normalized(Vec3d{axle[0], axle[1], axle[2]}));
  return w;
}

namespace {

// Both wheels' roost for a budget already drawn.
int throw_budget(const BikeRoost& b, int budget, int tic, std::mt19937& rng) {
  int spawned = emit_roost(b.front, budget, kRoostFrontSpread, tic, rng);
  spawned += emit_roost(b.rear, budget, kRoostRearSpread, tic, rng);
  return spawned;
}

}  // namespace

int bike_emit_roost(Rider& r, std::mt19937& rng, int roost_frequency, const Ground& ground) {
  // The draw happens on every call, so the generator's sequence does not
  // depend on whether roost is on.
  const int budget = roost_budget_draw(roost_frequency, rng);
  if (budget <= 0 || !r.bodies[kBodyFrame]) return 0;
  const int tic = bike_clock().tic;
  bike_refresh_remote_contacts(r, ground, tic);
  return throw_budget(bike_roost_of(r), budget, tic, rng);
}

BikeRoost bike_roost_of(const Rider& r) {
  BikeRoost b;
  b.bike = r.bodies[kBodyFrame] != nullptr;
  if (!b.bike) return b;
  b.front = bike_roost_wheel(r.front_contact);
  b.rear = bike_roost_wheel(r.rear_contact);
  return b;
}

int throw_roost(const BikeRoost& b, std::mt19937& rng, int roost_frequency, int tic) {
  const int budget = roost_budget_draw(roost_frequency, rng);
  if (budget <= 0 || !b.bike) return 0;
  return throw_budget(b, budget, tic, rng);
}

int bike_emit_roost(Rider& r, std::mt19937& rng) {
  return bike_emit_roost(r, rng, detail_values().roost_frequency, bike_ground());
}

}  // namespace rv
