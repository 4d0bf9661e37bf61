#include "dressing.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace rv::datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFieldMargin = 25;  // nothing closer to the field's edge

// Object sizes the placement keeps clear of the track (feet from the position).
constexpr double kBaleRadius = 2.5;     // "@haybale.shp": 4 ft long, 2 ft deep and high
constexpr double kTentRadius = 8;       // 10 ft square
constexpr double kBannerRadius = 5.5;   // 10 ft long
constexpr double kBoardSize = 7;        // the gate and lap boards' pictures, feet
constexpr double kFlaggerRadius = 1.5;  // a marshal with a flag
constexpr double kBermLip = 8;          // a berm's surface carries on past its edge

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

// A deterministic generator with its own arithmetic: the same numbers on every
// platform and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t s_;
};

// The course at one lap distance: centre, unit tangent, left normal, half
// width, and which way it turns (+1 left, -1 right).
struct Spot {
  Point2 p, t, left;
  double half = 0;
  int turn = 1;
};

size_t wrap(const Course& c, long i) {
  const long n = long(c.centre.size());
  return size_t(((i % n) + n) % n);
}

Point2 tangent(const Course& c, long i) {
  const Point2& a = c.centre[wrap(c, i - 2)];
  const Point2& b = c.centre[wrap(c, i + 2)];
  const double dx = b.x - a.x, dz = b.z - a.z, len = std::hypot(dx, dz);
  return {dx / len, dz / len};
}

Spot spot_at(const Course& c, double s) {
  const long i = long(std::lround(s / kCentreStep));
  Spot sp;
  sp.p = c.centre[wrap(c, i)];
  sp.t = tangent(c, i);
  sp.left = {-sp.t.z, sp.t.x};
  sp.half = c.width[wrap(c, i)] / 2;
  const Point2 t0 = tangent(c, i - 6), t1 = tangent(c, i + 6);
  sp.turn = t0.x * t1.z - t0.z * t1.x > 0 ? 1 : -1;
  return sp;
}

bool in_field(const Course& c, double x, double z) {
  const double w = c.world_size();
  return x >= kFieldMargin && z >= kFieldMargin && x <= w - kFieldMargin && z <= w - kFieldMargin;
}

bool clear_of_track(const Course& c, double x, double z, double need) {
  for (size_t i = 0; i < c.centre.size(); ++i) {
    const double reach = c.width[i] / 2 + need;
    const double dx = c.centre[i].x - x, dz = c.centre[i].z - z;
    if (dx * dx + dz * dz < reach * reach) return false;
  }
  return true;
}

}  // namespace

double lap_distance_near(const Course& c, double x, double z) {
  size_t best = 0;
  double best_d = 1e300;
  for (size_t i = 0; i < c.centre.size(); ++i) {
    const double d = std::hypot(c.centre[i].x - x, c.centre[i].z - z);
    if (d < best_d) best_d = d, best = i;
  }
  return double(best) * kCentreStep;
}

bool beside(const Course& c, double s, int side, double need, Point2* out) {
  const Spot sp = spot_at(c, s);
  for (double off = sp.half + need; off < sp.half + need + 60; off += 0.5) {
    const Point2 p{sp.p.x + sp.left.x * side * off, sp.p.z + sp.left.z * side * off};
    if (!in_field(c, p.x, p.z)) return false;
    if (clear_of_track(c, p.x, p.z, need)) {
      *out = p;
      return true;
    }
  }
  return false;
}

namespace {

// The heading that turns a statue's backward axis, (-sin a, 0, cos a) when
// drawn, along the unit vector d.
double heading_facing(Point2 d) {
  return std::atan2(-d.x, d.z);
}
// The heading that lays a statue's right axis, (cos a, 0, sin a), along t.
double heading_along(Point2 t) {
  return std::atan2(t.z, t.x);
}
// A decal angle that lays the decal's own length (z axis, (sin a, cos a) on
// the ground) along d.
double decal_angle_along(Point2 d) {
  return std::atan2(d.x, d.z);
}

Point2 towards(Point2 from, Point2 to) {
  const double dx = to.x - from.x, dz = to.z - from.z, len = std::hypot(dx, dz);
  return len > 0 ? Point2{dx / len, dz / len} : Point2{0, 1};
}

bool is_turn(FeatureKind k) {
  return k == FeatureKind::kBerm || k == FeatureKind::kFlatTurn;
}
bool is_jump(FeatureKind k) {
  return k == FeatureKind::kTabletop || k == FeatureKind::kDouble;
}

// The two checkpoints nearest p (within 300 ft), the others -1.
std::array<int, 4> watched_checkpoints(const Course& c, Point2 p) {
  std::vector<std::pair<double, int>> by_distance;
  for (size_t i = 0; i < c.checkpoints.size(); ++i)
    by_distance.push_back({std::hypot(c.checkpoints[i].x - p.x, c.checkpoints[i].z - p.z), int(i)});
  std::sort(by_distance.begin(), by_distance.end());
  std::array<int, 4> out{-1, -1, -1, -1};
  for (size_t k = 0; k < 2 && k < by_distance.size(); ++k)
    if (by_distance[k].first < 300) out[k] = by_distance[k].second;
  return out;
}

void add_flagger(Dressing& d, const Course& c, double s, int side) {
  Point2 p;
  if (!beside(c, s, side, kFlaggerRadius + 6, &p)) return;
  const Spot sp = spot_at(c, s);
  const Point2 to_track = towards(p, sp.p);
  d.statues.push_back(
      {p.x, 0, p.z, heading_facing(to_track), "@flagger.jm", "@flagger.png", "null", kFlaggerRadius});
  PlacedFlagger f;
  // The flag at the marshal's hand, beside him along the track.
  f.flag = {p.x + sp.t.x * 1.2, 3.2, p.z + sp.t.z * 1.2, 2.5, 1.0, "@flags/flag_down.png"};
  f.waving = "@flags/flag_waving.png";
  f.checkpoints = watched_checkpoints(c, p);
  d.flaggers.push_back(f);
}

void add_banner(Dressing& d, const Course& c, double s, int side) {
  Point2 p;
  if (!beside(c, s, side, kBannerRadius + 3, &p)) return;
  d.statues.push_back({p.x, 0, p.z, heading_facing(towards(p, spot_at(c, s).p)), "@banner.jm", "@banner.png",
                       "null", kBannerRadius});
}

void add_spectators(Dressing& d, const Course& c, double s, int side) {
  const double size = 5.5, aspect = 2.5;
  Point2 p;
  if (!beside(c, s, side, 10 + aspect * size / 2, &p)) return;
  d.billboards.push_back({p.x, 0, p.z, size, aspect, "@spectators.png"});
}

// A number as the game reads it back.
double f(double v) {
  return double(float(v));
}

}  // namespace

double track_clearance(const Course& c, double x, double z) {
  double best = 1e300;
  for (size_t i = 0; i < c.centre.size(); ++i)
    best = std::min(best, std::hypot(c.centre[i].x - x, c.centre[i].z - z) - c.width[i] / 2);
  return best;
}

Dressing dress_course(const Course& c) {
  Dressing d;
  const double lap = c.lap_length;

  // ---- The start: gate board, flagger, banners, crowd, tents, markings ----
  const StartGate& g0 = c.gates.front();
  const StartGate& g1 = c.gates.back();
  const Point2 mid{(g0.x + g1.x) / 2, (g0.z + g1.z) / 2};
  const double s_gate = lap_distance_near(c, mid.x, mid.z);
  const Point2 forward{-std::sin(g0.heading), -std::cos(g0.heading)};
  {
    Point2 p;
    // The boards are 7 ft pictures (the board itself a little over half of
    // one), so that the riders at the far gates and a small window still read
    // them. The gate board stands between the first banner past the gates and
    // the flagger, where neither hides it.
    if (beside(c, s_gate + 35, 1, kBoardSize / 2 + 2, &p)) {
      // Held up beside the gates, it sinks out of sight once the gate drops.
      d.gate_board = {p.x, p.z, 3.0, kBoardSize, 1.0};
      d.gate_board_end_height = -(kBoardSize + 0.5);
      d.gate_board_travel = 1.0;
      for (int i = 0; i < 5; ++i) d.gate_board_textures[size_t(i)] = format("@boards/gate%d.png", i + 1);
    }
    const double finish_s = lap - 30;
    if (beside(c, finish_s, 1, 8, &p)) {
      d.lap_board = {p.x, p.z, 3.0, kBoardSize, 1.0};
      for (int i = 0; i < 4; ++i) d.lap_board_textures[size_t(i)] = format("@boards/lap%d.png", i + 1);
    }
    // The finish line across the track, chequered.
    const Spot f = spot_at(c, finish_s);
    d.decals.push_back({f.p.x, f.p.z, decal_angle_along(f.left), 2 * f.half, 2.0 / (2 * f.half),
                        "@markings/finish_line.png"});
  }
  add_flagger(d, c, s_gate + 45, 1);
  for (double s = s_gate - 20; s <= s_gate + 260; s += 45) {
    add_banner(d, c, s, 1);
    add_banner(d, c, s + 22, -1);
  }
  for (double s = s_gate + 60; s <= s_gate + 200; s += 28) add_spectators(d, c, s, -1);
  // The pits: a row of tents well back from the start straight, on whichever
  // side has the room.
  for (int side : {-1, 1}) {
    std::vector<PlacedStatue> tents;
    for (int k = 0; k < 5; ++k) {
      const Spot sp = spot_at(c, s_gate + 20 + 40 * k);
      const double off = sp.half + 70;
      const Point2 p{sp.p.x + sp.left.x * side * off, sp.p.z + sp.left.z * side * off};
      if (!in_field(c, p.x, p.z) || !clear_of_track(c, p.x, p.z, kTentRadius + 20)) break;
      tents.push_back(
          {p.x, 0, p.z, heading_facing(towards(p, sp.p)), "@tent.jm", "@tent.png", "null", kTentRadius});
    }
    if (tents.size() == 5) {
      d.statues.insert(d.statues.end(), tents.begin(), tents.end());
      break;
    }
  }
  // A painted line across the lanes just behind the gates, and lane lines
  // between them back to where the second row waits.
  {
    const Point2 row = towards({g0.x, g0.z}, {g1.x, g1.z});
    const double row_length = std::hypot(g1.x - g0.x, g1.z - g0.z) + 4;
    d.decals.push_back({mid.x - forward.x, mid.z - forward.z, decal_angle_along(row), row_length,
                        1.0 / row_length, "@markings/start_line.png"});
    for (size_t k = 0; k + 1 < c.gates.size(); ++k) {
      const double x = (c.gates[k].x + c.gates[k + 1].x) / 2 - forward.x * 6;
      const double z = (c.gates[k].z + c.gates[k + 1].z) / 2 - forward.z * 6;
      d.decals.push_back({x, z, decal_angle_along(forward), 10, 0.05, "@markings/start_line.png"});
    }
  }

  // ---- Along the lap ----
  int jump_side = 1;
  for (const Feature& f : c.features) {
    const double len = f.s1 - f.s0;
    if (is_turn(f.kind)) {
      // Hay bales end to end round the outside of the turn's middle part.
      const double need = kBaleRadius + (f.kind == FeatureKind::kBerm ? kBermLip : 2);
      for (double s = f.s0 + 0.2 * len; s <= f.s1 - 0.2 * len; s += 4.5) {
        const Spot sp = spot_at(c, s);
        Point2 p;
        if (!beside(c, s, -sp.turn, need, &p)) continue;
        d.statues.push_back(
            {p.x, 0, p.z, heading_along(sp.t), "@haybale.jm", "@haybale.png", "@haybale.shp", kBaleRadius});
      }
      // Tyre marks where the riders drive out of it.
      const Spot out = spot_at(c, f.s1 - 12);
      for (double lateral : {-6.0, 0.0, 6.0}) {
        const double x = out.p.x + out.left.x * lateral, z = out.p.z + out.left.z * lateral;
        d.decals.push_back(
            {x, z, decal_angle_along(out.t) + lateral * 0.01, 16, 0.35, "@markings/tyre_marks.png"});
      }
    } else if (is_jump(f.kind)) {
      // A marshal on the landing, a banner at the face, the crowd on both sides.
      add_flagger(d, c, f.s1 - 15, jump_side);
      jump_side = -jump_side;
      add_banner(d, c, f.s0 - 10, 1);
      add_banner(d, c, f.s0 - 10, -1);
      for (double s = f.s0 + 0.3 * len; s <= f.s1; s += 0.35 * len) {
        add_spectators(d, c, s, 1);
        add_spectators(d, c, s, -1);
      }
    } else if (f.kind == FeatureKind::kRhythm || f.kind == FeatureKind::kWhoops) {
      add_spectators(d, c, (f.s0 + f.s1) / 2, 1);
      add_banner(d, c, f.s0 - 10, -1);
    }
  }

  // ---- Trees over the fields, in loose groves, clear of everything ----
  const DressingStyle& style = c.dressing;
  Rng rng(style.seed);
  const double w = c.world_size();
  std::vector<Point2> trees;
  auto free_spot = [&](Point2 p) {
    if (!in_field(c, p.x, p.z) || !clear_of_track(c, p.x, p.z, style.tree_clearance)) return false;
    for (const Point2& t : trees)
      if (std::hypot(t.x - p.x, t.z - p.z) < style.tree_spacing) return false;
    for (const PlacedStatue& s : d.statues)
      if (std::hypot(s.x - p.x, s.z - p.z) < s.radius + 15) return false;
    for (const TrackCamera& cam : c.cameras)
      if (std::hypot(cam.x - p.x, cam.z - p.z) < 25) return false;
    return true;
  };
  for (int attempt = 0; attempt < 8000 && trees.size() < size_t(style.trees); ++attempt) {
    Point2 p;
    if (!trees.empty() && rng.uniform(0, 1) < 0.6) {
      // Next to a tree already standing: groves rather than an orchard.
      const Point2& near = trees[size_t(rng.next() % trees.size())];
      const double a = rng.uniform(0, 2 * kPi), r = rng.uniform(20, 34);
      p = {near.x + r * std::cos(a), near.z + r * std::sin(a)};
    } else {
      p = {rng.uniform(0, w), rng.uniform(0, w)};
    }
    if (!free_spot(p)) continue;
    trees.push_back(p);
    const bool broad = rng.next() % 2 == 0;
    d.billboards.push_back({p.x, 0, p.z, rng.uniform(22, 38),
                            broad ? rng.uniform(0.75, 0.95) : rng.uniform(0.5, 0.62),
                            broad ? "@tree.png" : "@tree2.png"});
  }
  return d;
}

std::string flaggers_text(const Dressing& d) {
  std::string t;
  const Board& g = d.gate_board;
  t += format("[ %f %f %f ] [ %f %f %f ] %f %f %f", g.x, g.height, g.z, g.x, d.gate_board_end_height, g.z,
              g.size, g.aspect, d.gate_board_travel);
  for (const std::string& name : d.gate_board_textures) t += " " + name;
  t += "\n";
  const Board& l = d.lap_board;
  t += format("[ %f %f %f ] %f %f", l.x, l.height, l.z, l.size, l.aspect);
  for (const std::string& name : d.lap_board_textures) t += " " + name;
  t += "\n";
  for (const PlacedFlagger& f : d.flaggers) {
    const PlacedBillboard& b = f.flag;
    t += format("[ %f %f %f ] %f %f %d %d %d %d %s %s\n", b.x, b.height, b.z, b.size, b.aspect,
                f.checkpoints[0], f.checkpoints[1], f.checkpoints[2], f.checkpoints[3], b.texture.c_str(),
                f.waving.c_str());
  }
  return t;
}

// Numbers are written as the game holds them (float), so that the editor's
// save of an untouched track gives back the same bytes.
std::string billboards_text(const Dressing& d) {
  std::string t;
  for (const PlacedBillboard& b : d.billboards)
    t += format("[%f %f %f] %f %f %s\n", f(b.x), f(b.height), f(b.z), f(b.size), f(b.aspect),
                b.texture.c_str());
  return t;
}

std::string statues_text(const Dressing& d) {
  std::string t;
  for (const PlacedStatue& s : d.statues)
    t += format("[%f %f %f] %f %s %s %s\n", f(s.x), f(s.height), f(s.z), f(s.heading), s.model.c_str(),
                s.texture.c_str(), s.shape.c_str());
  return t;
}

std::string decals_text(const Dressing& d) {
  std::string t;
  for (const PlacedDecal& x : d.decals)
    t += format("[%f %f] %f %f %f %s\n", f(x.x), f(x.z), f(x.angle), f(x.size), f(x.aspect),
                x.texture.c_str());
  return t;
}

}  // namespace rv::datagen
