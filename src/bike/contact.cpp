#include "bike/contact.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/ode_vec.h"

namespace rv {

namespace {

Vec3d point_velocity(dBodyID body, Vec3d p) {
  if (!body) return {};
  dVector3 v;
  dBodyGetPointVel(body, p.x, p.y, p.z, v);
  return to_d(v);
}

bool body_enabled(dBodyID body) {
  return body && dBodyIsEnabled(body);
}

// Applies one sphere pair between body a and body b by mode.
void resolve_pair(const SpherePair& pair, dBodyID body_a, dBodyID body_b, ContactMode mode,
                  const ContactSpace& space) {
  if (!pair.has_contact || mode == kContactReport) return;
  const Vec3d n = pair.normal;
  if (mode == kContactJoint) {
    // Body 1 is b: the normal runs from a to b, so b moving along it
    // separates the two (a joint the other way round would pull them in).
    add_contact_joint(space, body_b, body_a, pair.pos, n, pair.depth, pair.surface.mu, pair.surface.kp,
                      pair.surface.kd, nullptr, nullptr);
    return;
  }
  double va = dot(point_velocity(body_a, pair.pos), n);
  double vb = dot(point_velocity(body_b, pair.pos), n);
  double f = sphere_push_force(va, vb, pair.depth, pair.surface.kp, pair.surface.kd);
  if (body_enabled(body_b))
    dBodyAddForceAtPos(body_b, f * n.x, f * n.y, f * n.z, pair.pos.x, pair.pos.y, pair.pos.z);
  if (body_enabled(body_a))
    dBodyAddForceAtPos(body_a, -f * n.x, -f * n.y, -f * n.z, pair.pos.x, pair.pos.y, pair.pos.z);
}

// Refreshes the shape's world-space centres for the pose. A rider's parts are
// tested against the ground, the scenery and every rider near them in one
// tic, and a statue never moves: the same pose gives the same centres.
void refresh_world_centres(Shape& shape, const Pose& pose) {
  double key[12] = {pose.pos.x, pose.pos.y, pose.pos.z};
  std::memcpy(key + 3, pose.rot, sizeof pose.rot);
  if (shape.centres_made && shape.world_centres.size() == shape.spheres.size() &&
      std::memcmp(key, shape.centres_pose, sizeof key) == 0)
    return;
  if (shape.world_centres.size() != shape.spheres.size()) shape.world_centres.resize(shape.spheres.size());
  Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < shape.spheres.size(); ++i) {
    const Vec3 c = to_f(pose_point(pose, to_d(shape.spheres[i].centre)));
    const float r = shape.spheres[i].radius;
    shape.world_centres[i] = c;
    lo = {std::min(lo.x, c.x - r), std::min(lo.y, c.y - r), std::min(lo.z, c.z - r)};
    hi = {std::max(hi.x, c.x + r), std::max(hi.y, c.y + r), std::max(hi.z, c.z + r)};
  }
  shape.world_lo = lo;
  shape.world_hi = hi;
  std::memcpy(shape.centres_pose, key, sizeof key);
  shape.centres_made = true;
}

SphereSurface surface_of(const ShapeSphere& s) {
  return {s.mu, s.kp, s.kd};
}

GroundGrid grid_of(const Ground& g) {
  return g.terrain ? ground_grid(*g.terrain) : GroundGrid{};
}

// Whether two bounding spheres overlap: the exact test, after a squared one
// that only refuses what is clearly apart.
bool bounds_overlap(Vec3d pa, double ra, Vec3d pb, double rb) {
  const Vec3d d = pb - pa;
  const double reach = ra + rb;
  if (clearly_beyond(d, reach)) return false;
  return std::sqrt(dot(d, d)) < reach;
}

// A sphere of a shape cannot touch anything within a bounding sphere it misses
// by more than slack. World centres are kept as floats, a hundredth of a foot
// covers their rounding anywhere on a field.
constexpr double kBoundsSlack = 1.0 / 64;
bool may_reach(Vec3d pa, double ra, Vec3d pb, double rb) {
  const Vec3d d = pb - pa;
  const double reach = ra + rb + kBoundsSlack;
  return dot(d, d) <= reach * reach;
}

// Whether two boxes come within the slack of each other on every axis.
bool boxes_may_touch(Vec3 lo_a, Vec3 hi_a, Vec3 lo_b, Vec3 hi_b) {
  constexpr float slack = float(kBoundsSlack);
  return lo_a.x <= hi_b.x + slack && lo_b.x <= hi_a.x + slack && lo_a.y <= hi_b.y + slack &&
         lo_b.y <= hi_a.y + slack && lo_a.z <= hi_b.z + slack && lo_b.z <= hi_a.z + slack;
}

// Whether any sphere of the shape at this pose may reach the tyre (the test
// the shape-against-wheel rule starts with).
bool wheel_in_reach(const Torus& torus, const Pose& pose, const Shape& shape) {
  return length(torus.centre - pose.pos) <
         double(shape.bounding_radius) + torus.ring_radius + torus.tube_radius;
}

// Every touching sphere pair of two shapes whose world centres are fresh, to
// on_pair in test order; each sphere of a is first held against b's bounding
// sphere.
template <typename OnPair>
bool shape_pairs_each(const Shape& a, const Shape& b, const Pose& pose_b, OnPair&& on_pair) {
  // Spheres apart by more than the slack along any axis cannot touch: the
  // shapes' boxes first, then each sphere of a against b's box.
  if (!boxes_may_touch(a.world_lo, a.world_hi, b.world_lo, b.world_hi)) return false;
  bool touched = false;
  for (size_t i = 0; i < a.spheres.size(); ++i) {
    const ShapeSphere& sa = a.spheres[i];
    const Vec3d ca = to_d(a.world_centres[i]);
    if (!may_reach(ca, sa.radius, pose_b.pos, b.bounding_radius)) continue;
    const Vec3 ra{sa.radius, sa.radius, sa.radius};
    if (!boxes_may_touch(a.world_centres[i] - ra, a.world_centres[i] + ra, b.world_lo, b.world_hi)) continue;
    for (size_t j = 0; j < b.spheres.size(); ++j) {
      const ShapeSphere& sb = b.spheres[j];
      const Vec3d cb = to_d(b.world_centres[j]);
      // sphere_sphere's own first refusal, without the call.
      if (clearly_beyond(cb - ca, double(sa.radius) + sb.radius)) continue;
      SpherePair pair = sphere_sphere(ca, sa.radius, surface_of(sa), cb, sb.radius, surface_of(sb));
      if (!pair.touch) continue;
      touched = true;
      on_pair(pair);
    }
  }
  return touched;
}

bool shape_pairs(Shape& a, dBodyID body_a, Shape& b, dBodyID body_b, const Pose& pose_b, ContactMode mode,
                 const ContactSpace& space) {
  return shape_pairs_each(a, b, pose_b,
                          [&](const SpherePair& pair) { resolve_pair(pair, body_a, body_b, mode, space); });
}

// Every sphere of a shape with fresh world centres against a tyre: the
// touching pairs to on_pair in test order.
template <typename OnPair>
bool shape_wheel_pairs_each(const Shape& shape, const Torus& torus, OnPair&& on_pair) {
  bool touched = false;
  const double wheel_reach = torus.ring_radius + torus.tube_radius;
  for (size_t i = 0; i < shape.spheres.size(); ++i) {
    const ShapeSphere& s = shape.spheres[i];
    Vec3d p = to_d(shape.world_centres[i]);
    // No point of the wheel's core lies further than the ring from its centre.
    if (!may_reach(p, s.radius, torus.centre, wheel_reach)) continue;
    // The tyre's tube, and inside it the wheel: a sphere nearer the hub than
    // the ring is must not be drawn further in (two bikes would hook together).
    Vec3d tube = wheel_core_point_nearest(torus, p);
    SpherePair pair = sphere_sphere(p, s.radius, surface_of(s), tube, torus.tube_radius, kTireSurface);
    if (!pair.touch) continue;
    touched = true;
    on_pair(pair);
  }
  return touched;
}

// A sphere of body against the wheel's tyre.
void resolve_tyre_pair(const SpherePair& pair, dBodyID body, WheelContact& wheel, ContactMode mode,
                       const ContactSpace& space) {
  resolve_pair(pair, body, wheel.body, mode, space);
  // A tyre resting on another bike instead of the ground still has a
  // contact, so brakes and antilock see it.
  if (pair.has_contact && !(wheel.depth > 0)) {
    wheel.contact_pos = to_f(pair.pos);
    wheel.slip_velocity = to_f(point_velocity(wheel.body, pair.pos));
    wheel.normal = to_f(pair.normal);
    wheel.depth = float(pair.depth);
  }
}

bool shape_wheel_pairs(Shape& shape, dBodyID body, const Torus& torus, WheelContact& wheel, ContactMode mode,
                       const ContactSpace& space) {
  return shape_wheel_pairs_each(
      shape, torus, [&](const SpherePair& pair) { resolve_tyre_pair(pair, body, wheel, mode, space); });
}

}  // namespace

GroundGrid ground_grid(const Terrain& t) {
  if (!t.loaded() || t.heights.size() < size_t(t.vertex_count())) return {};
  return {t.heights.data(), t.verts, t.spacing};
}

const GroundFriction& ground_friction_at(const Ground& g, double x, double z) {
  static const GroundFriction kDefault;
  if (!g.terrain || !g.types || g.type_count <= 0) return kDefault;
  int tile = terrain_tile_at(*g.terrain, float(x), float(z));
  return tile >= 0 && tile < g.type_count ? g.types[tile] : kDefault;
}

dJointID add_contact_joint(const ContactSpace& space, dBodyID body1, dBodyID body2, Vec3d pos, Vec3d normal,
                           double depth, double mu, double kp, double kd, const Vec3d* fdir1,
                           dJointFeedback* feedback) {
  if (!body1 && !body2) return nullptr;
  dContact c{};
  c.surface.mode = kContactModeSoft | (fdir1 ? kContactModeFDir1 : 0);
  c.surface.mu = mu;
  SoftContact soft = soft_contact(kp, kd);
  c.surface.soft_erp = soft.erp;
  c.surface.soft_cfm = soft.cfm;
  c.geom.pos[0] = pos.x;
  c.geom.pos[1] = pos.y;
  c.geom.pos[2] = pos.z;
  c.geom.normal[0] = normal.x;
  c.geom.normal[1] = normal.y;
  c.geom.normal[2] = normal.z;
  c.geom.depth = depth;
  if (fdir1) {
    c.fdir1[0] = fdir1->x;
    c.fdir1[1] = fdir1->y;
    c.fdir1[2] = fdir1->z;
  }
  if (space.queue) {
    space.queue->push_back({body1, body2, c, feedback});
    return nullptr;
  }
  dJointID j = dJointCreateContact(space.world, space.group, &c);
  dJointAttach(j, body1, body2);
  if (feedback) dJointSetFeedback(j, feedback);
  return j;
}

void make_queued_contacts(const ContactSpace& space, ContactQueue& queue) {
  for (const PendingContact& p : queue) {
    dJointID j = dJointCreateContact(space.world, space.group, &p.contact);
    dJointAttach(j, p.body1, p.body2);
    if (p.feedback) dJointSetFeedback(j, p.feedback);
  }
  queue.clear();
}

Torus wheel_torus(const WheelContact& c) {
  Torus t;
  t.centre = to_d(dBodyGetPosition(c.body));
  dVector3 a;
  dBodyVectorToWorld(c.body, c.axle.x, c.axle.y, c.axle.z, a);
  t.axle = normalized(to_d(a));
  t.ring_radius = c.ring_radius;
  t.tube_radius = c.tube_radius;
  return t;
}

bool wheel_contact(const Ground& ground, WheelContact& c, double friction_scale, const ContactSpace& space) {
  c.depth = 0;
  // Only this tic's ground joint fills the feedback: a tyre that rests on
  // another bike instead must not report the last ground force it had.
  c.feedback = dJointFeedback{};
  if (!c.body) return false;
  Torus torus = wheel_torus(c);
  GroundHit hit;
  if (!wheel_ground_test(grid_of(ground), torus, &hit)) return false;

  Vec3d slip = point_velocity(c.body, hit.pos);
  c.contact_pos = to_f(hit.pos);
  c.normal = to_f(hit.normal);
  c.depth = float(hit.depth);
  c.slip_velocity = to_f(slip);

  const GroundFriction& g = ground_friction_at(ground, hit.pos.x, hit.pos.z);
  WheelMotion motion{torus.centre, to_d(dBodyGetLinearVel(c.body)), to_d(dBodyGetAngularVel(c.body)),
                     torus.axle};
  double u = slip_measure(g.slip_function, slip, motion, hit.pos);
  double mu = friction_mu(g, u) * friction_scale;

  Stiffness st = tire_stiffness(hit.depth, c.tube_radius);
  Vec3d fdir;
  bool has_fdir = wheel_friction_dir(hit.normal, slip, torus.axle, &fdir);
  add_contact_joint(space, c.body, nullptr, hit.pos, hit.normal, hit.depth, mu, st.kp, st.kd,
                    has_fdir ? &fdir : nullptr, &c.feedback);

  double k = tire_compression(hit.depth, c.tube_radius);
  Vec3d f = rolling_resistance_force(g, motion.linear_velocity, hit.normal, k);
  dBodyAddForce(c.body, f.x, f.y, f.z);
  return true;
}

bool wheel_contact_probe(const Ground& ground, WheelContact& c) {
  if (!c.body) return false;
  GroundHit hit;
  if (!wheel_ground_probe(grid_of(ground), wheel_torus(c), &hit)) return false;
  c.contact_pos = to_f(hit.pos);
  c.normal = to_f(hit.normal);
  c.depth = float(hit.depth);
  return true;
}

void shape_refresh(Shape& shape, const Pose& pose) {
  refresh_world_centres(shape, pose);
}

Pose body_pose(dBodyID body) {
  Pose p;
  p.pos = to_d(dBodyGetPosition(body));
  const dReal* r = dBodyGetRotation(body);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) p.rot[i * 3 + j] = r[i * 4 + j];
  }
  return p;
}

bool shape_terrain_collide(Shape& shape, dBodyID body, const Pose& pose, const Ground& ground,
                           const ContactSpace& space) {
  refresh_world_centres(shape, pose);
  const GroundGrid grid = grid_of(ground);
  // Most of the time the whole shape is clear of the ground: its box, widened
  // by the slack (it is made in floats), answers for every sphere at once.
  const Vec3d slack{kBoundsSlack, kBoundsSlack, kBoundsSlack};
  if (box_above_ground(grid, to_d(shape.world_lo) - slack, to_d(shape.world_hi) + slack)) return false;
  bool touched = false;
  for (size_t i = 0; i < shape.spheres.size(); ++i) {
    const ShapeSphere& s = shape.spheres[i];
    GroundHit hit;
    if (!sphere_ground_test(grid, to_d(shape.world_centres[i]), s.radius, &hit)) continue;
    touched = true;
    if (body) {
      add_contact_joint(space, body, nullptr, hit.pos, hit.normal, hit.depth, s.mu, kShapeGroundKp,
                        kShapeGroundKd, nullptr, nullptr);
    }
  }
  return touched;
}

bool shape_shape_collide(Shape& a, dBodyID body_a, const Pose& pose_a, Shape& b, dBodyID body_b,
                         const Pose& pose_b, ContactMode mode, const ContactSpace& space) {
  if (a.spheres.empty() || b.spheres.empty()) return false;
  if (!bounds_overlap(pose_a.pos, a.bounding_radius, pose_b.pos, b.bounding_radius)) return false;
  refresh_world_centres(a, pose_a);
  refresh_world_centres(b, pose_b);
  return shape_pairs(a, body_a, b, body_b, pose_b, mode, space);
}

bool shape_wheel_collide(Shape& shape, dBodyID body, const Pose& pose, WheelContact& wheel, ContactMode mode,
                         const ContactSpace& space) {
  if (!wheel.body || shape.spheres.empty()) return false;
  Torus torus = wheel_torus(wheel);
  // No sphere of the shape reaches further than its bounding radius from the
  // body, and no point of the tyre further than ring + tube from the axle.
  if (!wheel_in_reach(torus, pose, shape)) return false;
  refresh_world_centres(shape, pose);
  return shape_wheel_pairs(shape, body, torus, wheel, mode, space);
}

namespace {

// Whether a tyre may reach a shape at this position (wheel_in_reach, with
// far pairs refused on the squares first), from the wheel's position alone.
bool tyre_in_reach(const WheelContact& w, Vec3d wheel_pos, Vec3d shape_pos, const Shape& shape) {
  Torus t;
  t.centre = wheel_pos;
  t.ring_radius = w.ring_radius;
  t.tube_radius = w.tube_radius;
  if (clearly_beyond(t.centre - shape_pos, double(shape.bounding_radius) + t.ring_radius + t.tube_radius))
    return false;
  Pose pose;
  pose.pos = shape_pos;
  return wheel_in_reach(t, pose, shape);
}

}  // namespace

void rider_pair_find(RiderCollider& a, RiderCollider& b, bool report_flag, RiderPairTest* out) {
  out->pairs.clear();
  out->touch = RiderTouch();
  WheelContact* b_wheels[2] = {b.front, b.rear};

  // Each part's first test needs only the bodies' positions, and nearly every
  // pair handed in is near but not touching: poses, world centres and tyres
  // are made when a test first needs them, once for the pair.
  Pose pose_b[kPartCount];
  bool pose_b_made[kPartCount] = {};
  Torus tyre_b[2];
  bool tyre_b_made[2] = {};
  Vec3d pos_b[kPartCount];
  for (int q = 0; q < kPartCount; ++q) {
    const bool wheel = q == kPartFrontWheel || q == kPartRearWheel;
    dBodyID body = wheel ? (b_wheels[q] ? b_wheels[q]->body : nullptr) : b.bodies[q];
    if (body) pos_b[q] = to_d(dBodyGetPosition(body));
  }

  for (int p = 0; p < kPartCount; ++p) {
    Shape* sa = a.shapes[p];
    if (!sa || !a.bodies[p] || sa->spheres.empty()) continue;
    Pose pa;
    pa.pos = to_d(dBodyGetPosition(a.bodies[p]));
    bool pa_made = false;
    auto make_pa = [&] {
      if (pa_made) return;
      pa = body_pose(a.bodies[p]);
      refresh_world_centres(*sa, pa);
      pa_made = true;
    };
    for (int q = 0; q < kPartCount; ++q) {
      dBodyID body_b = nullptr;
      WheelContact* wheel = nullptr;
      auto keep = [&](const SpherePair& pair) {
        HeldSpherePair& held = out->pairs.emplace_back();
        held.pair = pair;
        held.body_a = a.bodies[p];
        held.body_b = body_b;
        held.wheel = wheel;
        held.report_only = rider_pair_report_only(p, q, report_flag);
      };
      bool hit = false;
      if (q == kPartFrontWheel || q == kPartRearWheel) {
        WheelContact* w = b_wheels[q];
        body_b = w ? w->body : nullptr;
        wheel = w;
        if (w && w->body && tyre_in_reach(*w, pos_b[q], pa.pos, *sa)) {
          make_pa();
          if (!tyre_b_made[q]) {
            tyre_b[q] = wheel_torus(*w);
            tyre_b_made[q] = true;
          }
          hit = shape_wheel_pairs_each(*sa, tyre_b[q], keep);
        }
      } else if (b.shapes[q] && b.bodies[q] && !b.shapes[q]->spheres.empty() &&
                 bounds_overlap(pa.pos, sa->bounding_radius, pos_b[q], b.shapes[q]->bounding_radius)) {
        body_b = b.bodies[q];
        make_pa();
        if (!pose_b_made[q]) {
          pose_b[q] = body_pose(b.bodies[q]);
          refresh_world_centres(*b.shapes[q], pose_b[q]);
          pose_b_made[q] = true;
        }
        hit = shape_pairs_each(*sa, *b.shapes[q], pose_b[q], keep);
      }
      if (hit) {
        out->touch.parts_a |= part_bit(p);
        out->touch.parts_b |= part_bit(q);
      }
    }
  }
}

RiderTouch rider_pair_resolve(RiderCollider& a, RiderCollider& b, const RiderPairTest& test, int tic,
                              const ContactSpace& space) {
  const RiderTouch touch = test.touch;
  const int last_a = a.last_collision_tic ? *a.last_collision_tic : tic - 1;
  const int last_b = b.last_collision_tic ? *b.last_collision_tic : tic - 1;
  const ContactMode base = rider_collision_mode(last_a, last_b, tic);
  for (const HeldSpherePair& h : test.pairs) {
    const ContactMode mode = h.report_only ? kContactReport : base;
    if (h.wheel)
      resolve_tyre_pair(h.pair, h.body_a, *h.wheel, mode, space);
    else
      resolve_pair(h.pair, h.body_a, h.body_b, mode, space);
  }
  if (touch.parts_a | touch.parts_b) {
    BumpRider ba{a.bump_timer ? *a.bump_timer : 0, a.speed, a.crashed};
    BumpRider bb{b.bump_timer ? *b.bump_timer : 0, b.speed, b.crashed};
    rider_bump_timers(touch.parts_a, touch.parts_b, &ba, &bb);
    if (a.bump_timer) *a.bump_timer = ba.bump_timer;
    if (b.bump_timer) *b.bump_timer = bb.bump_timer;
    if (a.last_collision_tic) *a.last_collision_tic = tic;
    if (b.last_collision_tic) *b.last_collision_tic = tic;
  }
  return touch;
}

RiderTouch rider_rider_collide(RiderCollider& a, RiderCollider& b, bool report_flag, int tic,
                               const ContactSpace& space) {
  thread_local RiderPairTest test;
  rider_pair_find(a, b, report_flag, &test);
  return rider_pair_resolve(a, b, test, tic, space);
}

}  // namespace rv
