#include "track/erosion.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "sys/messages.h"
#include "track/terrain_grid.h"

namespace rv {

namespace {

constexpr int kNoDeferral = INT_MAX;
constexpr int kQueueCalm = 8192;       // beyond this the queue is worked off regardless of the rider
constexpr float kNearRider2 = 100.0f;  // within 10 ft of the local rider points wait
// Below this horizontal speed (ft/s) a wheel has no direction of travel.
constexpr float kMinTravelSpeed = 1.0f / 1024.0f;
constexpr float kMinPush2 = 1.0f / 1024.0f;

struct Queue {
  ErosionPoint ring[kErosionQueueSize];
  int first = 0;
  int count = 0;
  int deferral = kNoDeferral;
};

struct State {
  Queue queue;
  bool full_shown = false;  // "Erode queue full!" is shown once per run
  int strength = kErosionStrengthUnset;
  int configured = kDefaultErosionStrength;
};

State g;

float clamp01(float v) {
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN gives 0
}

// How far v has come from lo towards hi, 0..1. With lo = hi it is a step at hi
// rather than a division by zero.
float ramp(float v, float lo, float hi) {
  if (hi == lo) return v >= hi ? 1.0f : 0.0f;
  return clamp01((v - lo) / (hi - lo));
}

// The triangulated surface of a height array, as terrain_height_at reads it.
float surface_at(const std::vector<float>& h, int verts, float spacing, float x, float z) {
  if (verts <= 0 || h.size() < static_cast<size_t>(verts) * static_cast<size_t>(verts)) return 0;
  const GridTriangle g3 = grid_locate(x, z, spacing, verts);
  auto at = [&](int c, int r) {
    return h[static_cast<size_t>(grid_clamp(r, 0, verts - 1)) * verts + grid_clamp(c, 0, verts - 1)];
  };
  const float ha = at(g3.a_col, g3.a_row), hb = at(g3.b_col, g3.b_row), hc = at(g3.c_col, g3.c_row);
  return ha + g3.a * (hb - ha) + g3.b * (hc - ha);
}

// The vertices a bump of radius r around (x, z) reaches, cut to the field.
struct Footprint {
  int col0 = 0, row0 = 0, col1 = -1, row1 = -1;
  float u = 0, v = 0;  // centre in grid units
  float reach = 0;     // radius in grid units
  bool empty() const { return col1 < col0 || row1 < row0; }
};

Footprint footprint(const Terrain& t, float x, float z, float radius) {
  Footprint f;
  if (!t.loaded() || !(t.spacing > 0) || !(radius > 0) || !std::isfinite(radius) || !std::isfinite(x) ||
      !std::isfinite(z))
    return f;
  const double s = t.spacing;
  const double reach = radius / s;
  const double h = std::ceil(reach);
  const double cu = std::floor(x / s), cv = std::floor(z / s);
  const double last = t.verts - 1;
  // Columns floor(x/s) - h + 1 .. floor(x/s) + h, cut to the field before any
  // conversion so that far points cannot overflow.
  const double c0 = std::max(cu - h + 1, 0.0), c1 = std::min(cu + h, last);
  const double r0 = std::max(cv - h + 1, 0.0), r1 = std::min(cv + h, last);
  if (c1 < c0 || r1 < r0) return f;
  f.col0 = static_cast<int>(c0), f.col1 = static_cast<int>(c1);
  f.row0 = static_cast<int>(r0), f.row1 = static_cast<int>(r1);
  f.u = static_cast<float>(x / s), f.v = static_cast<float>(z / s);
  f.reach = static_cast<float>(reach);
  return f;
}

// Smooth bump: 1 at the centre, 0 from the footprint's radius on.
float bump_weight(const Footprint& f, int col, int row) {
  const float du = static_cast<float>(col) - f.u, dv = static_cast<float>(row) - f.v;
  const float t = std::sqrt(du * du + dv * dv) / f.reach;
  if (!(t <= 1.0f)) return 0.0f;
  return 2.0f * t * t * t - 3.0f * t * t + 1.0f;
}

template <typename Fn>
void each_vertex(const Footprint& f, Fn fn) {
  for (int row = f.row0; row <= f.row1; ++row)
    for (int col = f.col0; col <= f.col1; ++col) {
      const float w = bump_weight(f, col, row);
      if (w > 0.0f) fn(col, row, w);
    }
}

const GroundType& default_ground_type() {
  static const GroundType type;
  return type;
}

// ---- the wheel pass ----

void send_packet(const Terrain& t, ErosionAccumulator& acc, ErosionPacketSink send) {
  if (acc.point_count > 0) {
    uint8_t bytes[kErosionPacketMaxBytes];
    const int n = encode_erosion_packet(acc.points, acc.point_count, t.world_size, bytes);
    if (n > 0 && send) send(bytes, static_cast<size_t>(n));
  }
  acc.point_count = 0;
  acc.min_dx = acc.max_dx = acc.min_dz = acc.max_dz = 0;
}

void finish_point(const Terrain& t, ErosionAccumulator& acc, int tic, ErosionPacketSink send) {
  if (acc.samples <= 0) return;
  const double n = acc.samples;
  ErosionPoint p;
  p.x = static_cast<float>(acc.sum_x / n);
  p.z = static_cast<float>(acc.sum_z / n);
  p.a = static_cast<float>(acc.sum_a / n);
  p.b = static_cast<float>(acc.sum_b / n);
  p.k = acc.samples;
  acc.sum_x = acc.sum_z = acc.sum_a = acc.sum_b = 0;
  acc.samples = 0;
  acc.path = 0;

  if (acc.point_count == kErosionPacketPoints) send_packet(t, acc, send);
  if (acc.point_count > 0) {
    const ErosionPoint& prev = acc.points[acc.point_count - 1];
    const float dx = p.x - prev.x, dz = p.z - prev.z;
    const float min_dx = std::min(acc.min_dx, dx), max_dx = std::max(acc.max_dx, dx);
    const float min_dz = std::min(acc.min_dz, dz), max_dz = std::max(acc.max_dz, dz);
    if (max_dx - min_dx > kErosionDeltaRange || max_dz - min_dz > kErosionDeltaRange) {
      send_packet(t, acc, send);
    } else {
      acc.min_dx = min_dx, acc.max_dx = max_dx, acc.min_dz = min_dz, acc.max_dz = max_dz;
    }
  }
  acc.points[acc.point_count++] = p;
  acc.last_point_tic = tic;
}

struct Sample {
  float x, z, a, b;
};

// The wheel's push as a sample; false when it pushes too little (or has no
// direction of travel).
bool wheel_sample(const Terrain& t, const std::vector<GroundType>& types, const ErosionWheel& w,
                  ErosionAccumulator& acc, bool is_front, Sample* out) {
  const float* e = erosion_ground_type(t, types, w.point.x, w.point.z).erosion;
  const Vec3 n = terrain_face_normal_at(t, w.point.x, w.point.z);
  const Vec3 v = w.velocity;
  const float speed = length(v);
  const float slip = length(w.surface_velocity);
  const Vec3 f = w.force;
  acc.speed = speed, acc.slip = slip, acc.fx = f.x, acc.fz = f.z, acc.pfx = 0, acc.pfz = 0;

  const float travel = std::sqrt(v.x * v.x + v.z * v.z);
  if (!(travel > kMinTravelSpeed) || !std::isfinite(travel)) return false;
  const float dx = v.x / travel, dz = v.z / travel;
  const float lx = -dz, lz = dx;  // across the travel

  const float s = ramp(speed, e[kErodeOffSpeed], e[kErodeOnSpeed]);
  // The force's part along the ground, and as much of it as the ground type
  // projects; only its horizontal part pushes dirt.
  const float nn = dot(n, n);
  const Vec3 ft = nn > 0 ? f - n * (dot(n, f) / nn) : f;
  const Vec3 push = (f + (ft - f) * e[kErodeProjectToGround]) * s;
  float px = push.x, pz = push.z;

  const float ws = ramp(slip, e[kErodeSlipLower], e[kErodeSlipUpper]);
  const float slip_scale = e[kErodeSlipBaseScale] + ws * (e[kErodeSlipScale] - e[kErodeSlipBaseScale]);
  px *= slip_scale, pz *= slip_scale;
  const float lateral = (lx * px + lz * pz) * (e[kErodeLateralScale] - 1.0f);
  px += lx * lateral, pz += lz * lateral;
  if (is_front) px *= e[kErodeFrontScale], pz *= e[kErodeFrontScale];
  acc.pfx = px, acc.pfz = pz;

  const float p2 = px * px + pz * pz;
  const float lower = e[kErodeLower];
  if (!(p2 > lower * lower) || !(p2 > kMinPush2) || !std::isfinite(p2)) return false;
  const float p = std::sqrt(p2);
  const float scale = (0.125f + 0.875f * ramp(p, lower, e[kErodeUpper])) / p;
  *out = {w.point.x, w.point.z, px * scale, pz * scale};
  return std::isfinite(out->x) && std::isfinite(out->z) && std::isfinite(out->a) && std::isfinite(out->b);
}

// ---- the queue ----

int queue_points(const ErosionPoint* points, int n) {
  Queue& q = g.queue;
  int added = 0;
  for (int i = 0; i < n; ++i) {
    if (q.count >= kErosionQueueSize) {
      if (!g.full_shown) {
        g.full_shown = true;
        show_message("Erode queue full!");
      }
      continue;
    }
    q.ring[(q.first + q.count) % kErosionQueueSize] = points[i];
    ++q.count;
    ++added;
  }
  return added;
}

}  // namespace

const GroundType& erosion_ground_type(const Terrain& t, const std::vector<GroundType>& types, float x,
                                      float z) {
  const int i = terrain_tile_at(t, x, z);
  if (i < 0 || static_cast<size_t>(i) >= types.size()) return default_ground_type();
  return types[static_cast<size_t>(i)];
}

void erode_wheel(const Terrain& t, const std::vector<GroundType>& types, const ErosionWheel& wheel,
                 ErosionAccumulator& acc, bool is_front, int tic, ErosionPacketSink send) {
  if (!t.loaded()) return;
  Sample s;
  if (wheel.contact && wheel_sample(t, types, wheel, acc, is_front, &s)) {
    // Samples merge into one point until it holds 15 or covers a foot of ground.
    const float gap = acc.samples > 0 ? std::hypot(s.x - acc.last_x, s.z - acc.last_z) : 0.0f;
    acc.last_x = s.x, acc.last_z = s.z;
    if (acc.samples < kErosionMaxSamples && acc.path + gap < 1.0f) {
      acc.sum_x += s.x, acc.sum_z += s.z, acc.sum_a += s.a, acc.sum_b += s.b;
      acc.samples += 1;
      acc.path += gap;
      return;
    }
    const float over = acc.path + gap - 1.0f;
    const float carry = (over < 1.0f && acc.samples < kErosionMaxSamples) ? over : 0.0f;
    finish_point(t, acc, tic, send);
    acc.sum_x = s.x, acc.sum_z = s.z, acc.sum_a = s.a, acc.sum_b = s.b;
    acc.samples = 1;
    acc.path = carry;
  }
  // A packet waits no longer than 64 tics after its last point.
  if (acc.point_count > 0 && tic - acc.last_point_tic > kErosionTimeoutTics) {
    finish_point(t, acc, tic, send);
    send_packet(t, acc, send);
  }
}

void erode_wheel(const ErosionWheel& wheel, ErosionAccumulator& acc, bool is_front, int tic,
                 ErosionPacketSink send) {
  erode_wheel(terrain(), ground_types(), wheel, acc, is_front, tic, send);
}

int queue_erosion_packet(const uint8_t* bytes, size_t length, float world_size) {
  ErosionPoint points[kErosionPacketPoints];
  const int n = decode_erosion_packet(bytes, length, world_size, points);
  return n > 0 ? queue_points(points, n) : 0;
}

int queue_erosion_packet(const uint8_t* bytes, size_t length) {
  return queue_erosion_packet(bytes, length, terrain().world_size);
}

int erosion_queue_count() {
  return g.queue.count;
}

void reset_erosion_queue() {
  g.queue.first = 0;
  g.queue.count = 0;
  g.queue.deferral = kNoDeferral;
}

void apply_erosion(Terrain& t, const std::vector<GroundType>& types, const Vec3* position, float amount,
                   int tic) {
  Queue& q = g.queue;
  if ((q.deferral != kNoDeferral && tic >= q.deferral) || q.count > kQueueCalm) {
    q.deferral = kNoDeferral;
    position = nullptr;
  }
  // A longer queue is worked off faster, so a burst (after a lag, or a demo
  // catching up) is gone within a few frames.
  int budget = q.count / 512 + 4;
  if (q.count >= kQueueCalm) budget += (q.count - kQueueCalm) / 64;
  int applied = 0;
  bool held = false;
  while (q.count > 0 && applied < budget) {
    const ErosionPoint p = q.ring[q.first];
    if (position) {
      const float dx = p.x - position->x, dz = p.z - position->z;
      if (dx * dx + dz * dz < kNearRider2) {
        held = true;
        break;
      }
    }
    q.first = (q.first + 1) % kErosionQueueSize;
    --q.count;
    apply_erosion_point(t, types, p, amount);
    ++applied;
    q.deferral = kNoDeferral;
  }
  // Points under the local rider wait until it has moved on, 2 s at the longest.
  if (held && q.count > 0) q.deferral = std::min(q.deferral, tic + kErosionDeferTics);
}

void apply_erosion(const Vec3* position, float amount, int tic) {
  apply_erosion(terrain(), ground_types(), position, amount, tic);
}

void apply_erosion_point(Terrain& t, const std::vector<GroundType>& types, const ErosionPoint& p,
                         float amount) {
  if (!t.loaded() || t.edit_locked) return;
  if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(p.a) || !std::isfinite(p.b)) return;
  const float* e = erosion_ground_type(t, types, p.x, p.z).erosion;
  float u = amount / 2048.0f;

  // How hard the point pushed sets how far the dirt flies. A point without a
  // direction (a = b = 0 decodes from a packet) digs and puts the dirt back in place.
  const float d = std::hypot(p.a, p.b);
  const float strength = clamp01((d - 0.125f) * 8.0f / 7.0f);
  const float throw_dist = strength * e[kErodeDisplacement];
  float sx = p.x, sz = p.z;
  if (d > 0.0f) sx -= p.a / d * throw_dist, sz -= p.b / d * throw_dist;

  const float here = terrain_height_at(t, p.x, p.z);
  const float there = terrain_height_at(t, sx, sz);
  const float rise = there - here;
  if (!(throw_dist * e[kErodeMinSlope] <= rise && rise <= throw_dist * e[kErodeMaxSlope])) return;
  if (rise < 0.0f && throw_dist > 0.0f) u *= 1.0f + (here - there) / throw_dist * e[kErodeDownhillScale];

  // Dug deeper than the limits allow, the ground gives less.
  const float dug = surface_at(t.loaded_heights, t.verts, t.spacing, p.x, p.z) - here;
  const float limit_count = e[kErodeLimitCount];
  const int m = limit_count >= 2.0f
                    ? (limit_count >= kErosionLimits ? kErosionLimits : static_cast<int>(limit_count))
                    : 1;
  const float* depth = e + kErodeLimitDepths;
  float g_index = 0.0f;
  if (m >= 2 && dug >= depth[0]) {
    if (dug >= depth[m - 1]) {
      g_index = static_cast<float>(m - 1);
    } else {
      int i = 1;
      while (i < m - 1 && !(dug < depth[i])) ++i;
      const float span = depth[i] - depth[i - 1];
      g_index = static_cast<float>(i - 1) + (span > 0.0f ? clamp01((dug - depth[i - 1]) / span) : 0.0f);
    }
  }
  const int i0 = std::min(static_cast<int>(g_index), m - 1), i1 = std::min(i0 + 1, m - 1);
  const float frac = g_index - static_cast<float>(i0);
  const float A = e[kErodeLimitFirst + i0] + (e[kErodeLimitFirst + i1] - e[kErodeLimitFirst + i0]) * frac;
  const float B = e[kErodeLimitSecond + i0] + (e[kErodeLimitSecond + i1] - e[kErodeLimitSecond + i0]) * frac;

  const float k = static_cast<float>(std::clamp(p.k, 0, kErosionMaxSamples));
  const float t1 = erode_dig(t, p.x, p.z, e[kErodeRadius], -A * u * e[kErodeDepth] * k);
  const float t2 = erode_dig(t, p.x, p.z, e[kErodeInnerRadius], -B * u * e[kErodeInnerDepth]);
  // Dirt thrown off the field falls back into the hole rather than vanishing.
  if (!erode_deposit(t, sx, sz, e[kErodeRadius], -(t1 + t2)))
    erode_deposit(t, p.x, p.z, std::max(e[kErodeRadius], e[kErodeInnerRadius]), -(t1 + t2));
}

float erode_dig(Terrain& t, float x, float z, float radius, float amount) {
  if (amount == 0.0f || !std::isfinite(amount) || t.edit_locked) return 0.0f;
  const Footprint f = footprint(t, x, z, radius);
  if (f.empty()) return 0.0f;
  double total = 0;
  each_vertex(f, [&](int col, int row, float w) {
    const float add = amount * w;
    terrain_set_height(t, col, row, t.height(col, row) + add);
    total += add;
  });
  terrain_mark_changed(t, f.col0, f.row0, f.col1, f.row1);
  return static_cast<float>(total);
}

bool erode_deposit(Terrain& t, float x, float z, float radius, float volume) {
  if (volume == 0.0f) return true;
  if (!std::isfinite(volume) || t.edit_locked) return false;
  const Footprint f = footprint(t, x, z, radius);
  if (f.empty()) return false;
  double sum = 0;
  each_vertex(f, [&](int, int, float w) { sum += w; });
  if (!(sum > 0)) return false;
  const double share = volume / sum;
  each_vertex(f, [&](int col, int row, float w) {
    terrain_set_height(t, col, row, t.height(col, row) + static_cast<float>(share * w));
  });
  terrain_mark_changed(t, f.col0, f.row0, f.col1, f.row1);
  return true;
}

int erosion_strength() {
  return g.strength;
}

void set_erosion_strength(int strength) {
  g.strength = std::max(strength, kErosionStrengthUnset);
}

void set_configured_erosion_strength(int strength) {
  g.configured = std::clamp(strength, 0, 100 * 1024);
}

int configured_erosion_strength() {
  return g.configured;
}

void erosion_race_reset(bool online) {
  reset_erosion_queue();
  g.strength = online ? kErosionStrengthUnset : g.configured;
}

void erosion_module_reset() {
  reset_erosion_queue();
  g.full_shown = false;
  g.strength = kErosionStrengthUnset;
  g.configured = kDefaultErosionStrength;
}

}  // namespace rv
