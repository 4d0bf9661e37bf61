#include "course.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rv::datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}
double smoothstep(double v) {
  v = clamp01(v);
  return v * v * (3 - 2 * v);
}

// Rolling farmland with one big hill that gives the track its name.
double base_height(double x, double z) {
  double h = 4.0 * std::sin(x / 180.0 + 0.7) * std::cos(z / 230.0 + 1.3) +
             2.5 * std::sin((x + z) / 97.0 + 2.1) + 1.5 * std::cos((x - 2 * z) / 143.0 + 0.4);
  double dx = x - 1230.0, dz = z - 930.0;
  h += 38.0 * std::exp(-(dx * dx + dz * dz) / (2.0 * 150.0 * 150.0));
  return h + 20.0;
}

// Closed centripetal-free (uniform) Catmull-Rom through the waypoints, resampled
// every kCentreStep feet. waypoint_s receives the lap distance of every waypoint.
std::vector<Point2> centre_line(const std::vector<Point2>& wp, std::vector<double>* waypoint_s) {
  const size_t n = wp.size();
  std::vector<Point2> dense;
  std::vector<size_t> wp_dense;
  const int sub = 400;
  for (size_t i = 0; i < n; ++i) {
    const Point2& p0 = wp[(i + n - 1) % n];
    const Point2& p1 = wp[i];
    const Point2& p2 = wp[(i + 1) % n];
    const Point2& p3 = wp[(i + 2) % n];
    wp_dense.push_back(dense.size());
    for (int k = 0; k < sub; ++k) {
      double t = double(k) / sub, t2 = t * t, t3 = t2 * t;
      auto cr = [&](double a, double b, double c, double d) {
        return 0.5 *
               (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      dense.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.z, p1.z, p2.z, p3.z)});
    }
  }
  // Arc length of the dense polyline, then uniform resampling.
  std::vector<double> acc(dense.size() + 1, 0.0);
  for (size_t i = 0; i < dense.size(); ++i) {
    const Point2& a = dense[i];
    const Point2& b = dense[(i + 1) % dense.size()];
    acc[i + 1] = acc[i] + std::hypot(b.x - a.x, b.z - a.z);
  }
  double total = acc.back();
  waypoint_s->clear();
  for (size_t i : wp_dense) waypoint_s->push_back(acc[i]);
  std::vector<Point2> out;
  size_t seg = 0;
  for (double s = 0; s < total - 1e-9; s += kCentreStep) {
    while (acc[seg + 1] < s) ++seg;
    double f = (s - acc[seg]) / std::max(1e-12, acc[seg + 1] - acc[seg]);
    const Point2& a = dense[seg];
    const Point2& b = dense[(seg + 1) % dense.size()];
    out.push_back({a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f});
  }
  return out;
}

struct Layout {
  std::vector<Point2> centre;
  std::vector<Point2> tangent;
  std::vector<double> turn;      // +1 turning towards the left normal, -1 towards the right, per sample
  std::vector<double> width;     // track width per sample
  std::vector<double> profile;   // track surface height per sample (centre line)
  std::vector<double> bank;      // berm bank height per sample
  std::vector<uint8_t> surface;  // ground tile on the track per sample
  double lap = 0;
  double gate_s = 0;

  size_t n() const { return centre.size(); }
  size_t wrap(long i) const {
    long m = long(n());
    return size_t(((i % m) + m) % m);
  }
};

// Height of a feature at local distance u into it (feet), length len.
double feature_height(const Feature& f, double u) {
  double len = f.s1 - f.s0;
  double H = f.size;
  switch (f.kind) {
    case FeatureKind::kTabletop: {
      const double up = 20, down = 34;
      if (u < up) return H * std::sin(0.5 * kPi * u / up);  // a steep, kicking face
      if (u > len - down) return H * smoothstep((len - u) / down);
      return H;
    }
    case FeatureKind::kDouble: {
      const double up = 18, back = 8, land_up = 10, land_down = 30;
      if (u < up) return H * std::sin(0.5 * kPi * u / up);
      if (u < up + back) return H * (1 - smoothstep((u - up) / back));
      double land0 = len - land_up - land_down;
      if (u < land0) return 0;
      if (u < land0 + land_up) return H * smoothstep((u - land0) / land_up);
      return H * smoothstep((len - u) / land_down);
    }
    case FeatureKind::kRhythm:
    case FeatureKind::kWhoops: {
      double period = f.kind == FeatureKind::kWhoops ? 14.0 : 28.0;
      int count = std::max(1, int(len / period));
      period = len / count;
      double v = std::sin(kPi * u / period);
      return H * v * v;
    }
    default:
      return 0;
  }
}

Layout build_layout(std::vector<Feature>* features) {
  // Waypoints of the lap (feet, x across, z down the field), starting on the
  // start straight heading +x.
  const std::vector<Point2> wp = {
      {150, 1330},  {420, 1330},  {700, 1325}, {830, 1240}, {845, 1050}, {825, 850},  {700, 760},
      {450, 760},   {300, 705},   {255, 560},  {360, 430},  {600, 400},  {900, 380},  {1100, 300},
      {1290, 250},  {1385, 370},  {1300, 520}, {1100, 600}, {1040, 780}, {1200, 950}, {1380, 1100},
      {1350, 1300}, {1150, 1430}, {700, 1470}, {260, 1470}, {110, 1430}, {95, 1360}};
  std::vector<double> ws;
  Layout L;
  L.centre = centre_line(wp, &ws);
  L.lap = double(L.n()) * kCentreStep;
  const size_t n = L.n();
  auto s_at = [&](size_t w, double t) {
    return ws[w] + t * ((w + 1 < ws.size() ? ws[w + 1] : L.lap) - ws[w]);
  };

  L.tangent.resize(n);
  L.turn.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Point2& a = L.centre[L.wrap(long(i) - 2)];
    const Point2& b = L.centre[L.wrap(long(i) + 2)];
    double tx = b.x - a.x, tz = b.z - a.z, len = std::hypot(tx, tz);
    L.tangent[i] = {tx / len, tz / len};
  }
  for (size_t i = 0; i < n; ++i) {
    const Point2& t0 = L.tangent[L.wrap(long(i) - 6)];
    const Point2& t1 = L.tangent[L.wrap(long(i) + 6)];
    // Left normal is (-t.z, t.x); turning left means the tangent swings towards it.
    double c = t0.x * t1.z - t0.z * t1.x;
    L.turn[i] = c > 0 ? 1.0 : -1.0;
  }

  L.gate_s = 60;
  const double straight_end = s_at(2, 0.0);  // the funnel closes at the first turn
  features->clear();
  features->push_back({FeatureKind::kStartStraight, 0, straight_end, 0});
  features->push_back({FeatureKind::kBerm, s_at(2, 0.35), s_at(3, 0.6), 5.5});
  features->push_back({FeatureKind::kTabletop, s_at(4, 0.15), s_at(4, 0.15) + 110, 5.5});
  features->push_back({FeatureKind::kBerm, s_at(5, 0.45), s_at(6, 0.35), 5.0});
  features->push_back({FeatureKind::kRhythm, s_at(7, 0.05), s_at(7, 0.05) + 168, 3.5});
  features->push_back({FeatureKind::kFlatTurn, s_at(8, 0.6), s_at(9, 0.6), 0});
  features->push_back({FeatureKind::kWhoops, s_at(11, 0.15), s_at(11, 0.15) + 182, 2.0});
  features->push_back({FeatureKind::kBerm, s_at(13, 0.55), s_at(15, 0.5), 6.0});
  features->push_back({FeatureKind::kDouble, s_at(16, 0.2), s_at(16, 0.2) + 95, 6.0});
  features->push_back({FeatureKind::kFlatTurn, s_at(17, 0.7), s_at(18, 0.4), 0});
  features->push_back({FeatureKind::kBerm, s_at(20, 0.4), s_at(21, 0.5), 5.0});
  features->push_back({FeatureKind::kDouble, s_at(22, 0.3), s_at(22, 0.3) + 90, 5.0});
  features->push_back({FeatureKind::kBerm, s_at(24, 0.5), s_at(26, 0.5), 5.5});

  // Widths: a wide start straight that funnels into the first turn.
  L.width.assign(n, 26.0);
  L.surface.assign(n, kTileDirt);
  for (size_t i = 0; i < n; ++i) {
    double s = double(i) * kCentreStep;
    double wide = 1.0 - smoothstep((s - (L.gate_s + 200)) / 180.0);
    if (s > L.lap - 40) wide = smoothstep((s - (L.lap - 40)) / 40.0);
    L.width[i] = 26.0 + (92.0 - 26.0) * wide;
    if (s < L.gate_s + 200) L.surface[i] = kTileHardPack;
  }

  // Surface profile: the ground under the centre line, smoothed along the lap so
  // the track does not follow every wrinkle, then held level along the start.
  std::vector<double> raw(n);
  for (size_t i = 0; i < n; ++i) raw[i] = base_height(L.centre[i].x, L.centre[i].z);
  std::vector<double> smooth = raw;
  for (int pass = 0; pass < 3; ++pass) {
    const long r = 60;
    std::vector<double> next(n);
    double sum = 0;
    for (long j = -r; j <= r; ++j) sum += smooth[L.wrap(j)];
    for (size_t i = 0; i < n; ++i) {
      next[i] = sum / double(2 * r + 1);
      sum += smooth[L.wrap(long(i) + r + 1)] - smooth[L.wrap(long(i) - r)];
    }
    smooth = next;
  }
  const double start_level = smooth[size_t(L.gate_s)];
  L.profile.resize(n);
  L.bank.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double s = double(i) * kCentreStep;
    double hold = 1.0 - smoothstep((s - (L.gate_s + 260)) / 120.0);
    if (s > L.lap - 150) hold = smoothstep((s - (L.lap - 150)) / 100.0);
    L.profile[i] = smooth[i] + (start_level - smooth[i]) * hold;
  }
  for (const Feature& f : *features) {
    for (double s = std::floor(f.s0); s <= f.s1; s += kCentreStep) {
      size_t i = L.wrap(long(s));
      double u = s - f.s0;
      if (f.kind == FeatureKind::kBerm) {
        double ramp = std::min(smoothstep(u / 25.0), smoothstep((f.s1 - s) / 25.0));
        L.bank[i] = std::max(L.bank[i], f.size * ramp);
      } else if (f.kind == FeatureKind::kFlatTurn) {
        L.surface[i] = kTileHardPack;
      } else if (f.kind != FeatureKind::kStartStraight) {
        L.profile[i] += feature_height(f, u);
      }
    }
  }
  return L;
}

// Finds the nearest centre-line sample to every point quickly: a coarse bucket
// grid over every fourth sample, then a fine look around the coarse winner.
class NearestCentre {
 public:
  NearestCentre(const Layout& L, double world) : L_(L), cells_(int(world / kCell) + 1) {
    buckets_.resize(size_t(cells_) * size_t(cells_));
    for (size_t i = 0; i < L.n(); i += 4) {
      int cx = std::clamp(int(L.centre[i].x / kCell), 0, cells_ - 1);
      int cz = std::clamp(int(L.centre[i].z / kCell), 0, cells_ - 1);
      buckets_[size_t(cz) * size_t(cells_) + size_t(cx)].push_back(uint32_t(i));
    }
  }
  // Returns the sample index, or -1 when none lies within kReach.
  long find(double x, double z) const {
    int cx = int(x / kCell), cz = int(z / kCell);
    int reach = int(std::ceil(kReach / kCell));
    double best = kReach * kReach;
    long best_i = -1;
    for (int j = cz - reach; j <= cz + reach; ++j) {
      if (j < 0 || j >= cells_) continue;
      for (int i = cx - reach; i <= cx + reach; ++i) {
        if (i < 0 || i >= cells_) continue;
        for (uint32_t k : buckets_[size_t(j) * size_t(cells_) + size_t(i)]) {
          double dx = L_.centre[k].x - x, dz = L_.centre[k].z - z, d2 = dx * dx + dz * dz;
          if (d2 < best) best = d2, best_i = long(k);
        }
      }
    }
    if (best_i < 0) return -1;
    double fine = best;
    long fine_i = best_i;
    for (long k = best_i - 4; k <= best_i + 4; ++k) {
      size_t w = L_.wrap(k);
      double dx = L_.centre[w].x - x, dz = L_.centre[w].z - z, d2 = dx * dx + dz * dz;
      if (d2 < fine) fine = d2, fine_i = long(w);
    }
    return fine_i;
  }
  static constexpr double kReach = 80.0;

 private:
  static constexpr double kCell = 32.0;
  const Layout& L_;
  int cells_;
  std::vector<std::vector<uint32_t>> buckets_;
};

struct Surface {
  double height;
  uint8_t tile;
};

Surface surface_at(const Layout& L, const NearestCentre& nc, double x, double z) {
  double base = base_height(x, z);
  long i = nc.find(x, z);
  if (i < 0) return {base, kTileGrass};
  const Point2& c = L.centre[size_t(i)];
  const Point2& t = L.tangent[size_t(i)];
  double d = (x - c.x) * -t.z + (z - c.z) * t.x;  // signed offset, + to the left
  double half = L.width[size_t(i)] / 2;
  double track = L.profile[size_t(i)];
  double bank = L.bank[size_t(i)];
  double lip = 0;  // how far past the edge the track surface carries on
  if (bank > 0) {
    double out = -d * L.turn[size_t(i)];  // offset towards the outside of the turn
    double f = clamp01((out + half) / (2 * half + 8));
    track += bank * std::pow(f, 1.5);
    if (out > 0) lip = 8;
  }
  double edge = std::fabs(d) - half - lip;
  if (edge <= 0) return {track, L.surface[size_t(i)]};
  double blend = smoothstep(edge / 22.0);
  uint8_t tile = edge < 3 ? L.surface[size_t(i)] : uint8_t(kTileGrass);
  return {track + (base - track) * blend, tile};
}

}  // namespace

double Course::height_at(double x, double z) const {
  double u = std::clamp(x / spacing, 0.0, double(verts - 1) - 1e-9);
  double v = std::clamp(z / spacing, 0.0, double(verts - 1) - 1e-9);
  int c = int(u), r = int(v);
  double fx = u - c, fz = v - r;
  double h00 = height(c, r), h10 = height(c + 1, r), h01 = height(c, r + 1), h11 = height(c + 1, r + 1);
  return (h00 * (1 - fx) + h10 * fx) * (1 - fz) + (h01 * (1 - fx) + h11 * fx) * fz;
}

Course make_rabbithill() {
  Course c;
  c.size_log2 = 9;
  c.spacing = 1.5;
  c.verts = (1 << (c.size_log2 + 1)) + 1;
  Layout L = build_layout(&c.features);
  c.centre = L.centre;
  c.width = L.width;
  c.lap_length = L.lap;
  const double world = c.world_size();
  NearestCentre nc(L, world);

  const int R = c.verts;
  c.heights.resize(size_t(R) * size_t(R));
  for (int row = 0; row < R; ++row)
    for (int col = 0; col < R; ++col)
      c.heights[size_t(row) * size_t(R) + size_t(col)] =
          float(surface_at(L, nc, col * c.spacing, row * c.spacing).height);

  const int Q = 1 << c.size_log2;
  const double tile = 2 * c.spacing;
  c.tiles.resize(size_t(Q) * size_t(Q));
  for (int row = 0; row < Q; ++row)
    for (int col = 0; col < Q; ++col)
      c.tiles[size_t(row) * size_t(Q) + size_t(col)] =
          surface_at(L, nc, (col + 0.5) * tile, (row + 0.5) * tile).tile;

  // Starting gates: one row across the start straight, riders facing along it.
  {
    size_t i = size_t(L.gate_s);
    const Point2& p = L.centre[i];
    const Point2& t = L.tangent[i];
    double heading = std::atan2(-t.x, -t.z);
    const int count = 24;
    const double pitch = 3.5;
    for (int g = 0; g < count; ++g) {
      double off = (g - (count - 1) / 2.0) * pitch;
      double x = p.x - t.z * off, z = p.z + t.x * off;
      c.gates.push_back({x, c.height_at(x, z), z, heading});
    }
  }

  // Checkpoints every ~220 ft from past the gate round to the finish line just
  // before the gate; the last one closes each lap.
  {
    std::vector<double> at;
    for (double s = L.gate_s + 150; s < L.lap - 80; s += 220) at.push_back(s);
    at.push_back(L.lap - 30);
    for (double s : at) {
      size_t i = L.wrap(long(s));
      const Point2& p = L.centre[i];
      const Point2& t = L.tangent[i];
      c.checkpoints.push_back({p.x, c.height_at(p.x, p.z), p.z, t.x, t.z, L.width[i] / 2 + 8});
    }
  }

  // Track cameras beside the course, alternating sides.
  {
    int side = 1;
    for (double s = L.gate_s + 250; s < L.lap; s += 420, side = -side) {
      size_t i = L.wrap(long(s));
      const Point2& p = L.centre[i];
      const Point2& t = L.tangent[i];
      double off = side * (L.width[i] / 2 + 40);
      double x = std::clamp(p.x - t.z * off, 20.0, world - 20);
      double z = std::clamp(p.z + t.x * off, 20.0, world - 20);
      c.cameras.push_back({x, z, 12.0});
    }
  }
  return c;
}

std::string describe(const Course& c) {
  char buf[512];
  float lo = c.heights.empty() ? 0 : *std::min_element(c.heights.begin(), c.heights.end());
  float hi = c.heights.empty() ? 0 : *std::max_element(c.heights.begin(), c.heights.end());
  std::snprintf(buf, sizeof buf,
                "field: %d x %d vertices, spacing %.2f ft, %.0f x %.0f ft, heights %.1f .. %.1f ft\n"
                "lap length: %.0f ft\nstarting gates: %zu\ncheckpoints: %zu\ncameras: %zu\n",
                c.verts, c.verts, c.spacing, c.world_size(), c.world_size(), double(lo), double(hi),
                c.lap_length, c.gates.size(), c.checkpoints.size(), c.cameras.size());
  std::string out = buf;
  static const char* names[] = {"tabletop", "double",    "rhythm section", "whoops",
                                "berm",     "flat turn", "start straight"};
  for (const Feature& f : c.features) {
    std::snprintf(buf, sizeof buf, "  %-15s %6.0f .. %6.0f ft\n", names[int(f.kind)], f.s0, f.s1);
    out += buf;
  }
  return out;
}

}  // namespace rv::datagen
