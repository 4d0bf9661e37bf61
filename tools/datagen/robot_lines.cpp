#include "robot_lines.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "bike/bike.h"
#include "bike/engine.h"
#include "bike/rider.h"
#include "bike/rider_model.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/robot.h"
#include "track/erosion.h"
#include "track/timing.h"

namespace rv::datagen {
namespace {

struct Frame {
  Point2 p, t;  // point and unit tangent
};

// The centre line at lap distance s (any value), with its tangent.
Frame centre_at(const Course& c, double s) {
  const auto& cl = c.centre;
  const double n = double(cl.size());
  double u = std::fmod(s / kCentreStep, n);
  if (u < 0) u += n;
  const size_t i = size_t(u);
  const double f = u - double(i);
  const Point2& a = cl[i % cl.size()];
  const Point2& b = cl[(i + 1) % cl.size()];
  const Point2& a2 = cl[(i + cl.size() - 3) % cl.size()];
  const Point2& b2 = cl[(i + 4) % cl.size()];
  const double tx = b2.x - a2.x, tz = b2.z - a2.z, len = std::hypot(tx, tz);
  return {{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f}, {tx / len, tz / len}};
}

double smooth01(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v * v * (3 - 2 * v);
}

// The scripted riders: per slot its line, held at the gate until its launch.
struct Scripted {
  std::vector<LineFollower> riders;
  std::vector<int> launch;
};

RiderControls hold_at_gate(const Rider& r) {
  RiderControls c;
  c.front_brake = c.rear_brake = 1;
  c.dab = 1;
  c.clutch = 0;
  c.throttle = r.engine_speed * kRadPerSecToRpm < 7000 ? 0.6f : 0;
  return c;
}

// The lines are recorded on the ground as generated, as a track maker rides a
// fresh track: ruts dug by the few recording riders over their laps would throw
// them off their lanes and leave the lines of the later laps short.
struct ErosionOff {
  int saved = configured_erosion_strength();
  ErosionOff() { set_configured_erosion_strength(0); }
  ~ErosionOff() { set_configured_erosion_strength(saved); }
  ErosionOff(const ErosionOff&) = delete;
  ErosionOff& operator=(const ErosionOff&) = delete;
};

int lap_positions(int laps) {
  const TimingGates& g = timing_gates();
  return g.first_lap_length + g.normal_lap_length * (laps - 1);
}

bool remove_lines(const std::string& dir, const std::string& key, int skill) {
  const std::string path = dir + key + "/" + lines_file_name(skill);
  return std::remove(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

double feature_speed(FeatureKind kind) {
  // Whoops kick a bike that hits them fast out of line, and a rhythm section
  // taken fast throws it into the turn after it.
  switch (kind) {
    case FeatureKind::kWhoops:
      return 58;
    case FeatureKind::kRhythm:
      return 48;
    case FeatureKind::kOffCamber:
      return 42;
    default:
      return 0;
  }
}

const std::vector<PaceLevel>& pace_levels() {
  static const std::vector<PaceLevel> levels = {
      {0, 0.74, 0.5},
      {1, 0.86, 0.55},
      {2, 0.97, 0.6},
  };
  return levels;
}

std::vector<LinePoint> lane_line(const Course& c, Vec3 start, double lane, const PaceLevel& pace,
                                 double length) {
  // Where the start lies along the course and across it.
  const auto& cl = c.centre;
  size_t best = 0;
  double best_d = 1e30;
  for (size_t i = 0; i < cl.size(); ++i) {
    const double d = std::hypot(cl[i].x - start.x, cl[i].z - start.z);
    if (d < best_d) best_d = d, best = i;
  }
  const double s0 = double(best) * kCentreStep;
  const Frame f0 = centre_at(c, s0);
  const double across0 = (start.x - f0.p.x) * -f0.t.z + (start.z - f0.p.z) * f0.t.x;

  // The path every foot.
  const size_t n = size_t(std::max(2.0, length));
  std::vector<Point2> path(n);
  for (size_t k = 0; k < n; ++k) {
    const Frame f = centre_at(c, s0 + double(k));
    const double off = across0 + (lane - across0) * smooth01(double(k) / 250.0);
    path[k] = {f.p.x - f.t.z * off, f.p.z + f.t.x * off};
  }
  // Speeds: what the lean allows on the path's own radius, capped, then no
  // faster than braking and accelerating allow between turns.
  std::vector<double> v(n);
  const double vmax = 92 * pace.pace;
  for (size_t k = 0; k < n; ++k) {
    const size_t a = k >= 12 ? k - 12 : 0, b = std::min(n - 1, k + 12);
    const Point2 p0 = path[a], p1 = path[k], p2 = path[b];
    const double cr = (p1.x - p0.x) * (p2.z - p1.z) - (p1.z - p0.z) * (p2.x - p1.x);
    const double l01 = std::hypot(p1.x - p0.x, p1.z - p0.z), l12 = std::hypot(p2.x - p1.x, p2.z - p1.z),
                 l02 = std::hypot(p2.x - p0.x, p2.z - p0.z);
    const double curvature = 2 * std::fabs(cr) / std::max(l01 * l12 * l02, 1e-9);
    v[k] = std::min(vmax, pace.pace * std::sqrt(32 * std::tan(pace.lean) / std::max(curvature, 1e-6)));
    // Some features have a speed of their own.
    const double lap_s = std::fmod(s0 + double(k), c.lap_length);
    for (const Feature& f : c.features) {
      if (lap_s < f.s0 - 10 || lap_s > f.s1) continue;
      const double cap = feature_speed(f.kind) * pace.pace;
      if (cap > 0) v[k] = std::min(v[k], cap);
    }
  }
  constexpr double kBraking = 16, kAccelerating = 14;
  for (size_t k = n - 1; k-- > 0;) v[k] = std::min(v[k], std::sqrt(v[k + 1] * v[k + 1] + 2 * kBraking));
  v[0] = std::min(v[0], 3.0);
  for (size_t k = 1; k < n; ++k) v[k] = std::min(v[k], std::sqrt(v[k - 1] * v[k - 1] + 2 * kAccelerating));

  // Points a quarter of a second apart.
  std::vector<LinePoint> out;
  for (double s = 0; s < double(n - 1);) {
    const size_t k = size_t(s);
    const double fr = s - double(k);
    const Point2 a = path[k], b = path[std::min(k + 1, n - 1)];
    LinePoint p;
    p.x = float(a.x + (b.x - a.x) * fr);
    p.z = float(a.z + (b.z - a.z) * fr);
    p.y = float(c.height_at(p.x, p.z));
    p.speed = float(v[k]);
    out.push_back(p);
    s += std::max(1.0, v[k] * 0.25);
  }
  return out;
}

int generate_robot_lines(const std::string& out_dir, const std::string& key, int skill,
                         std::vector<LinesRun>* runs) {
  const std::string dir = out_dir.empty() || out_dir.back() == '/' ? out_dir : out_dir + "/";
  Course course;
  if (!make_course_by_key(key, &course)) {
    std::fprintf(stderr, "rutvane-data: no generated track '%s'\n", key.c_str());
    return 1;
  }
  // The generated data only: nothing of a user's home folder.
  set_base_folders({dir});
  constexpr int kRecorders = 4;
  // Feet left of the centre line; neighbours at the gate ride apart.
  static constexpr double kLanes[] = {-7.0, 2.5, -2.5, 7.0};
  constexpr int kTesters = 6;
  constexpr int kStaggerTics = 320;  // 2.5 s between the scripted riders' launches
  constexpr int kLimitTics = 400 * kTicsPerSecond;
  const ErosionOff fresh_ground;
  int status = 0;
  for (const PaceLevel& pace : pace_levels()) {
    if (skill >= 0 && pace.skill != skill) continue;
    LinesRun run;
    run.skill = pace.skill;
    if (!remove_lines(dir, key, pace.skill)) {
      std::fprintf(stderr, "rutvane-data: cannot replace %s\n", lines_file_name(pace.skill));
      return 1;
    }
    RobotOptions options;
    options.learn = true;
    robots_set_options(options);

    // Scripted riders in lanes across the course, launched one after another so
    // that they ride alone. The course's laps (two, or more where the lines
    // seldom join) and the three checkpoints after them give every segment a
    // line, and the normal lap lines that join up round it.
    Scripted sc;
    sc.riders.resize(kRecorders);
    sc.launch.resize(kRecorders);
    auto controls = [&](int tic, int slot, const Rider& r) {
      if (slot >= kRecorders) return RiderControls();
      LineFollower& f = sc.riders[size_t(slot)];
      if (f.line.empty()) {
        const double lane = kLanes[size_t(slot) % std::size(kLanes)];
        f.line = lane_line(course, bike_frame_position(r), lane, pace,
                           (course.lines_laps + 0.4) * course.lap_length);
        sc.launch[size_t(slot)] = race_clock().gate_drop_tic + slot * kStaggerTics;
      }
      return tic < sc.launch[size_t(slot)] ? hold_at_gate(r) : follow_line(r, f, tic);
    };
    RaceDriverSetup setup;
    setup.track = key;
    setup.riders = kRecorders;
    setup.laps = 1000;
    setup.robot_skill = pace.skill;
    if (!race_driver_start(setup, controls)) {
      std::fprintf(stderr, "rutvane-data: no race on %s\n", key.c_str());
      return 1;
    }
    const int target = lap_positions(course.lines_laps) + 3;
    for (int t = 0; t < kLimitTics; ++t) {
      race_tic();
      bool all = true;
      for (int s = 0; s < kRecorders && all; ++s) all = slot_timing(s)->position >= target;
      if (all) break;
    }
    for (int s = 0; s < kRecorders; ++s) {
      run.scripted_crashes += slot_rider(s)->crash_count;
      const int lap = lap_time_tics(timing_gates(), *slot_timing(s), 2, race_clock().gate_drop_tic);
      if (lap > 0 && (run.best_lap == 0 || lap * kTic < run.best_lap)) run.best_lap = lap * kTic;
    }
    race_driver_stop();

    // Robots race the lines for a lap and report how they went.
    setup.riders = kTesters;
    setup.laps = 1;
    if (!race_driver_start(setup, nullptr)) return 1;
    run.lines = robot_line_store().total_lines();
    for (int t = 0; t < kLimitTics; ++t) {
      race_tic();
      bool all = true;
      for (int s = 0; s < kTesters && all; ++s) all = slot_timing(s)->finished;
      if (all) break;
    }
    for (int s = 0; s < kTesters; ++s) run.robot_finishers += slot_timing(s)->finished;
    race_driver_stop();
    if (run.lines == 0) {
      std::fprintf(stderr, "rutvane-data: no lines recorded for %s/%s\n", key.c_str(),
                   lines_file_name(pace.skill));
      status = 1;
    }
    if (runs) runs->push_back(run);
  }
  robot_module_reset();
  return status;
}

}  // namespace rv::datagen
