#include "course.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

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
  double (*ground)(double x, double z) = nullptr;
  uint8_t field_tile = kTileGrass;
  double sand_below = -1e9;
  std::vector<Point2> centre;
  std::vector<Point2> tangent;
  std::vector<double> width;      // track width per sample
  std::vector<double> profile;    // track surface height per sample (centre line)
  std::vector<double> bank;       // berm bank height per sample
  std::vector<double> bank_ramp;  // how far the berm has risen at the sample, 0..1
  std::vector<double> camber;     // how far an off-camber's outside edge lies below its inside
  // The outside of the turn a berm or an off-camber belongs to: +1 the turn
  // goes left (its outside on the right), -1 it goes right.
  std::vector<double> side;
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
    case FeatureKind::kStepUp: {
      // A kicker, a short gap, then a landing half as high again that carries
      // on as a plateau before it runs back down to the land.
      const double up = 16, gap_down = 6, gap = 8, land_up = 10, top = 1.5 * H, down = 60;
      if (u < up) return H * std::sin(0.5 * kPi * u / up);
      if (u < up + gap_down) return H * (1 - 0.6 * smoothstep((u - up) / gap_down));
      if (u < up + gap_down + gap) return 0.4 * H;
      const double land0 = up + gap_down + gap;
      if (u < land0 + land_up) return 0.4 * H + (top - 0.4 * H) * std::sin(0.5 * kPi * (u - land0) / land_up);
      if (u > len - down) return top * smoothstep((len - u) / down);
      return top;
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

Layout build_layout(const CoursePlan& plan, std::vector<Feature>* features) {
  std::vector<double> ws;
  Layout L;
  L.ground = plan.ground;
  L.field_tile = plan.field_tile;
  L.sand_below = plan.sand_below;
  L.centre = centre_line(plan.waypoints, &ws);
  L.lap = double(L.n()) * kCentreStep;
  const size_t n = L.n();
  auto s_at = [&](PlanPoint p) {
    const size_t w = size_t(p.waypoint) % ws.size();
    return ws[w] + p.t * ((w + 1 < ws.size() ? ws[w + 1] : L.lap) - ws[w]);
  };

  L.tangent.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Point2& a = L.centre[L.wrap(long(i) - 2)];
    const Point2& b = L.centre[L.wrap(long(i) + 2)];
    double tx = b.x - a.x, tz = b.z - a.z, len = std::hypot(tx, tz);
    L.tangent[i] = {tx / len, tz / len};
  }

  L.gate_s = 60;
  const double straight_end = s_at(plan.start_straight_end);
  features->clear();
  features->push_back({FeatureKind::kStartStraight, 0, straight_end, 0});
  for (const PlannedFeature& f : plan.features) {
    const double s0 = s_at(f.from);
    features->push_back({f.kind, s0, f.length > 0 ? s0 + f.length : s_at(f.to), f.size});
  }

  // Widths: a wide start straight that funnels into the first turn.
  L.width.assign(n, plan.width);
  L.surface.assign(n, plan.track_tile);
  for (size_t i = 0; i < n; ++i) {
    double s = double(i) * kCentreStep;
    double wide = 1.0 - smoothstep((s - (L.gate_s + 200)) / 180.0);
    if (s > L.lap - 40) wide = smoothstep((s - (L.lap - 40)) / 40.0);
    L.width[i] = plan.width + (plan.start_width - plan.width) * wide;
    if (s < L.gate_s + 200) L.surface[i] = plan.start_tile;
  }

  // Surface profile: the ground under the centre line, smoothed along the lap so
  // the track does not follow every wrinkle, then held level along the start.
  std::vector<double> raw(n);
  for (size_t i = 0; i < n; ++i) raw[i] = L.ground(L.centre[i].x, L.centre[i].z);
  std::vector<double> smooth = raw;
  for (int pass = 0; pass < 3; ++pass) {
    const long r = plan.smoothing;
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
  L.bank_ramp.assign(n, 0.0);
  L.camber.assign(n, 0.0);
  L.side.assign(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    double s = double(i) * kCentreStep;
    double hold = 1.0 - smoothstep((s - (L.gate_s + 260)) / 120.0);
    if (s > L.lap - 150) hold = smoothstep((s - (L.lap - 150)) / 100.0);
    L.profile[i] = smooth[i] + (start_level - smooth[i]) * hold;
  }
  for (const Feature& f : *features) {
    // A berm banks up, and an off-camber falls away, on the outside of its
    // turn as a whole. The line's own bend wavers where a turn runs out into a
    // straight or the next turn, and a bank that followed it there would swap
    // sides from one foot to the next, leaving a trench across the track.
    double side = 1;
    if (f.kind == FeatureKind::kBerm || f.kind == FeatureKind::kOffCamber) {
      // The left normal is (-t.z, t.x): a turn to the left swings the tangent
      // towards it.
      double turned = 0;
      for (double s = std::floor(f.s0); s < f.s1; s += kCentreStep) {
        const Point2& a = L.tangent[L.wrap(long(s))];
        const Point2& b = L.tangent[L.wrap(long(s) + 1)];
        turned += a.x * b.z - a.z * b.x;
      }
      side = turned > 0 ? 1.0 : -1.0;
    }
    for (double s = std::floor(f.s0); s <= f.s1; s += kCentreStep) {
      size_t i = L.wrap(long(s));
      double u = s - f.s0;
      if (f.kind == FeatureKind::kBerm) {
        double ramp = std::min(smoothstep(u / 25.0), smoothstep((f.s1 - s) / 25.0));
        if (f.size * ramp > L.bank[i]) {
          L.bank[i] = f.size * ramp;
          L.bank_ramp[i] = ramp;
          L.side[i] = side;
        }
      } else if (f.kind == FeatureKind::kOffCamber) {
        double ramp = std::min(smoothstep(u / 30.0), smoothstep((f.s1 - s) / 30.0));
        if (f.size * ramp > L.camber[i]) {
          L.camber[i] = f.size * ramp;
          L.side[i] = side;
        }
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
  NearestCentre(const std::vector<Point2>& centre, double world)
      : centre_(centre), cells_(int(world / kCell) + 1) {
    buckets_.resize(size_t(cells_) * size_t(cells_));
    for (size_t i = 0; i < centre.size(); i += 4) {
      int cx = std::clamp(int(centre[i].x / kCell), 0, cells_ - 1);
      int cz = std::clamp(int(centre[i].z / kCell), 0, cells_ - 1);
      buckets_[size_t(cz) * size_t(cells_) + size_t(cx)].push_back(uint32_t(i));
    }
  }
  // Returns the sample index, or -1 when none lies within kReach.
  long find(double x, double z) const { return find_apart(x, z, 0, -1); }
  // The nearest sample further than `apart` samples along the lap from sample
  // `from` (another stretch of the lap), or -1 when none lies within kReach.
  long find_apart(double x, double z, long from, long apart) const {
    const long n = long(centre_.size());
    int cx = int(x / kCell), cz = int(z / kCell);
    int reach = int(std::ceil(kReach / kCell));
    double best = kReach * kReach;
    long best_i = -1;
    for (int j = cz - reach; j <= cz + reach; ++j) {
      if (j < 0 || j >= cells_) continue;
      for (int i = cx - reach; i <= cx + reach; ++i) {
        if (i < 0 || i >= cells_) continue;
        for (uint32_t k : buckets_[size_t(j) * size_t(cells_) + size_t(i)]) {
          const long along = std::labs(long(k) - from) % n;
          if (std::min(along, n - along) <= apart) continue;
          double dx = centre_[k].x - x, dz = centre_[k].z - z, d2 = dx * dx + dz * dz;
          if (d2 < best) best = d2, best_i = long(k);
        }
      }
    }
    if (best_i < 0) return -1;
    double fine = best;
    long fine_i = best_i;
    for (long k = best_i - 4; k <= best_i + 4; ++k) {
      size_t w = wrap(k);
      double dx = centre_[w].x - x, dz = centre_[w].z - z, d2 = dx * dx + dz * dz;
      if (d2 < fine) fine = d2, fine_i = long(w);
    }
    return fine_i;
  }
  size_t wrap(long i) const {
    long m = long(centre_.size());
    return size_t(((i % m) + m) % m);
  }
  static constexpr double kReach = 80.0;

 private:
  static constexpr double kCell = 32.0;
  const std::vector<Point2>& centre_;
  int cells_;
  std::vector<std::vector<uint32_t>> buckets_;
};

struct Surface {
  double height;
  uint8_t tile;
};

// Samples of the lap further apart than this (feet, more than twice the reach
// of the nearest-sample search) belong to different stretches of the track.
constexpr long kOtherStretch = 200;

// The tile of open ground at height h.
uint8_t field_tile(const Layout& L, double h) {
  return h < L.sand_below ? uint8_t(kTileSand) : L.field_tile;
}

// The ground at (x, z) as the stretch of track round sample i shapes it, and
// how much it does: 1 on the track, falling to 0 where the ground is the
// land's own again.
struct Shaped {
  Surface surface;
  double influence;
};

Shaped shaped_by(const Layout& L, size_t i, double x, double z, double base) {
  const Point2& c = L.centre[i];
  const Point2& t = L.tangent[i];
  double d = (x - c.x) * -t.z + (z - c.z) * t.x;  // signed offset, + to the left
  double half = L.width[i] / 2;
  double track = L.profile[i];
  double bank = L.bank[i];
  double lip = 0;                     // how far past the edge the track surface carries on
  const double out = -d * L.side[i];  // offset towards the outside of the turn
  if (bank > 0) {
    double f = clamp01((out + half) / (2 * half + 8));
    track += bank * std::pow(f, 1.5);
    // The lip comes in over the berm's first feet: one that appeared whole
    // where the bank starts would move the track's edge, and the ground
    // beyond it, in a step.
    if (out > 0) lip = 8 * std::min(1.0, 4 * L.bank_ramp[i]);
  }
  if (const double camber = L.camber[i]; camber > 0) {
    // Tilted across: the outside edge lies camber feet below the inside one,
    // and the land beyond it carries on from the tilt.
    track -= camber * std::clamp(out / (2 * half), -0.5, 0.5 + 8 / (2 * half));
  }
  double edge = std::fabs(d) - half - lip;
  if (edge <= 0) return {{track, L.surface[i]}, 1};
  double blend = smoothstep(edge / 22.0);
  uint8_t tile = edge < 3 ? L.surface[i] : field_tile(L, track + (base - track) * blend);
  return {{track + (base - track) * blend, tile}, 1 - blend};
}

Surface surface_at(const Layout& L, const NearestCentre& nc, double x, double z) {
  double base = L.ground(x, z);
  long i = nc.find(x, z);
  if (i < 0) return {base, field_tile(L, base)};
  const Shaped near = shaped_by(L, size_t(i), x, z, base);
  // Where two stretches of the lap pass near each other the ground between
  // them belongs to the one that shapes it more, not simply to the nearer:
  // a wide stretch still blending into the land where a narrow one's ground
  // is the land's own would leave a step where the two meet.
  const long k = nc.find_apart(x, z, i, kOtherStretch);
  if (k < 0) return near.surface;
  const Shaped other = shaped_by(L, size_t(k), x, z, base);
  return other.influence > near.influence ? other.surface : near.surface;
}

// The lap distance between lo and hi where the track turns least, off every
// jump (s itself when none is, or the range is empty).
double straightest_near(const Layout& L, const std::vector<Feature>& features, double s, double lo,
                        double hi) {
  double best = s, best_turn = 1e9;
  for (double u = std::ceil(lo); u <= hi; u += kCentreStep) {
    bool airborne = false;
    for (const Feature& f : features)
      if ((f.kind == FeatureKind::kTabletop || f.kind == FeatureKind::kDouble ||
           f.kind == FeatureKind::kStepUp) &&
          u >= f.s0 - 10 && u <= f.s1 + 10)
        airborne = true;
    if (airborne) continue;
    const Point2& a = L.tangent[L.wrap(long(u) - 20)];
    const Point2& b = L.tangent[L.wrap(long(u) + 20)];
    const double turn = std::fabs(a.x * b.z - a.z * b.x) + std::fabs(u - s) * 1e-4;
    if (turn < best_turn) best_turn = turn, best = u;
  }
  return best;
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

Course make_course(const CoursePlan& plan) {
  Course c;
  c.look = plan.look;
  c.lines_laps = plan.lines_laps;
  c.key = plan.key;
  c.name = plan.name;
  c.dressing = plan.dressing;
  c.sand = plan.track_tile == kTileSand || plan.field_tile == kTileSand || plan.sand_below > -1e8;
  c.size_log2 = plan.size_log2;
  c.spacing = plan.spacing;
  c.verts = (1 << (c.size_log2 + 1)) + 1;
  Layout L = build_layout(plan, &c.features);
  c.centre = L.centre;
  c.width = L.width;
  c.lap_length = L.lap;
  const double world = c.world_size();
  NearestCentre nc(L.centre, world);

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
    const int count = plan.gates;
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
    for (double s = L.gate_s + 150; s < L.lap - 80; s += plan.checkpoint_spacing) at.push_back(s);
    at.push_back(L.lap - 30);
    for (size_t k = 0; k < at.size(); ++k) {
      // The finish line stays where the dressing paints it; the others stay
      // clear of the gate and of the finish.
      double s = at[k];
      if (k + 1 < at.size() && plan.checkpoint_shift > 0)
        s = straightest_near(L, c.features, s, std::max(s - plan.checkpoint_shift, L.gate_s + 100),
                             std::min(s + plan.checkpoint_shift, L.lap - 100));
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

namespace {

// Rolling farmland with one big hill that gives the track its name.
double rabbithill_ground(double x, double z) {
  double h = 4.0 * std::sin(x / 180.0 + 0.7) * std::cos(z / 230.0 + 1.3) +
             2.5 * std::sin((x + z) / 97.0 + 2.1) + 1.5 * std::cos((x - 2 * z) / 143.0 + 0.4);
  double dx = x - 1230.0, dz = z - 930.0;
  h += 38.0 * std::exp(-(dx * dx + dz * dz) / (2.0 * 150.0 * 150.0));
  return h + 20.0;
}

// A sandy valley floor running east and west, falling gently to the west,
// with dunes on it and grassy walls rising steeply on both sides.
double dunehollow_ground(double x, double z) {
  const double wall = std::max(0.0, (std::fabs(z - 790.0) - 470.0) / 260.0);
  double h = 12.0 + 0.012 * x + 55.0 * wall * wall;
  h += 2.5 * std::sin(x / 41.0 + 1.3) * std::cos(z / 57.0) + 1.5 * std::sin((x + 2 * z) / 73.0 + 0.6);
  const double dx = x - 760.0, dz = z - 640.0;
  h += 9.0 * std::exp(-(dx * dx + dz * dz) / (2.0 * 110.0 * 110.0));  // a dune in the middle
  return h;
}

// A hillside climbing some hundred feet from the south edge to the north,
// with spurs and hollows across it.
double ridgeback_ground(double x, double z) {
  double h = 20.0 + 110.0 * smoothstep((1400.0 - z) / 1200.0);
  h += 12.0 * std::sin(x / 210.0 + 0.5) * std::cos(z / 170.0) + 4.0 * std::sin((x - z) / 90.0 + 1.1);
  return h;
}

PlannedFeature span(FeatureKind kind, PlanPoint from, PlanPoint to, double size) {
  return {kind, from, to, 0, size};
}
PlannedFeature run(FeatureKind kind, PlanPoint from, double length, double size) {
  return {kind, from, {}, length, size};
}

}  // namespace

CoursePlan rabbithill_plan() {
  using K = FeatureKind;
  CoursePlan p;
  p.key = "rabbithill";
  p.name = "Rabbit Hill";
  p.ground = rabbithill_ground;
  p.waypoints = {{150, 1330},  {420, 1330},  {700, 1325}, {830, 1240}, {845, 1050}, {825, 850},  {700, 760},
                 {450, 760},   {300, 705},   {255, 560},  {360, 430},  {600, 400},  {900, 380},  {1100, 300},
                 {1290, 250},  {1385, 370},  {1300, 520}, {1100, 600}, {1040, 780}, {1200, 950}, {1380, 1100},
                 {1350, 1300}, {1150, 1430}, {700, 1470}, {260, 1470}, {110, 1430}, {95, 1360}};
  p.start_straight_end = {2, 0.0};
  p.features = {
      span(K::kBerm, {2, 0.35}, {3, 0.6}, 5.5),    run(K::kTabletop, {4, 0.15}, 110, 5.5),
      span(K::kBerm, {5, 0.45}, {6, 0.35}, 5.0),   run(K::kRhythm, {7, 0.05}, 168, 3.5),
      span(K::kFlatTurn, {8, 0.6}, {9, 0.6}, 0),   run(K::kWhoops, {11, 0.15}, 182, 2.0),
      span(K::kBerm, {13, 0.55}, {15, 0.5}, 6.0),  run(K::kDouble, {16, 0.2}, 95, 6.0),
      span(K::kFlatTurn, {17, 0.7}, {18, 0.4}, 0), span(K::kBerm, {20, 0.4}, {21, 0.5}, 5.0),
      run(K::kDouble, {22, 0.3}, 90, 5.0),         span(K::kBerm, {24, 0.5}, {26, 0.5}, 5.5),
  };
  return p;
}

CoursePlan dunehollow_plan() {
  using K = FeatureKind;
  CoursePlan p;
  p.key = "dunehollow";
  p.name = "Dune Hollow";
  p.ground = dunehollow_ground;
  p.waypoints = {{180, 1180},  {450, 1185},  {720, 1175}, {880, 1120}, {930, 980},  {860, 850},  {700, 800},
                 {480, 790},   {300, 720},   {270, 580},  {380, 470},  {620, 440},  {900, 450},  {1120, 400},
                 {1300, 330},  {1400, 450},  {1330, 600}, {1150, 640}, {1080, 800}, {1180, 950}, {1350, 1050},
                 {1380, 1220}, {1260, 1320}, {900, 1330}, {500, 1330}, {200, 1320}, {90, 1290},  {100, 1210}};
  p.start_straight_end = {2, 0.0};
  p.features = {
      span(K::kBerm, {2, 0.4}, {3, 0.6}, 6.0),   span(K::kBerm, {4, 0.3}, {5, 0.5}, 5.5),
      run(K::kWhoops, {6, 0.05}, 260, 2.0),      span(K::kBerm, {8, 0.5}, {9, 0.7}, 6.0),
      run(K::kStepUp, {10, 0.45}, 150, 6.0),     run(K::kTabletop, {12, 0.2}, 110, 5.0),
      span(K::kBerm, {14, 0.4}, {15, 0.7}, 6.5), run(K::kWhoops, {16, 0.1}, 150, 2.2),
      span(K::kBerm, {17, 0.3}, {17, 0.9}, 5.5), run(K::kRhythm, {18, 0.2}, 130, 3.0),
      span(K::kBerm, {20, 0.5}, {22, 0.2}, 6.0), run(K::kWhoops, {23, 0.1}, 280, 2.0),
      run(K::kDouble, {24, 0.25}, 90, 5.0),      span(K::kBerm, {25, 0.5}, {27, 0.5}, 5.5),
  };
  // Sand on the track and the valley floor; grass only up the walls.
  p.track_tile = kTileSand;
  p.field_tile = kTileGrass;
  p.sand_below = 27;
  p.checkpoint_shift = 70;
  p.lines_laps = 3;
  p.dressing.trees = 120;
  p.dressing.seed = 77031;
  // Late afternoon: a low golden sun from the west, a warm hazy sky, sandy hills.
  TrackLook& l = p.look;
  l.light = {{-0.7, 0.42, 0.25}, {1.0, 0.86, 0.66}, {0.46, 0.42, 0.4}};
  l.fog[0] = 0.86, l.fog[1] = 0.8, l.fog[2] = 0.7;
  l.fog_density = 0.0005;
  l.sky = "dunehollow";
  l.zenith[0] = 0.28, l.zenith[1] = 0.42, l.zenith[2] = 0.72;
  l.horizon[0] = 0.92, l.horizon[1] = 0.82, l.horizon[2] = 0.66;
  l.clouds = -0.12;
  l.cloud_tint[0] = 1.0, l.cloud_tint[1] = 0.9, l.cloud_tint[2] = 0.8;
  l.far_hills[0] = 0.70, l.far_hills[1] = 0.60, l.far_hills[2] = 0.50;
  l.near_hills[0] = 0.55, l.near_hills[1] = 0.45, l.near_hills[2] = 0.30;
  l.fields[0] = 0.55, l.fields[1] = 0.48, l.fields[2] = 0.32;
  return p;
}

CoursePlan ridgeback_plan() {
  using K = FeatureKind;
  CoursePlan p;
  p.key = "ridgeback";
  p.name = "Ridgeback";
  p.ground = ridgeback_ground;
  p.waypoints = {{200, 1330},  {470, 1335}, {740, 1325}, {900, 1250},  {940, 1100},  {870, 980},
                 {720, 930},   {560, 860},  {500, 720},  {510, 520},   {520, 320},   {560, 170},
                 {720, 120},   {900, 170},  {1000, 300}, {1180, 340},  {1350, 270},  {1410, 400},
                 {1300, 520},  {1200, 700}, {1120, 860}, {1230, 1000}, {1380, 1080}, {1400, 1250},
                 {1280, 1420}, {900, 1450}, {500, 1460}, {200, 1455},  {105, 1430},  {95, 1365}};
  p.start_straight_end = {2, 0.0};
  p.features = {
      span(K::kBerm, {2, 0.4}, {3, 0.6}, 5.5),
      span(K::kFlatTurn, {4, 0.4}, {5, 0.6}, 0),
      span(K::kBerm, {6, 0.6}, {7, 0.7}, 5.0),
      span(K::kBerm, {10, 0.7}, {12, 0.3}, 6.0),
      span(K::kOffCamber, {12, 0.6}, {14, 0.3}, 5.0),
      span(K::kBerm, {16, 0.5}, {17, 0.8}, 6.0),
      run(K::kDouble, {18, 0.2}, 95, 5.5),
      span(K::kFlatTurn, {20, 0.6}, {21, 0.5}, 0),
      span(K::kBerm, {22, 0.5}, {23, 0.6}, 5.5),
      run(K::kTabletop, {24, 0.6}, 110, 5.0),
      run(K::kRhythm, {25, 0.3}, 170, 3.5),
      span(K::kBerm, {27, 0.5}, {29, 0.6}, 5.5),
  };
  // Hard-pack all round; the land is followed more closely than on the flat.
  p.track_tile = kTileHardPack;
  p.smoothing = 40;
  p.checkpoint_shift = 70;
  p.lines_laps = 3;
  p.dressing.trees = 360;
  p.dressing.tree_clearance = 14;
  p.dressing.tree_spacing = 16;
  p.dressing.seed = 5150;
  // A cool, cloudy morning: high light from the north-east, grey-blue sky,
  // dark wooded hills.
  TrackLook& l = p.look;
  l.light = {{0.35, 0.75, -0.55}, {0.9, 0.93, 1.0}, {0.5, 0.53, 0.58}};
  l.fog[0] = 0.7, l.fog[1] = 0.74, l.fog[2] = 0.78;
  l.fog_density = 0.0007;
  l.sky = "ridgeback";
  l.zenith[0] = 0.40, l.zenith[1] = 0.50, l.zenith[2] = 0.66;
  l.horizon[0] = 0.78, l.horizon[1] = 0.80, l.horizon[2] = 0.83;
  l.clouds = 0.14;
  l.cloud_tint[0] = 0.86, l.cloud_tint[1] = 0.88, l.cloud_tint[2] = 0.92;
  l.far_hills[0] = 0.42, l.far_hills[1] = 0.50, l.far_hills[2] = 0.52;
  l.near_hills[0] = 0.18, l.near_hills[1] = 0.30, l.near_hills[2] = 0.20;
  l.fields[0] = 0.22, l.fields[1] = 0.34, l.fields[2] = 0.20;
  return p;
}

std::vector<CoursePlan> course_plans() {
  return {rabbithill_plan(), dunehollow_plan(), ridgeback_plan()};
}

Course make_rabbithill() {
  return make_course(rabbithill_plan());
}

bool make_course_by_key(const std::string& key, Course* out) {
  for (const CoursePlan& p : course_plans())
    if (p.key == key) {
      *out = make_course(p);
      return true;
    }
  return false;
}

const char* feature_name(FeatureKind k) {
  static const char* const names[] = {"tabletop",  "double",         "rhythm section", "whoops",    "berm",
                                      "flat turn", "start straight", "step-up",        "off-camber"};
  const int i = int(k);
  return i >= 0 && i < int(std::size(names)) ? names[i] : "";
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
  std::string out = c.name + " (" + c.key + ")\n" + buf;
  for (const Feature& f : c.features) {
    std::snprintf(buf, sizeof buf, "  %-15s %6.0f .. %6.0f ft\n", feature_name(f.kind), f.s0, f.s1);
    out += buf;
  }
  return out;
}

namespace {

// How steep and how sharply bent a jump is built, measured as the ground check
// measures the ground (differences between points a grid step apart), with
// room for the ground it stands on and for a track that crosses the grid at
// an angle.
struct JumpAllowance {
  double s0, s1, slope, bend;
};

JumpAllowance jump_allowance(const Feature& f, double step) {
  // The profile as the ground is built from it: the height of the line's
  // sample nearest the point, one a foot.
  auto h = [&](double u) {
    const double s = std::round((f.s0 + u) / kCentreStep) * kCentreStep;
    return s < std::floor(f.s0) || s > f.s1 ? 0.0 : feature_height(f, s - f.s0);
  };
  double slope = 0, bend = 0;
  for (double u = -step; u <= f.s1 - f.s0 + step; u += 0.125) {
    slope = std::max(slope, std::fabs(h(u + step) - h(u)) / step);
    bend = std::max(bend, (h(u - step) - 2 * h(u) + h(u + step)) / (step * step));
  }
  return {f.s0, f.s1, slope + 0.25, bend * 1.25 + 0.15};
}

}  // namespace

std::vector<GroundFault> ground_faults(const Course& c) {
  const int R = c.verts;
  if (R < 3 || c.heights.size() != size_t(R) * size_t(R) || c.centre.empty()) return {};
  std::vector<JumpAllowance> jumps;
  for (const Feature& f : c.features)
    if (f.kind == FeatureKind::kTabletop || f.kind == FeatureKind::kDouble || f.kind == FeatureKind::kStepUp)
      jumps.push_back(jump_allowance(f, c.spacing));
  const NearestCentre nc(c.centre, c.world_size());
  // What the plan allows at a vertex: off the track the banks where it is cut
  // into the land or built up on it; on a jump the jump's own (a few feet
  // either end, out to where its sides meet the ground).
  auto allowed = [&](int col, int row, long* sample) {
    double slope = kMaxOpenGroundSlope, bend = kMaxGroundBend;
    const double x = col * c.spacing, z = row * c.spacing;
    *sample = nc.find(x, z);
    if (*sample < 0) return std::make_pair(slope, bend);
    const Point2& p = c.centre[size_t(*sample)];
    const double s = double(*sample) * kCentreStep;
    const double half = (c.width.empty() ? 26.0 : c.width[size_t(*sample)]) / 2;
    const double off = std::hypot(p.x - x, p.z - z);
    // The track (in a berm with its lip), with a little room for riders running wide.
    double edge = half + 3;
    for (const Feature& f : c.features)
      if (f.kind == FeatureKind::kBerm && s >= f.s0 && s <= f.s1) edge = half + 11;
    if (off <= edge) slope = kMaxGroundSlope;
    if (off > half + 30) return std::make_pair(slope, bend);
    for (const JumpAllowance& j : jumps)
      if (s >= j.s0 - 3 && s <= j.s1 + 3) slope = std::max(slope, j.slope), bend = std::max(bend, j.bend);
    return std::make_pair(slope, bend);
  };
  std::vector<GroundFault> found;
  constexpr int kDirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  for (int row = 1; row < R - 1; ++row)
    for (int col = 1; col < R - 1; ++col) {
      const double h = c.height(col, row);
      double slope = 0, bend = 0;
      for (const auto& d : kDirs) {
        const double run = std::hypot(d[0], d[1]) * c.spacing;
        const double a = c.height(col - d[0], row - d[1]), b = c.height(col + d[0], row + d[1]);
        slope = std::max(slope, std::max(std::fabs(b - h), std::fabs(h - a)) / run);
        bend = std::max(bend, (a - 2 * h + b) / (run * run));
      }
      if (slope <= kMaxGroundSlope && bend <= kMaxGroundBend) continue;  // the least any place allows
      long sample;
      const auto [max_slope, max_bend] = allowed(col, row, &sample);
      GroundFault f;
      f.x = col * c.spacing;
      f.z = row * c.spacing;
      f.lap_s = sample < 0 ? -1.0 : double(sample) * kCentreStep;
      if (slope > max_slope) {
        f.kind = GroundFault::kWall, f.value = slope, f.limit = max_slope;
        found.push_back(f);
      }
      if (bend > max_bend) {
        f.kind = GroundFault::kPit, f.value = bend, f.limit = max_bend;
        found.push_back(f);
      }
    }
  std::stable_sort(found.begin(), found.end(), [](const GroundFault& a, const GroundFault& b) {
    return a.value / a.limit > b.value / b.limit;
  });
  std::vector<GroundFault> out;
  for (const GroundFault& f : found) {
    bool near = false;
    for (const GroundFault& o : out)
      near = near || (o.kind == f.kind && std::hypot(o.x - f.x, o.z - f.z) < 12);
    if (!near) out.push_back(f);
  }
  return out;
}

std::string describe(const GroundFault& f) {
  char buf[256];
  if (f.kind == GroundFault::kWall)
    std::snprintf(buf, sizeof buf, "a wall of %.0f degrees (the plan allows %.0f)",
                  std::atan(f.value) * 180 / kPi, std::atan(f.limit) * 180 / kPi);
  else
    std::snprintf(buf, sizeof buf, "a pit bending up by %.2f per foot (the plan allows %.2f)", f.value,
                  f.limit);
  std::string out = buf;
  if (f.lap_s >= 0)
    std::snprintf(buf, sizeof buf, " at %.0f, %.0f, %.0f ft along the lap", f.x, f.z, f.lap_s);
  else
    std::snprintf(buf, sizeof buf, " at %.0f, %.0f, away from the course", f.x, f.z);
  return out + buf;
}

}  // namespace rv::datagen
