#pragma once
// The robot riders' racing lines of one track and skill: the line store, its
// "ct03" text file, pruning, the worst-line rule, line costs and the three
// precomputed plans, the offer of a newly recorded line, the reports of robots
// that drove a line, and the choice of a robot's next line.
//
// The store is divided into segments, one from every real checkpoint of the
// lap cycle to the next (first lap, then the normal lap, whose last segment
// leads back to its first). A line is recorded over two consecutive segments
// and stored under the first: a robot drives its first segment and runs on
// into the next segment's line where the two meet, at the checkpoint between;
// the second segment keeps the approach, so a robot can match the next line's
// start to the line it is on.
//
// Everything here is plain data and plain functions; robot.cpp keeps the
// program's store and feeds it from the race.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "common/tic.h"
#include "race/robot_drive.h"

namespace rv {

constexpr int kLineSlots = 45;
// More lines than this in a segment are pruned at the reset, two at a time.
constexpr int kLinesKeptByPruning = 43;
constexpr int kNoBestTime = 1000000;
constexpr int kLineTimeCap = 100000000;
constexpr int kLineCountCap = 65535;
// Points are recorded every 32 tics.
constexpr int kLinePointTics = 32;
// Five seconds in tics: the failure weight of values and costs.
constexpr int kFiveSecondTics = 5 * kTicsPerSecond;

struct RobotLine {
  std::vector<LinePoint> points;  // empty = an empty slot
  int split = 0;                  // points of the first segment (the rest run on into the next)
  int first_time = 0;             // tics of the recording over the first segment
  int time = 0;                   // tics over both segments
  int tests = 0;
  int best_first = kNoBestTime, best_time = kNoBestTime;
  int64_t sum_first = 0, sum_time = 0;
  int failures = 0;
  int last_picked = 0;
  int id = 0;

  int count() const { return static_cast<int>(points.size()); }
  bool empty() const { return points.empty(); }
};

using LineSegment = std::array<RobotLine, kLineSlots>;

// The plan types of the personalities.
enum PlanType : int { kPlanSafe = 0, kPlanCareful = 1, kPlanFast = 2, kPlanExplore = 3, kPlanTypes = 4 };

struct LineStore {
  std::vector<LineSegment> segments;
  int first_real = 0;  // segments of the first lap; the rest are the normal lap's
  int next_id = 1;     // run-wide: the next line stored gets it
  // plans[type][segment]: the slot the plan names, -1 for none (types 0..2).
  std::array<std::vector<int>, 3> plans;
  // links[s][i][j]: line i of segment s connects to line j of the next
  // segment. Kept up to date by update_links for the segments marked stale.
  std::vector<std::array<std::bitset<kLineSlots>, kLineSlots>> links;
  std::vector<uint8_t> links_stale;

  int segment_count() const { return static_cast<int>(segments.size()); }
  int line_count(int segment) const;
  int total_lines() const;
  bool has_lines() const;  // total_lines() > 0, without counting them all
  // The segment after s: the next one, or the normal lap's first after the last.
  int next_segment(int s) const;
};

// A store of `segments` empty segments; first_real of them belong to the first lap.
LineStore make_line_store(int segments, int first_real);
// Marks the connections into and out of segment s stale (its lines changed).
void mark_segment_changed(LineStore& store, int s);
// Recomputes the stale connections.
void update_links(LineStore& store);

// ---- the lines file -------------------------------------------------------

struct LinesFileReport {
  bool matched = false;   // header "ct03" with this track's segment count
  int lines_read = 0;     // kept in the store
  int lines_dropped = 0;  // malformed, over-long or beyond 45 in a segment
  std::string problem;    // the first problem met, for the log
};
// Reads a lines file into store (which must be sized for the track; its lines
// are replaced). A mismatched header leaves it empty. Each line gets the next id.
LinesFileReport parse_lines(const std::string& text, LineStore& store);
// The file's bytes.
std::string format_lines(const LineStore& store);
// Keeps the counters of a line from a file in their ranges: tests and failures
// at most 65535 (halved together with the sums while above), times at most
// 100000000, nothing negative.
void normalise_line(RobotLine& line);
// The number of points of a line's first segment, from its times (points are
// evenly spaced in time).
int split_from_times(int count, int first_time, int time);
// Refines a line's split with the checkpoint between its two segments: the
// first point at most 2.5 ft short of the checkpoint's plane (points are the
// frame's, which trails the front wheel that the timing follows), looked for
// within two points of the estimate.
void refine_split(RobotLine& line, Vec3 centre, Vec3 direction);

// ---- judging lines --------------------------------------------------------

// The line's value for eviction: untested, its recorded time·5/4 (+5 s with
// failures); tested, its average time plus 5 s times its failure ratio.
double line_value(const RobotLine& line);
// The slot of the worst line of a segment, -1 when it is empty; its value
// (with the unique-start cut) in *value.
int worst_line(const LineSegment& seg, double* value = nullptr);
// Whether some pair of consecutive points of a crosses some pair of b (x, z).
bool lines_cross(const RobotLine& a, const RobotLine& b);
// Removes crossing lines and the worst lines, two at a time, until no more than
// 43 are left. Returns the number removed.
int prune_segment(LineSegment& seg);
int prune_lines(LineStore& store);

// Whether line b (of the next segment) starts where line a's first segment
// ends: on the circle through a's last three points carried on, from 2.5 ft
// before a's end to a quarter second of its speed and 2.5 ft beyond, within
// 2.5 ft of it and turning with it (its second point less than 2 ft further
// off), and no more than 15 ft/s slower than a ends.
bool lines_connect(const RobotLine& a, const RobotLine& b);

// A line's cost in tics for a plan type; kLineCostUntested when it has too few tests.
constexpr int kLineCostUntested = 1000000;
double line_cost(const RobotLine& line, int plan_type);
constexpr double kNoChain = 1e18;

// The three plans: the cheapest chains of connected lines through the first lap
// and round the normal lap. Returns the laps' best times in tics (first lap,
// normal lap) for plan 0; kNoChain when there is no chain. Updates the links.
struct PlanTimes {
  double first_lap = kNoChain, normal_lap = kNoChain;
};
PlanTimes compute_plans(LineStore& store);

// For every line of segment seg, the cheapest chain over `depth` segments that
// starts with it; kNoChain for empty slots. Going on to a line that does not
// connect costs ten seconds, so that stores whose recordings never met still
// rank their lines. The links must be up to date.
std::array<double, kLineSlots> chain_costs(const LineStore& store, int seg, int plan_type, int depth);

// ---- offering and reporting -----------------------------------------------

enum class OfferResult { kStored, kEvicted, kDuplicate, kTooSlow, kCanceled };
struct Offer {
  OfferResult result = OfferResult::kCanceled;
  int slot = -1;
  std::string log;  // the log line (without the newline) for verbosity 1
};
// A newly recorded line for segment seg: duplicates (same count, every point
// within 1/16 ft and 1/16 ft/s) are rejected; otherwise it takes the first
// empty slot or replaces the worst line when that line's value is no better
// than time·5/4 of the candidate.
Offer offer_line(LineStore& store, int seg, RobotLine candidate);

// A robot drove the line to the end in first and total tics.
void report_test(RobotLine& line, int first, int total);
void report_failure(RobotLine& line);

// ---- choosing a robot's next line -----------------------------------------

struct ChoiceContext {
  int tic = 0;
  int plan_type = 0;
  Vec3 position;  // the robot's frame
  // The end of the robot's present line (its last three points up to the
  // join); fewer than three when it has none.
  std::vector<LinePoint> tail;
};
struct Choice {
  int slot = -1;
  int start = 0;  // the point to join at
  double score = 0, match = 0, rest = 0;
};
// The best line of segment seg for a robot: match + min(1, rest/3)·score.
// Updates the links.
Choice choose_line(LineStore& store, int seg, const ChoiceContext& c);
// The match of one line and the point to join it at. Without a present line
// the robot joins at the nearest point of the line's first segment (its first
// point when the robot is short of it) and the match falls from 10 at that
// point to 0 at 100 ft.
double line_match(const RobotLine& line, const ChoiceContext& c, int* start);

}  // namespace rv
