// The robots' module state: options, personalities, the loaded store of lines,
// every slot's robot and recording state, and the shells that read the bikes
// and apply the controls.
#include "race/robot.h"

#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/contact.h"
#include "bike/engine.h"
#include "bike/ode_vec.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "files/files.h"
#include "files/stream.h"
#include "race/race.h"
#include "race/results.h"
#include "sys/log.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

constexpr Personality kPersonalities[] = {
    {"empty", 0, 0, 0, 0, 0},
    {"kesto", 0, 0, 1.0f, 0.2f, 0.4f},
    {"vorlan", 2, 1, 10.0f, 0.2f, 0.4f},
    {"pallu", 1, 0, 10.0f, 0.0f, 0.1f},
    {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

constexpr const char* kSkillFiles[3] = {"lines_novice", "lines_amateur", "lines_expert"};

// A point counts as reached within this distance in x and z (half of it while
// recovering). The line's points lie a quarter of a second apart, up to 25 ft
// at racing speed; the pursuit law does the precise following, so this only
// has to say that the robot is still with its line.
constexpr float kReach = 60;
constexpr float kReachRecovering = 30;
constexpr int kRecoveryPoints = 3;
// Without progress along its line for this long a robot recovers; for the
// longer time it is walked out of wherever it is stuck.
constexpr int kNoProgressTics = 3 * kTicsPerSecond;
constexpr int kPushTics = 5 * kTicsPerSecond;
constexpr int kPushLengthTics = 4 * kTicsPerSecond;
constexpr float kPushSpeed = 8;  // ft/s
// A caught bike is lifted until its frame stands this high above the ground
// (wheels clear of 2 ft of scenery), for at most kClimbTics, never above
// kMaxLiftHeight.
constexpr float kClimbHeight = 4.5f;
constexpr float kMaxLiftHeight = 6;
constexpr int kClimbTics = 3 * kTicsPerSecond;
// A walked-out bike this close to another rider is walked away from it too.
constexpr float kWalkApart = 5;  // ft
// Braking the speed law plans with, ft/s².
constexpr float kPlannedBraking = 18;
// How fast a robot heads for its first line from the gate.
constexpr float kOpeningSpeed = 45;

// A line a robot was given, for the reports.
struct DrivenLine {
  int segment = -1, slot = -1, id = 0;
  int start_real = -1;  // real checkpoint index where its first segment began
  bool failed = false;
};

// Which way a robot drives this tic, as its plan decided.
enum class RobotMove : uint8_t { none, gate, opening, stop, walk_out, recovery, follow };

struct RobotState {
  const Personality* personality = nullptr;
  bool autopilot = false;  // driven by the auto pilot this race (no recording)
  int launch_tic = 0;
  // The private copy of the line: its own points up to `join`, then the run-on
  // of the last line given, which the next line replaces.
  std::vector<LinePoint> line;
  int next = 0;  // the next point to reach
  int join = 0;
  float progress = 0;
  int line_segment = -1;  // segment of the last line given
  bool had_line = false;
  int last_advance_tic = 0;  // a point was last reached
  float best_progress = 0;   // the furthest along the line it has been
  int last_move_tic = 0;     // ... and when it got further
  int recovery = 0;
  int push_until = 0;   // walked out of a stuck place until this tic...
  float push_from = 0;  // ... or until two points past here
  Vec3 push_where;      // where the push last found it, and when
  int push_moved_tic = 0;
  int climb_until = 0;       // lifting a caught bike clear until this tic...
  bool climb_clear = false;  // ... and once clear, carrying it on
  int last_pick_try = -1000000;
  // The line whose first segment the robot is riding, and the one before it
  // waiting for the second segment's time.
  DrivenLine active, pending;
  std::deque<DrivenLine> queued;  // given, not yet begun
  bool finishing = false;
  float finish_from = 0, finish_to = 0;
  Vec3 opening_heading;
  bool opening_heading_set = false;
  int last_crash_count = 0;
  DriveMemory memory;
  GateHabit habit;
  StickyDab sticky;
  // This tic's plan, and what the robot sensed when it was made.
  RobotMove move = RobotMove::none;
  DriveSense sense;
};

struct RecordState {
  std::vector<LinePoint> buffer[2];
  bool spoiled[2] = {true, true};
  int last_real = -1;              // real index of the last real checkpoint crossed
  int crossing[3] = {-1, -1, -1};  // tics of the last three real crossings, by real index mod 3
};

// Real checkpoints of the lap lists: which lap positions divide the lines.
struct SegmentMap {
  int F = 0, N = 0, FR = 0, NR = 0;
  std::vector<int> first_real_seq, normal_real_seq;  // sequence indices of the real entries
  std::vector<int> real_in_list;  // per sequence index: its rank among the real ones, -1 if not real

  bool valid() const { return FR > 0 && NR > 0; }
  int segments() const { return FR + NR; }
  // The real index of lap position p, -1 when its entry does not divide.
  int real_index(int p) const {
    if (!valid() || p < 0) return -1;
    if (p < F) return real_in_list[size_t(p)];
    const int k = (p - F) / N, i = (p - F) % N;
    const int r = real_in_list[size_t(F + i)];
    return r < 0 ? -1 : FR + k * NR + r;
  }
  int segment_of_real(int j) const {
    if (j < FR) return j;
    return FR + (j - FR) % NR;
  }
  // The checkpoint where the first segment of segment s's lines ends.
  int end_checkpoint(const TimingGates& g, int s) const {
    int seq;
    if (s + 1 < FR)
      seq = first_real_seq[size_t(s + 1)];
    else if (s < FR)
      seq = normal_real_seq[0];
    else
      seq = normal_real_seq[size_t((s - FR + 1) % NR)];
    return g.sequence[size_t(seq)] % kNotLineDivider;
  }
};

struct Module {
  RobotOptions options;
  LineStore store;
  int skill = -1;
  std::string track_key;
  SegmentMap map;
  std::array<RobotState, kSlotCount> robots;
  std::array<RecordState, kSlotCount> records;
  // Riders' positions for the boxes, taken once a tic.
  int others_tic = -1;
  std::vector<Obstacle> others;
  std::vector<int> others_slot;
};

Module g;

SegmentMap make_map(const TimingGates& gates) {
  SegmentMap m;
  if (!gates.timing_on()) return m;
  m.F = gates.first_lap_length;
  m.N = gates.normal_lap_length;
  m.real_in_list.assign(size_t(m.F + m.N), -1);
  for (int i = 0; i < m.F + m.N; ++i) {
    if (gates.sequence[size_t(i)] >= kNotLineDivider) continue;
    if (i < m.F) {
      m.real_in_list[size_t(i)] = int(m.first_real_seq.size());
      m.first_real_seq.push_back(i);
    } else {
      m.real_in_list[size_t(i)] = int(m.normal_real_seq.size());
      m.normal_real_seq.push_back(i);
    }
  }
  m.FR = int(m.first_real_seq.size());
  m.NR = int(m.normal_real_seq.size());
  if (m.N <= 0) m.FR = m.NR = 0;
  return m;
}

bool has_bike(const Rider& r) {
  return r.bodies[kBodyFrame] != nullptr;
}

Vec3 world_vector(dBodyID b, float x, float y, float z) {
  dVector3 out;
  dBodyVectorToWorld(b, x, y, z, out);
  return to_f(out);
}

float horizontal(Vec3 a, Vec3 b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

Vec3 pos_of(const LinePoint& p) {
  return {p.x, p.y, p.z};
}

// The lowest first friction coefficient of the ground under the next points.
float grip_ahead(const std::vector<LinePoint>& line, float progress) {
  const Ground& ground = bike_ground();
  if (!ground.terrain) return 1;
  float grip = 10;
  const int from = int(progress) + 1;
  for (int i = from; i < from + 5 && i < int(line.size()); ++i)
    grip = std::min(grip,
                    ground_friction_at(ground, line[size_t(i)].x, line[size_t(i)].z).friction_points[0][0]);
  return grip < 10 ? grip : 1;
}

// The robot's hands are a player's: its control values become the rider's
// controls by the player's rules (the clutch lever, the shift command).
void apply(Rider& r, RobotState& st, const ControlValues& c) {
  apply_rider_controls(r, player_controls(r, c, ControlOptions{}, st.sticky));
}

RobotLine* line_of(const DrivenLine& d) {
  if (d.segment < 0 || d.segment >= g.store.segment_count() || d.slot < 0 || d.slot >= kLineSlots)
    return nullptr;
  RobotLine& l = g.store.segments[size_t(d.segment)][size_t(d.slot)];
  return !l.empty() && l.id == d.id ? &l : nullptr;
}

void fail(DrivenLine& d) {
  if (d.segment < 0 || d.failed) return;
  d.failed = true;
  if (RobotLine* l = line_of(d)) report_failure(*l);
}

// The slot's robot leaves whatever line it was on.
void interrupt(RobotState& st) {
  fail(st.active);
  st.active = DrivenLine();
  st.pending = DrivenLine();
  st.queued.clear();
}

std::string store_file(const std::string& key, int skill) {
  return "@" + key + "/" + kSkillFiles[std::clamp(skill, 0, 2)];
}

// ---- the race's view ----

const RiderTiming* leader_timing() {
  const std::vector<RunningEntry>& order = running_order();
  return order.empty() ? nullptr : slot_timing(order.front().slot);
}

bool finished(int slot) {
  RiderTiming* t = slot_timing(slot);
  if (!t) return false;
  return is_finished(timing_gates(), *t, leader_timing(), race_clock().finish_lap);
}

// The plan a robot goes by: its second one while it leads by more than its
// threshold.
int plan_for(int slot, const Personality& p) {
  const std::vector<RunningEntry>& order = running_order();
  if (p.plan == p.plan_leading || order.size() < 2 || order[0].slot != slot) return p.plan;
  const RiderTiming* me = slot_timing(slot);
  const RiderTiming* second = slot_timing(order[1].slot);
  if (!me || !second || second->position < 1) return p.plan;
  const int at = second->position - 1;
  const int a = crossing_tic(*second, at), b = crossing_tic(*me, at);
  if (a < 0 || b < 0) return p.plan;
  return (a - b) * kTic > p.lead_threshold ? p.plan_leading : p.plan;
}

void take_others() {
  const int tic = race_clock().tic;
  if (g.others_tic == tic) return;
  g.others_tic = tic;
  g.others.clear();
  g.others_slot.clear();
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = slot_rider(s);
    if (!r || !has_bike(*r) || r->presence <= 0.25f) continue;
    g.others.push_back({bike_frame_position(*r), bike_frame_velocity(*r)});
    g.others_slot.push_back(s);
  }
}

// The segment the robot is in by its timing: after its last real crossing.
int timing_segment(int slot) {
  const RiderTiming* t = slot_timing(slot);
  if (!t || !g.map.valid()) return 0;
  for (int p = t->position - 1; p >= 0; --p) {
    const int j = g.map.real_index(p);
    if (j >= 0) return g.map.segment_of_real(j);
  }
  return 0;
}

// Gives the robot line `slot` of segment seg.
void give_line(RobotState& st, int seg, const Choice& c, int tic) {
  RobotLine& l = g.store.segments[size_t(seg)][size_t(c.slot)];
  l.last_picked = tic;
  const int split = std::clamp(l.split, 1, l.count());
  if (st.line.empty()) {
    st.line = l.points;
    st.next = std::clamp(c.start, 0, l.count() - 1);
    st.progress = st.best_progress = float(st.next);
    st.last_move_tic = tic;
    st.join = split;
  } else {
    st.line.resize(size_t(st.join));
    st.line.insert(st.line.end(), l.points.begin(), l.points.end());
    st.next = std::min(st.next, st.join);
    st.join += split;
  }
  // Keep the copy short: what lies well behind is never looked at again.
  const int drop = std::min(int(st.progress), st.next) - 24;
  if (drop > 0) {
    st.line.erase(st.line.begin(), st.line.begin() + drop);
    st.next -= drop;
    st.join -= drop;
    st.progress -= float(drop);
    st.best_progress -= float(drop);
    st.finish_from -= float(drop);
    st.finish_to -= float(drop);
  }
  st.line_segment = seg;
  st.had_line = true;
  DrivenLine d;
  d.segment = seg;
  d.slot = c.slot;
  d.id = l.id;
  st.queued.push_back(d);
  while (st.queued.size() > 2) st.queued.pop_front();
  if (log_verbosity() >= 1)
    log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", c.slot, c.score, c.match, c.rest);
}

void choose_next(Rider& r, RobotState& st, const DriveSense& s, int tic) {
  if (!g.store.has_lines()) return;
  const bool has_line = !st.line.empty();
  int seg;
  ChoiceContext ctx;
  ctx.tic = tic;
  ctx.plan_type = plan_for(r.slot, *st.personality);
  ctx.position = s.position;
  if (has_line) {
    seg = g.store.next_segment(st.line_segment);
    if (g.store.line_count(seg) == 0) {
      // Nobody has left a line there: ride on along the run-on of the line
      // (it covers that segment) and look again before its end.
      if (st.join < int(st.line.size())) {
        st.join = int(st.line.size());
        st.line_segment = seg;
      }
      return;
    }
    for (int i = std::max(0, st.join - 3); i < st.join; ++i) ctx.tail.push_back(st.line[size_t(i)]);
  } else {
    // Without a line (at the start, or lost) every 16 tics at most: join one of
    // the segment the robot is in, or of the next that has lines.
    if (tic - st.last_pick_try < 16) return;
    st.last_pick_try = tic;
    seg = timing_segment(r.slot);
    for (int k = 0; k < 3 && g.store.line_count(seg) == 0; ++k) seg = g.store.next_segment(seg);
  }
  if (g.store.line_count(seg) == 0) return;
  const Choice c = choose_line(g.store, seg, ctx);
  if (c.slot < 0) return;
  // From the gate, wait until some line starts within reach.
  if (!has_line && !st.had_line && c.match <= 0) return;
  if (!has_line && st.active.segment >= 0 && !st.active.failed) fail(st.active);
  give_line(st, seg, c, tic);
  if (!has_line) st.last_advance_tic = tic;
}

// Reaching points: the next point is reached within kReach in x and z, unless
// the line runs the other way there (the far side of a hairpin).
void reach_points(RobotState& st, const DriveSense& s, int tic) {
  const float reach = st.recovery >= kRecoveryPoints ? kReachRecovering : kReach;
  Vec3 fwd{s.forward.x, 0, s.forward.z};
  for (int guard = 0; guard < 64 && st.next < int(st.line.size()); ++guard) {
    const LinePoint& p = st.line[size_t(st.next)];
    const float d = horizontal(pos_of(p), s.position);
    if (d > reach) break;
    if (d > 4) {
      Vec3 dir;
      if (st.next + 1 < int(st.line.size()))
        dir = pos_of(st.line[size_t(st.next) + 1]) - pos_of(p);
      else if (st.next > 0)
        dir = pos_of(p) - pos_of(st.line[size_t(st.next) - 1]);
      if (dir.x * fwd.x + dir.z * fwd.z < 0) break;
    }
    ++st.next;
    st.last_advance_tic = tic;
    if (st.recovery > 0) --st.recovery;
  }
  if (st.next >= int(st.line.size())) {
    st.line.clear();
    st.next = st.join = 0;
    st.progress = 0;
  }
}

// Whether a recovering robot still has to take it slowly: its point lies well
// off its heading, or a jump comes within the next points.
bool recovery_needed(const RobotState& st, const DriveSense& s) {
  if (st.line.empty()) return false;
  const Vec3 d = pos_of(st.line[size_t(st.next)]) - s.position;
  const float ahead = d.x * s.forward.x + d.z * s.forward.z;
  const float side = d.x * s.right.x + d.z * s.right.z;
  if (std::atan2(std::fabs(side), ahead) > std::atan(0.25f)) return true;
  for (int i = st.next; i + 1 < int(st.line.size()) && i < st.next + 8; ++i)
    if (st.line[size_t(i)].speed >= 0 && st.line[size_t(i) + 1].speed < 0) return true;
  return false;
}

void begin_recovery(RobotState& st, const DriveSense& s) {
  st.recovery = kRecoveryPoints;
  fail(st.active);
  // The nearest of the next few points along the line from where the robot
  // is: not a point further on that a turning line brings close (the far side
  // of a hairpin), which it could not get to.
  const int from = int(st.progress);
  const int near = nearest_point(st.line, from, from + 7, s.position);
  if (near >= 0) st.next = std::max(near, from + 1 < int(st.line.size()) ? from + 1 : near);
}

// Held at the gate: brakes on, clutch in, foot down, the throttle by the
// robot's own habit.
ControlValues gate_controls(const DriveSense& s, RobotState& st, int tic) {
  ControlValues c;
  c.front_brake = c.rear_brake = 1;
  c.clutch = 1;
  c.dab = 1;
  c.throttle = gate_throttle(st.habit, tic, s.rpm, s.upshift_rpm > 0 ? s.upshift_rpm : 9000.0f);
  st.memory.throttle = c.throttle;
  return c;
}

}  // namespace

// ---- options, personalities ----

void robots_set_options(const RobotOptions& options) {
  g.options = options;
}
const RobotOptions& robots_options() {
  return g.options;
}

const Personality* find_personality(const char* name) {
  if (!name) return nullptr;
  for (size_t i = 1; i < std::size(kPersonalities); ++i)
    if (std::strcmp(kPersonalities[i].name, name) == 0) return &kPersonalities[i];
  return nullptr;
}

void set_personality(Rider& r, const char* name) {
  if (r.slot < 0 || r.slot >= kSlotCount) return;
  const Personality* p = find_personality(name);
  if (!p) {
    log("auto pilot personality '%s' not found\n", name ? name : "");
    p = find_personality("kesto");
  }
  RobotState& st = g.robots[size_t(r.slot)];
  st = RobotState();
  st.personality = p;
  const uint32_t u = race_rng()();
  const double delay = p->delay_min + (p->delay_max - p->delay_min) * (u / 4294967296.0);
  st.launch_tic = race_clock().gate_drop_tic + int(delay * kTicsPerSecond);
  // Its habit at the gate comes from the same draw, so robots keep the race's
  // generator to themselves and no two wait alike.
  st.habit =
      gate_habit((uint64_t(u) + 1) * 0x9E3779B97F4A7C15ull ^ uint64_t(r.slot), race_clock().gate_drop_tic);
  st.last_advance_tic = st.last_move_tic = st.launch_tic;
}

const Personality* slot_personality(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.robots[size_t(slot)].personality : nullptr;
}

// ---- lines ----

const char* lines_file_name(int skill) {
  return kSkillFiles[std::clamp(skill, 0, 2)];
}

int load_lines(int skill) {
  skill = std::clamp(skill, 0, 2);
  const TimingGates& gates = timing_gates();
  g.map = make_map(gates);
  g.store = make_line_store(g.map.segments(), g.map.FR);
  g.skill = skill;
  g.track_key = current_track_key();
  if (!g.map.valid() || g.track_key.empty()) return 0;
  const std::string name = store_file(g.track_key, skill);
  std::optional<std::string> text = file_to_string(name.c_str());
  if (!text) return 0;
  const LinesFileReport rep = parse_lines(*text, g.store);
  if (!rep.matched) {
    log("Ignoring '%s': %s\n", name.c_str(), rep.problem.c_str());
    return 0;
  }
  if (!rep.problem.empty())
    log("'%s': %s; %d lines dropped\n", name.c_str(), rep.problem.c_str(), rep.lines_dropped);
  for (int s = 0; s < g.store.segment_count(); ++s) {
    const Checkpoint& cp = gates.checkpoints[size_t(g.map.end_checkpoint(gates, s))];
    for (RobotLine& l : g.store.segments[size_t(s)])
      if (!l.empty()) refine_split(l, cp.centre, cp.direction);
    if (log_verbosity() >= 1) log("%d: %d\n", s, g.store.line_count(s));
  }
  return rep.lines_read;
}

int save_lines() {
  if (g.skill < 0 || g.track_key.empty() || g.store.segment_count() == 0) return 0;
  for (int s = 0; s < kSlotCount; ++s)
    if (g.robots[size_t(s)].personality && slot_rider(s)) robot_rider_removed(s);
  if (!g.options.learn) return 0;
  const std::string name = store_file(g.track_key, g.skill);
  Stream* out = stream_open_replace(name.c_str());
  if (!out) {
    log("Can't write '%s'\n", name.c_str());
    return 0;
  }
  const std::string text = format_lines(g.store);
  stream_write(out, text.data(), text.size());
  if (!stream_close(out)) {
    log("Writing '%s' failed\n", name.c_str());
    return 0;
  }
  return 1;
}

void prune_lines() {
  prune_lines(g.store);
}

void compute_plans() {
  const PlanTimes t = compute_plans(g.store);
  if (log_verbosity() >= 1) {
    // 0 when no chain of tested lines goes round.
    auto seconds = [&](double tics) { return tics < kLineCostUntested ? tics * kTic : 0.0; };
    log("First lap: %f\n", seconds(t.first_lap));
    log("Normal lap: %f\n", seconds(t.normal_lap));
  }
}

LineStore& robot_line_store() {
  return g.store;
}
int robot_lines_skill() {
  return g.skill;
}

void robot_lines_shutdown() {
  save_lines();
  g.store = LineStore();
  g.skill = -1;
  g.track_key.clear();
}

// ---- the race's calls ----

void robot_markers_reset() {
  for (LineSegment& seg : g.store.segments)
    for (RobotLine& l : seg) l.last_picked = -1000000;
  for (RecordState& rec : g.records) rec = RecordState();
  g.others_tic = -1;
}

void robot_rider_removed(int slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  RobotState& st = g.robots[size_t(slot)];
  if (st.personality && !st.finishing) interrupt(st);
  st.personality = nullptr;
  st.line.clear();
  g.records[size_t(slot)] = RecordState();
}

void record_lines(Rider& r, int crossed) {
  if (r.slot < 0 || r.slot >= kSlotCount || !has_bike(r) || !g.map.valid()) return;
  RecordState& rec = g.records[size_t(r.slot)];
  RobotState& st = g.robots[size_t(r.slot)];
  const bool robot = slot_kind(r.slot) == kSlotRobot && st.autopilot;
  const int tic = race_clock().tic;
  if (!robot) {
    const int cur = rec.last_real < 0 ? -1 : rec.last_real & 1;
    if (bike_crashed(r) && cur >= 0) rec.spoiled[cur] = true;
    if (tic % kLinePointTics == 0 && cur >= 0 && !rec.spoiled[cur]) {
      LinePoint p;
      const Vec3 pos = bike_frame_position(r);
      p.x = pos.x, p.y = pos.y, p.z = pos.z;
      p.speed = length(bike_frame_velocity(r));
      if (!(r.front_contact.depth > 0) && !(r.rear_contact.depth > 0)) p.speed = -p.speed;
      p.angle = rider_heading(r);
      rec.buffer[cur].push_back(p);
    }
  }
  if (crossed < 0) return;
  const RiderTiming* t = slot_timing(r.slot);
  const int j = g.map.real_index(crossed);
  if (j < 0 || !t) return;
  const int when = crossing_tic(*t, crossed);
  if (log_verbosity() >= 2)
    log("auto pilot: slot %d crosses %d (real %d after %d) at %d, buffers %zu%s %zu%s\n", r.slot, crossed, j,
        rec.last_real, when, rec.buffer[0].size(), rec.spoiled[0] ? "x" : "", rec.buffer[1].size(),
        rec.spoiled[1] ? "x" : "");
  if (j != rec.last_real + 1) {
    // A real checkpoint skipped, or one ridden back to: nothing recorded so far
    // belongs to a clean pair of segments.
    rec.spoiled[0] = rec.spoiled[1] = true;
    rec.crossing[0] = rec.crossing[1] = rec.crossing[2] = -1;
    if (robot) interrupt(st);
  }
  rec.crossing[j % 3] = when;
  const int t0 = j >= 2 ? rec.crossing[(j - 2) % 3] : -1;
  const int t1 = j >= 1 ? rec.crossing[(j - 1) % 3] : -1;
  if (robot) {
    // The line whose second segment ends here has been driven to its end.
    if (st.pending.segment >= 0 && st.pending.start_real == j - 2 && !st.pending.failed && t0 >= 0 && t1 >= 0)
      if (RobotLine* l = line_of(st.pending)) report_test(*l, t1 - t0, when - t0);
    st.pending = DrivenLine();
    if (st.active.segment >= 0 && st.active.start_real == j - 1 && !st.active.failed) st.pending = st.active;
    st.active = DrivenLine();
    const int seg = g.map.segment_of_real(j);
    while (!st.queued.empty() && st.queued.front().segment != seg) st.queued.pop_front();
    if (!st.queued.empty()) {
      st.active = st.queued.front();
      st.active.start_real = j;
      st.queued.pop_front();
    }
  } else if (j >= 2 && t0 >= 0 && t1 >= 0) {
    const int a = (j - 2) & 1, b = (j - 1) & 1;
    const int seg = g.map.segment_of_real(j - 2);
    if (rec.buffer[a].empty() || rec.buffer[b].empty() || rec.spoiled[a] || rec.spoiled[b]) {
      if (log_verbosity() >= 1) log("auto pilot: %d canceled\n", seg);
    } else {
      RobotLine l;
      l.points = rec.buffer[a];
      l.points.insert(l.points.end(), rec.buffer[b].begin(), rec.buffer[b].end());
      l.split = int(rec.buffer[a].size());
      l.first_time = t1 - t0;
      l.time = when - t0;
      const Offer o = offer_line(g.store, seg, std::move(l));
      if (log_verbosity() >= 1 && !o.log.empty()) log("%s\n", o.log.c_str());
    }
  }
  rec.last_real = j;
  rec.buffer[j & 1].clear();
  rec.spoiled[j & 1] = false;
}

namespace {

// Stuck for good: walk the bike towards its point, half its weight lifted,
// bars straight, foot down.
void walk_out(Rider& r, RobotState& st, const DriveSense& s, int tic) {
  st.last_move_tic = tic;
  const Vec3 aim = pos_of(st.line[size_t(std::min(int(st.progress) + 2, int(st.line.size()) - 1))]);
  // A little throttle with the clutch in keeps the stand-still aid from
  // holding the bike against the push.
  ControlValues c;
  c.dab = 1;
  c.throttle = 0.3f;
  st.memory.throttle = 0.3f;
  apply(r, st, c);
  dBodyID frame = r.bodies[kBodyFrame];
  Vec3 d = normalized(Vec3{aim.x - s.position.x, 0, aim.z - s.position.z});
  // Walked out next to another rider (one landed on it, or both made for
  // the same place): walk apart as well, or the two stay together.
  float closest = kWalkApart;
  Vec3 away;
  for (size_t i = 0; i < g.others.size(); ++i) {
    if (g.others_slot[i] == r.slot) continue;
    const float apart = horizontal(s.position, g.others[i].position);
    if (apart >= closest || apart <= 0) continue;
    closest = apart;
    away =
        Vec3{s.position.x - g.others[i].position.x, 0, s.position.z - g.others[i].position.z} * (1 / apart);
  }
  if (closest < kWalkApart) d = normalized(d + away * 1.5f);
  if (horizontal(s.position, st.push_where) > 1) {
    st.push_where = s.position;
    st.push_moved_tic = tic;
  }
  const Ground& ground = bike_ground();
  const float height =
      ground.terrain ? s.position.y - terrain_height_at(*ground.terrain, s.position.x, s.position.z) : 0;
  // A bike that does not move for a second is caught on a ridge or against
  // scenery (a row of bales between it and its line): lift it clear first,
  // holding it where it is, since pushing on into the obstacle pins it there
  // by friction; then carry it over, never higher than a few feet.
  if (tic >= st.climb_until && tic - st.push_moved_tic > kTicsPerSecond && height < kClimbHeight) {
    st.climb_until = tic + kClimbTics;
    st.climb_clear = false;
    st.push_until = std::max(st.push_until, st.climb_until);
  }
  if (tic < st.climb_until) {
    if (height >= kClimbHeight) st.climb_clear = true;
    body_push_horizontal(frame, 1000, st.climb_clear ? d * kPushSpeed : Vec3{});
    dBodyAddForce(frame, 0, (height < kMaxLiftHeight ? (st.climb_clear ? 33 : 40) : 16) * r.total_mass, 0);
    return;
  }
  // Otherwise half its weight lifted.
  body_push_horizontal(frame, 1000, d * kPushSpeed);
  dBodyAddForce(frame, 0, 16 * r.total_mass, 0);
}

}  // namespace

// The half of a robot's tic that touches what robots share, in slot order:
// the store's lines (choosing one marks it picked, giving one up reports a
// failure, and the next robot's choice weighs both) and the picture of the
// riders. It decides which way the robot drives; robot_drive does the rest.
void robot_plan(Rider& r) {
  if (r.slot < 0 || r.slot >= kSlotCount || !has_bike(r)) return;
  RobotState& st = g.robots[size_t(r.slot)];
  const int tic = race_clock().tic;
  st.autopilot = true;
  if (!st.personality) set_personality(r, "kesto");
  st.move = RobotMove::none;
  st.sense = sense_rider(r);
  const DriveSense& s = st.sense;
  take_others();

  // Falling interrupts the line.
  if (r.crash_count != st.last_crash_count) {
    st.last_crash_count = r.crash_count;
    fail(st.active);
  }
  if (!st.line.empty()) reach_points(st, s, tic);
  const bool done = finished(r.slot);
  if (done && !st.finishing) {
    // Slow down along what is left of the line.
    st.finishing = true;
    st.finish_from = st.progress;
    st.finish_to = float(st.line.size());
  }
  if (tic >= st.launch_tic && !done && (st.line.empty() || st.join - st.next < 10))
    choose_next(r, st, s, tic);

  if (tic < st.launch_tic) {
    st.move = RobotMove::gate;
    return;
  }
  if (st.line.empty()) {
    // From the gate towards the first line, straight on; with nowhere to go,
    // stop.
    st.move = !st.had_line && g.store.has_lines() && !done ? RobotMove::opening : RobotMove::stop;
    return;
  }

  // Progress is how far along its line the robot gets, not how many points
  // it counts as reached (those are reached from far off).
  st.progress = line_progress(st.line, st.progress, s.position);
  if (st.progress > st.best_progress + 0.5f || tic < st.last_move_tic) {
    st.best_progress = st.progress;
    st.last_move_tic = tic;
  }
  if (tic - st.last_move_tic > kPushTics && !st.finishing && tic >= st.push_until) {
    st.push_until = tic + kPushLengthTics;
    st.push_from = st.progress;
    st.push_where = s.position;
    st.push_moved_tic = tic;
  }
  if (tic < st.push_until && st.progress < st.push_from + 2) {
    st.move = RobotMove::walk_out;
    return;
  }
  if (st.recovery == 0 && tic - st.last_move_tic > kNoProgressTics && !st.finishing) begin_recovery(st, s);
  st.move = st.recovery > 0 ? RobotMove::recovery : RobotMove::follow;
}

// The robot's own half: its controls (and the walk-out's pushes) from what
// robot_plan left. It reads the shared store, the course and the picture of
// the riders and writes only its own rider and state, so robots may drive on
// several threads at once.
void robot_drive(Rider& r) {
  if (r.slot < 0 || r.slot >= kSlotCount || !has_bike(r)) return;
  RobotState& st = g.robots[size_t(r.slot)];
  const int tic = race_clock().tic;
  const DriveSense& s = st.sense;
  const RobotMove move = st.move;
  st.move = RobotMove::none;
  switch (move) {
    case RobotMove::none:
      return;
    case RobotMove::gate:
      apply(r, st, gate_controls(s, st, tic));
      return;
    case RobotMove::opening: {
      if (!st.opening_heading_set) {
        st.opening_heading = {s.forward.x, 0, s.forward.z};
        st.opening_heading_set = true;
      }
      const Vec3 aim = s.position + st.opening_heading * 40.0f;
      apply(r, st, drive_controls(s, aim, kOpeningSpeed, 1, tic, st.memory));
      return;
    }
    case RobotMove::stop: {
      // Nowhere to go: stop and put a foot down.
      ControlValues c;
      c.front_brake = c.rear_brake = 1;
      c.dab = 1;
      st.memory.throttle = 0;
      apply(r, st, c);
      return;
    }
    case RobotMove::walk_out:
      walk_out(r, st, s, tic);
      return;
    case RobotMove::recovery:
      // The point to make for is never one the robot has already gone past.
      st.next = std::clamp(std::max(st.next, int(st.progress) + 1), 0, int(st.line.size()) - 1);
      if (st.recovery < kRecoveryPoints && recovery_needed(st, s)) st.recovery = std::max(st.recovery, 1);
      apply(r, st, recovery_controls(s, pos_of(st.line[size_t(st.next)]), tic, st.memory));
      return;
    case RobotMove::follow:
      break;
  }

  const float speed = length(s.velocity);
  const float grip = grip_ahead(st.line, st.progress);
  LineLook look = look_along(st.line, st.progress, speed, kPlannedBraking, lean_limit(grip, s.arcade));
  float target = look.speed;
  if (st.finishing) {
    const float span = std::max(1.0f, st.finish_to - st.finish_from);
    const float f = rider_clamp((st.progress - st.finish_from) / span, 0, 1);
    target *= 1 - 0.75f * f;
  }
  // Everyone but this robot within reach of the box (a position that is not
  // a number stays in, as the box's tests see it).
  thread_local std::vector<Obstacle> box;
  box.clear();
  const float reach = watch_box_reach(s);
  for (size_t i = 0; i < g.others.size(); ++i) {
    if (g.others_slot[i] == r.slot) continue;
    const float dx = g.others[i].position.x - s.position.x, dz = g.others[i].position.z - s.position.z;
    if (dx * dx + dz * dz > reach * reach) continue;
    box.push_back(g.others[i]);
  }
  const BoxResult b = watch_box(s, look.aim, target, box.data(), int(box.size()));
  DriveHints hints;
  hints.takeoff_distance = look.takeoff_distance;
  apply(r, st, drive_controls(s, b.aim, b.speed, grip, tic, st.memory, hints));
}

void drive_robot(Rider& r) {
  robot_plan(r);
  robot_drive(r);
}

void robot_wait(Rider& r) {
  if (r.slot < 0 || r.slot >= kSlotCount) return;
  RobotState& st = g.robots[size_t(r.slot)];
  const int tic = race_clock().tic;
  st.move = RobotMove::none;
  st.last_move_tic = st.push_moved_tic = tic;
  st.push_until = std::min(st.push_until, tic);
  st.climb_until = std::min(st.climb_until, tic);
}

// ---- following a line ----

float rider_heading(const Rider& r) {
  if (!has_bike(r)) return 0;
  const Vec3 f = world_vector(r.bodies[kBodyFrame], 0, 0, -1);
  return std::atan2(-f.x, -f.z);
}

DriveSense sense_rider(const Rider& r) {
  DriveSense s;
  if (!has_bike(r)) return s;
  dBodyID frame = r.bodies[kBodyFrame];
  s.position = bike_frame_position(r);
  s.velocity = bike_frame_velocity(r);
  s.forward = world_vector(frame, 0, 0, -1);
  s.right = world_vector(frame, 1, 0, 0);
  s.roll = bike_roll_angle(frame);
  dVector3 w;
  const dReal* av = dBodyGetAngularVel(frame);
  dBodyVectorFromWorld(frame, av[0], av[1], av[2], w);
  s.roll_rate = float(w[2]);
  s.rpm = engine_rpm(r);
  s.rear_slip = length(r.rear_contact.slip_velocity);
  s.gear = r.gear;
  s.front_touch = r.front_contact.depth > 0;
  s.rear_touch = r.rear_contact.depth > 0;
  s.crashed = bike_crashed(r);
  s.arcade = r.arcade != 0;
  s.auto_shift = (r.flags & setup_flag::kAutoShift) != 0;
  if (const BikeModel* row = bike_model_row(r.model)) {
    s.downshift_rpm = row->downshift_rpm;
    s.upshift_rpm = row->upshift_rpm;
  }
  return s;
}

RiderControls follow_line(const Rider& r, LineFollower& f, int tic) {
  if (!has_bike(r) || f.line.empty()) return RiderControls();
  const DriveSense s = sense_rider(r);
  f.progress = line_progress(f.line, f.progress, s.position);
  const float grip = grip_ahead(f.line, f.progress);
  const LineLook look =
      look_along(f.line, f.progress, length(s.velocity), kPlannedBraking, lean_limit(grip, s.arcade));
  DriveHints hints;
  hints.takeoff_distance = look.takeoff_distance;
  const ControlValues c = drive_controls(s, look.aim, look.speed, grip, tic, f.memory, hints);
  return player_controls(r, c, ControlOptions{}, f.sticky);
}

bool robot_realign_target(const Rider& r, Vec3* target) {
  if (r.slot < 0 || r.slot >= kSlotCount || !has_bike(r) || !g.map.valid()) return false;
  const RiderTiming* t = slot_timing(r.slot);
  if (!t || t->position < 1 || t->finished) return false;
  const Vec3 at = bike_frame_position(r);
  const RobotState& st = g.robots[size_t(r.slot)];
  const std::vector<LinePoint>* line = nullptr;
  int from = 0, to = 0;
  if (st.autopilot && !st.line.empty()) {
    line = &st.line;
    from = int(st.progress) - 8;
    to = int(st.progress) + 16;
  } else {
    // The line the plan names for the segment, else any line of it; its run-on
    // carries on into the next segment.
    const int seg = timing_segment(r.slot);
    if (seg < 0 || seg >= g.store.segment_count()) return false;
    int slot = g.store.plans[kPlanFast].empty() ? -1 : g.store.plans[kPlanFast][size_t(seg)];
    const LineSegment& lines = g.store.segments[size_t(seg)];
    for (int i = 0; i < kLineSlots && (slot < 0 || lines[size_t(slot)].empty()); ++i)
      if (!lines[size_t(i)].empty()) slot = i;
    if (slot < 0 || lines[size_t(slot)].empty()) return false;
    line = &lines[size_t(slot)].points;
    to = lines[size_t(slot)].split;
  }
  const int near = nearest_point(*line, from, to, at);
  if (near < 0) return false;
  *target = pos_of((*line)[size_t(std::min(near + 4, int(line->size()) - 1))]);
  return true;
}

std::string robot_describe(int slot) {
  if (slot < 0 || slot >= kSlotCount) return {};
  const RobotState& st = g.robots[size_t(slot)];
  char buf[256];
  const int at = std::clamp(int(st.progress), 0, std::max(0, int(st.line.size()) - 1));
  std::snprintf(buf, sizeof buf,
                "line %zu pts next %d join %d seg %d progress %.1f/%.1f recovery %d speed here %.1f%s",
                st.line.size(), st.next, st.join, st.line_segment, double(st.progress),
                double(st.best_progress), st.recovery,
                st.line.empty() ? 0.0 : double(st.line[size_t(at)].speed), st.finishing ? " finishing" : "");
  std::string out = buf;
  for (int i = at; i < at + 4 && i < int(st.line.size()); ++i) {
    std::snprintf(buf, sizeof buf, " [%.0f %.1f %.0f]", double(st.line[size_t(i)].x),
                  double(st.line[size_t(i)].y), double(st.line[size_t(i)].z));
    out += buf;
  }
  return out;
}

void robot_module_reset() {
  g.store = LineStore();
  g.skill = -1;
  g.track_key.clear();
  g.map = SegmentMap();
  for (RobotState& st : g.robots) st = RobotState();
  for (RecordState& rec : g.records) rec = RecordState();
  g.options = RobotOptions();
  g.others_tic = -1;
}

}  // namespace rv
