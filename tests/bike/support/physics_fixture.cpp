#include "physics_fixture.h"

#include <cmath>
#include <cstdlib>

#include "bike/bike_model.h"

// With the wheel-contact module present the fixture uses it; otherwise the
// TEST-ONLY stand-in below.
#if __has_include("bike/contact.h")
#include "bike/contact.h"
#define RV_FIXTURE_REAL_CONTACT 1
#else
#define RV_FIXTURE_REAL_CONTACT 0
#endif

namespace rv::test {

namespace {

#if !RV_FIXTURE_REAL_CONTACT
struct P3 {
  double x = 0, y = 0, z = 0;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(P3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
P3 unit(P3 a) {
  double l = std::sqrt(dot(a, a));
  return l > 0 ? a * (1.0 / l) : P3{};
}
P3 p3(const dReal* v) { return {v[0], v[1], v[2]}; }

// The ground plane under (x, z): a point on it and its unit normal.
struct Plane {
  P3 point, normal;
};
Plane plane_under(const Terrain& t, double x, double z) {
  Vec3 n = terrain_face_normal_at(t, float(x), float(z));
  return {{x, terrain_height_at(t, float(x), float(z)), z}, unit({n.x, n.y, n.z})};
}

struct Touch {
  P3 pos, normal;
  double depth = 0;
};

// TEST-ONLY tyre: the torus's lowest ring point against the local plane.
Touch tyre_touch(const Terrain& t, const WheelContact& c) {
  dBodyID b = c.body;
  P3 centre = p3(dBodyGetPosition(b));
  dVector3 ax;
  dBodyVectorToWorld(b, c.axle.x, c.axle.y, c.axle.z, ax);
  P3 axle = unit(p3(ax));
  Plane pl = plane_under(t, centre.x, centre.z);
  P3 down = unit(cross(cross(pl.normal, axle), axle));
  if (dot(down, pl.normal) > 0) down = down * -1.0;
  P3 lowest = centre + down * double(c.ring_radius);
  double above = dot(lowest - pl.point, pl.normal);
  Touch out;
  out.normal = pl.normal;
  out.depth = c.tube_radius - above;
  out.pos = lowest - pl.normal * double(c.tube_radius);
  return out;
}

// TEST-ONLY rider body: a sphere of radius 1.
Touch rider_touch(const Terrain& t, dBodyID b) {
  P3 centre = p3(dBodyGetPosition(b));
  Plane pl = plane_under(t, centre.x, centre.z);
  Touch out;
  out.normal = pl.normal;
  out.depth = 1.0 - dot(centre - pl.point, pl.normal);
  out.pos = centre - pl.normal * 1.0;
  return out;
}

dJointID ground_joint(PhysicsWorld& w, dBodyID b, const Touch& t, double mu, double kp, double kd) {
  dContact c{};
  c.surface.mode = kModeSoftPyramid;
  c.surface.mu = mu;
  c.surface.soft_erp = soft_erp(kp, kd);
  c.surface.soft_cfm = soft_cfm(kp, kd);
  c.geom.pos[0] = t.pos.x;
  c.geom.pos[1] = t.pos.y;
  c.geom.pos[2] = t.pos.z;
  c.geom.normal[0] = t.normal.x;
  c.geom.normal[1] = t.normal.y;
  c.geom.normal[2] = t.normal.z;
  c.geom.depth = t.depth;
  dJointID j = dJointCreateContact(w.world, w.temporary, &c);
  dJointAttach(j, b, nullptr);
  return j;
}

void wheel_collide(PhysicsWorld& w, const Terrain& t, WheelContact& c) {
  Touch touch = tyre_touch(t, c);
  if (!(touch.depth > 0)) {
    c.depth = 0;
    return;
  }
  c.contact_pos = {float(touch.pos.x), float(touch.pos.y), float(touch.pos.z)};
  c.normal = {float(touch.normal.x), float(touch.normal.y), float(touch.normal.z)};
  c.depth = float(touch.depth);
  dVector3 v;
  dBodyGetPointVel(c.body, touch.pos.x, touch.pos.y, touch.pos.z, v);
  c.slip_velocity = {float(v[0]), float(v[1]), float(v[2])};
  const double k = std::fmin(1.0, touch.depth / c.tube_radius);
  const double k3 = k * k * k;
  dJointID j = ground_joint(w, c.body, touch, 1.0, 1000 + 24000 * k3, 200 + 2300 * k3);
  c.feedback = dJointFeedback{};
  dJointSetFeedback(j, &c.feedback);
}

#endif  // !RV_FIXTURE_REAL_CONTACT

}  // namespace

float fixture_ground_height(GroundShape shape, float x, float z) {
  (void)x;
  switch (shape) {
    case GroundShape::Flat: return 0;
    case GroundShape::Ramp: return z < 48 ? (48 - z) * 0.25f : 0;
    case GroundShape::Bumps: return 0.25f - 0.25f * std::cos(z * (2 * 3.14159265f / 12));
  }
  return 0;
}

void hold_rider_on_mount(Rider& r) { bike_return_tethers(r, 0); }

PhysicsFixture::PhysicsFixture(GroundShape g) : ground(g) {
  bike_module_reset();
  if (!physics_world_create(world)) std::abort();
  if (!terrain_create(terrain, 6, 1.0f, [g](float x, float z) { return fixture_ground_height(g, x, z); }))
    std::abort();
}

PhysicsFixture::~PhysicsFixture() {
  for (auto& r : riders) bike_destroy(*r);
  riders.clear();
  physics_world_destroy(world);
}

Rider& PhysicsFixture::add_bike(const char* model, float lift, float x, float z) {
  riders.push_back(std::make_unique<Rider>());
  Rider& r = *riders.back();
  int index = bike_model_find(model);
  if (index < 0 || !bike_build(r, world, index, int(riders.size() - 1), 1)) std::abort();
  const BikeModel& row = *bike_model_row(index);
  bike_translate(r, x - row.frame_pos.x, fixture_ground_height(ground, x, z), z - row.frame_pos.z);
  bike_place_on_ground(r, [this](const Rider& rr) { return touches_ground(rr); });
  bike_translate(r, 0, lift, 0);
  return r;
}

#if RV_FIXTURE_REAL_CONTACT
namespace {
// Shape files are generated data the unit tests do not have: the rider body
// gets one sphere of radius 1 (test-only), the wheels their real tyre contact.
constexpr double kRiderBallRadius = 1.0;
Shape& rider_ball() {
  static Shape s = [] {
    Shape b;
    b.spheres.push_back(ShapeSphere{{0, 0, 0}, float(kRiderBallRadius), 1.0f, 2500, 250});
    b.world_centres.resize(1);
    b.bounding_radius = float(kRiderBallRadius);
    return b;
  }();
  return s;
}
}  // namespace

bool PhysicsFixture::touches_ground(const Rider& r) const {
  const GroundGrid grid = ground_grid(terrain);
  GroundHit hit;
  if (wheel_ground_test(grid, wheel_torus(r.front_contact), &hit)) return true;
  if (wheel_ground_test(grid, wheel_torus(r.rear_contact), &hit)) return true;
  const dReal* p = dBodyGetPosition(r.bodies[kBodyRider]);
  return sphere_ground_test(grid, Vec3d{p[0], p[1], p[2]}, kRiderBallRadius, &hit);
}

void PhysicsFixture::collide() {
  const Ground g{&terrain, nullptr, 0};
  const ContactSpace space{world.world, world.temporary};
  for (auto& rp : riders) {
    Rider& r = *rp;
    if (r.presence <= 0.25f) continue;
    wheel_contact(g, r.front_contact, 1.0, space);
    wheel_contact(g, r.rear_contact, 1.0, space);
    dBodyID rider = r.bodies[kBodyRider];
    shape_terrain_collide(rider_ball(), rider, body_pose(rider), g, space);
  }
}
#else
bool PhysicsFixture::touches_ground(const Rider& r) const {
  return tyre_touch(terrain, r.front_contact).depth > 0 || tyre_touch(terrain, r.rear_contact).depth > 0 ||
         rider_touch(terrain, r.bodies[kBodyRider]).depth > 0;
}

void PhysicsFixture::collide() {
  for (auto& rp : riders) {
    Rider& r = *rp;
    if (r.presence <= 0.25f) continue;
    wheel_collide(world, terrain, r.front_contact);
    wheel_collide(world, terrain, r.rear_contact);
    Touch t = rider_touch(terrain, r.bodies[kBodyRider]);
    if (t.depth > 0) ground_joint(world, r.bodies[kBodyRider], t, 1.0, 2500, 250);
  }
}
#endif

void PhysicsFixture::step(const Controls& controls) {
  BikeClock& clock = bike_clock();
  clock.tic = tic;
  clock.race_start_tic = 0;
  clock.first_tic = 0;
  collide();
  physics_world_step(world);
  for (auto& r : riders) {
    if (controls) controls(*this, *r);
    bike_step(*r);
  }
  ++tic;
}

void PhysicsFixture::run_tics(int n, const Controls& controls) {
  for (int i = 0; i < n; ++i) step(controls);
}

Vec3 PhysicsFixture::wheel_load(const Rider& r) const {
  Vec3 sum;
  for (const WheelContact* c : {&r.front_contact, &r.rear_contact}) {
    if (c->depth > 0) sum = sum + Vec3{float(c->feedback.f1[0]), float(c->feedback.f1[1]), float(c->feedback.f1[2])};
  }
  return sum;
}

}  // namespace rv::test
