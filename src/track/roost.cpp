#include "track/roost.h"

#include <algorithm>
#include <cmath>

#include "track/scenery.h"
#include "track/terrain.h"

namespace rv {

namespace {

constexpr float kDt = 1.0f / 128.0f;
constexpr float kGravity = 32.0f;

// The live particles are kept as a list of indices, oldest first, and walked
// newest first; the flight reads them from the list a few ahead of time, so a
// full pool flies without waiting on memory at each particle.
struct Pool {
  RoostParticle particles[kRoostParticles];
  int live[kRoostParticles];
  int free_head = -1;
  int live_count = 0;
  bool linked = false;
};

Pool g_pool;

void link_all_free() {
  for (int i = 0; i < kRoostParticles; ++i) g_pool.particles[i].next = i + 1 < kRoostParticles ? i + 1 : -1;
  g_pool.free_head = 0;
  g_pool.live_count = 0;
  g_pool.linked = true;
}

void hide_billboard(int id) {
  if (Billboard* b = billboard_at(id)) b->hidden = true;
}

// A billboard at the origin with no picture, hidden until its particle flies.
int create_hidden_billboard() {
  const int id = add_billboard(0, 0, 0, 1, 1, nullptr);
  hide_billboard(id);
  return id;
}

void show_billboard(int id, Vec3 position, float size, unsigned texture, const uint8_t rgba[4]) {
  Billboard* b = billboard_at(id);
  if (!b) return;
  b->position = position;
  b->size = size;
  b->texture_id = texture;
  b->color = {rgba[0], rgba[1], rgba[2], rgba[3]};
  b->hidden = false;
}

void move_billboard(int id, Vec3 position, float size, const uint8_t rgba[4]) {
  Billboard* b = billboard_at(id);
  if (!b) return;
  b->position = position;
  b->size = size;
  b->color = {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// A uniform value in [0, 1) from one 32-bit draw, the same on every build.
float uniform(std::mt19937& rng) {
  return static_cast<float>(static_cast<double>(rng()) * (1.0 / 4294967296.0));
}

Vec3 random_offset(std::mt19937& rng, float randomize) {
  float x = uniform(rng) - 0.5f;
  float y = uniform(rng) - 0.5f;
  float z = uniform(rng) - 0.5f;
  return Vec3{x, y, z} * randomize;
}

// Rotates v about the unit axis a by angle (right-handed).
Vec3 rotate_about(Vec3 v, Vec3 a, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return v * c + cross(a, v) * s + a * (dot(a, v) * (1.0f - c));
}

uint8_t add_clamped(uint8_t v, int8_t d) {
  int r = static_cast<int>(v) + d;
  return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

}  // namespace

void roost_create_billboards() {
  link_all_free();
  for (RoostParticle& p : g_pool.particles) p.billboard = create_hidden_billboard();
}

void roost_reset() {
  if (!g_pool.linked) link_all_free();
  for (int k = 0; k < g_pool.live_count; ++k) hide_billboard(g_pool.particles[g_pool.live[k]].billboard);
  link_all_free();
}

void roost_forget_billboards() {
  link_all_free();
  for (RoostParticle& p : g_pool.particles) p.billboard = -1;
}

int spawn_roost_particle(Vec3 position, Vec3 velocity, const RoostRecord& roost) {
  if (!g_pool.linked) link_all_free();
  int i = g_pool.free_head;
  if (i < 0) return 0;
  RoostParticle& p = g_pool.particles[i];
  g_pool.free_head = p.next;
  p.position = position;
  p.velocity = velocity;
  p.roost = roost;
  p.size = roost.size;
  p.rgba[0] = roost.r;
  p.rgba[1] = roost.g;
  p.rgba[2] = roost.b;
  p.rgba[3] = roost.a;
  show_billboard(p.billboard, position, p.size, roost.texture, p.rgba);
  p.next = -1;
  g_pool.live[g_pool.live_count++] = i;
  return 1;
}

void step_roost_particles(GroundHeightFn ground_height) {
  int* live = g_pool.live;
  const int count = g_pool.live_count;
  // How far ahead the particles, and then their billboards, are fetched.
  constexpr int kAhead = 12, kBillboardAhead = 4;
  bool any_landed = false;
  for (int k = count - 1; k >= 0; --k) {
    if (k >= kAhead) {
      const char* ahead = reinterpret_cast<const char*>(&g_pool.particles[live[k - kAhead]]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + sizeof(RoostParticle) - 1);
    }
    if (k >= kBillboardAhead)
      __builtin_prefetch(billboard_at(g_pool.particles[live[k - kBillboardAhead]].billboard), 1);
    const int i = live[k];
    RoostParticle& p = g_pool.particles[i];
    p.position = p.position + p.velocity * kDt;
    p.velocity = p.velocity - p.velocity * (kDt * p.roost.drag);
    p.velocity.y -= kGravity * kDt;
    p.size += kDt * p.roost.grow;
    p.rgba[0] = add_clamped(p.rgba[0], p.roost.fade_r);
    p.rgba[1] = add_clamped(p.rgba[1], p.roost.fade_g);
    p.rgba[2] = add_clamped(p.rgba[2], p.roost.fade_b);
    p.rgba[3] = add_clamped(p.rgba[3], p.roost.fade_a);
    move_billboard(p.billboard, p.position, p.size, p.rgba);
    bool landed =
        p.velocity.y < 0 && ground_height && ground_height(p.position.x, p.position.z) > p.position.y;
    if (landed) {
      hide_billboard(p.billboard);
      p.next = g_pool.free_head;
      g_pool.free_head = i;
      live[k] = -1;
      any_landed = true;
    }
  }
  if (any_landed) {
    int kept = 0;
    for (int k = 0; k < count; ++k)
      if (live[k] >= 0) live[kept++] = live[k];
    g_pool.live_count = kept;
  }
}

int emit_roost(const RoostWheel& wheel, const GroundType& ground, int budget, float max_spread, int64_t tic,
               std::mt19937& rng) {
  if (!wheel.contact) return 0;
  int spawned = 0;
  for (const RoostRecord& r : ground.roost_types) {
    if (r.kind == kRoostOff) break;
    float whole = std::floor(r.count);
    int n = static_cast<int>(whole) + (uniform(rng) < r.count - whole ? 1 : 0);
    if (n > budget) n = budget;
    if (n <= 0) continue;
    if (r.kind == kRoostSplash) {
      Vec3 nrm = wheel.normal;
      Vec3 t = wheel.velocity - nrm * dot(wheel.velocity, nrm);
      float tl = length(t);
      // A wheel standing still on the ground has no direction of travel to
      // splash along: nothing to throw.
      if (!(tl > 1e-6f) || !std::isfinite(tl)) continue;
      Vec3 s = cross(nrm, t * (1.0f / tl));
      float k = tl / std::sqrt(2.0f);
      Vec3 side[2] = {(nrm + s) * k, (nrm - s) * k};
      for (int j = 0; j < n; ++j) {
        Vec3 v = side[((j ^ tic) & 1) == 0 ? 0 : 1];
        Vec3 start = wheel.point + v * (kDt * j / n);
        Vec3 rnd = random_offset(rng, r.randomize);
        float scale = r.vscale * uniform(rng);
        spawned += spawn_roost_particle(start, (v + rnd) * scale, r);
      }
    } else {
      if (length(wheel.surface_velocity) < r.slip_threshold) continue;
      float spread = 3.14159265358979f / 64;
      if (dot(wheel.surface_velocity, wheel.velocity) < 0) {
        float w2 = dot(wheel.angular_velocity, wheel.angular_velocity);
        float lo = r.slow_speed * r.slow_speed, hi = r.fast_speed * r.fast_speed;
        // Equal speeds make the blend a step at that speed rather than 0/0.
        float j = hi != lo ? (w2 - lo) / (hi - lo) : (w2 >= hi ? 1.0f : 0.0f);
        j = j < 0 ? 0 : (j > 1 ? 1 : j);
        spread = r.slow_angle + j * (r.fast_angle - r.slow_angle);
      }
      if (spread > max_spread) spread = max_spread;
      Vec3 arm = wheel.point - wheel.centre;
      for (int j = 0; j < n; ++j) {
        Vec3 q = wheel.centre + rotate_about(arm, wheel.axle, uniform(rng) * spread);
        Vec3 pv = wheel.velocity + cross(wheel.angular_velocity, q - wheel.centre);
        Vec3 start = q + pv * (kDt * j / n);
        Vec3 rnd = random_offset(rng, r.randomize);
        spawned += spawn_roost_particle(start, (pv + rnd) * r.vscale, r);
      }
    }
  }
  return spawned;
}

int emit_roost(const RoostWheel& wheel, int budget, float max_spread, int64_t tic, std::mt19937& rng) {
  const Terrain& t = terrain();
  if (!wheel.contact || !t.loaded()) return 0;
  int tile = terrain_tile_at(t, wheel.point.x, wheel.point.z);
  const std::vector<GroundType>& types = ground_types();
  if (tile < 0 || static_cast<size_t>(tile) >= types.size()) return 0;
  return emit_roost(wheel, types[static_cast<size_t>(tile)], budget, max_spread, tic, rng);
}

void step_roost_particles() {
  if (!terrain().loaded()) {
    step_roost_particles(nullptr);
    return;
  }
  step_roost_particles([](float x, float z) { return terrain_height_at(terrain(), x, z); });
}

void roost_hits(RoostTarget* targets, int count, float min_speed) {
  if (count <= 0) return;
  // One box round every target skips the particles far from all of them.
  Vec3 lo = targets[0].centre, hi = lo;
  float reach = 0;
  for (int t = 0; t < count; ++t) {
    targets[t].hits = 0;
    const Vec3 c = targets[t].centre;
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    reach = std::max(reach, targets[t].radius);
  }
  const float min_speed2 = min_speed * min_speed;
  for (int k = 0; k < g_pool.live_count; ++k) {
    const RoostParticle& p = g_pool.particles[g_pool.live[k]];
    const Vec3 q = p.position;
    if (q.x < lo.x - reach || q.x > hi.x + reach || q.y < lo.y - reach || q.y > hi.y + reach ||
        q.z < lo.z - reach || q.z > hi.z + reach)
      continue;
    for (int t = 0; t < count; ++t) {
      RoostTarget& target = targets[t];
      const Vec3 d = q - target.centre;
      if (dot(d, d) > target.radius * target.radius) continue;
      const Vec3 v = p.velocity - target.velocity;
      if (dot(v, d) < 0 && dot(v, v) >= min_speed2) ++target.hits;
    }
  }
}

int roost_live_count() {
  return g_pool.live_count;
}

std::vector<RoostParticle> roost_live_particles() {
  std::vector<RoostParticle> out;
  for (int k = g_pool.live_count - 1; k >= 0; --k) out.push_back(g_pool.particles[g_pool.live[k]]);
  return out;
}

}  // namespace rv
