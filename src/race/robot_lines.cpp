#include "race/robot_lines.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace rv {
namespace {

constexpr double kCostMissingTests = kLineCostUntested;
constexpr double kExploreTooBad = 100000;
// What a line choice charges for going on to a line that does not connect.
constexpr double kUnlinkedPenalty = 10 * kTicsPerSecond;

// ---- reading text line by line ----

class TextLines {
 public:
  explicit TextLines(const std::string& text) : text_(text) {}
  // The next line without its end; false at the end of the text.
  bool next(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    *line = std::string_view(text_).substr(pos_, end - pos_);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    pos_ = end + 1;
    return true;
  }
  size_t remaining() const { return pos_ < text_.size() ? text_.size() - pos_ : 0; }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

// Whole-line integers: every field must be a number that fits an int.
bool read_ints(std::string_view line, int64_t* out, int n) {
  std::string buf(line);
  const char* p = buf.c_str();
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    out[i] = v;
    p = end;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return *p == 0;
}

bool sane(float v) {
  return std::isfinite(v) && std::fabs(v) <= 1e6f;
}

bool read_point(std::string_view line, LinePoint* p) {
  std::string buf(line);
  char tail = 0;
  const int got =
      std::sscanf(buf.c_str(), " [ %f %f %f ] %f %f %c", &p->x, &p->y, &p->z, &p->speed, &p->angle, &tail);
  return got == 5 && sane(p->x) && sane(p->y) && sane(p->z) && sane(p->speed) && sane(p->angle);
}

// The shortest text a point line can have: "[0 0 0] 0 0" and its newline.
constexpr size_t kMinPointBytes = 12;

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// ---- geometry in x and z ----

struct P2 {
  double x = 0, z = 0;
};
P2 p2(const LinePoint& p) {
  return {p.x, p.z};
}
double dist2(P2 a, P2 b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}
double cross2(P2 o, P2 a, P2 b) {
  return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

bool segments_intersect(P2 a, P2 b, P2 c, P2 d) {
  const double d1 = cross2(c, d, a), d2 = cross2(c, d, b);
  const double d3 = cross2(a, b, c), d4 = cross2(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The circle through three points; false when they are (nearly) in a line.
bool circle_through(P2 a, P2 b, P2 c, P2* centre, double* radius) {
  const double d = 2 * (a.x * (b.z - c.z) + b.x * (c.z - a.z) + c.x * (a.z - b.z));
  if (std::fabs(d) < 1e-6) return false;
  const double a2 = a.x * a.x + a.z * a.z, b2 = b.x * b.x + b.z * b.z, c2 = c.x * c.x + c.z * c.z;
  centre->x = (a2 * (b.z - c.z) + b2 * (c.z - a.z) + c2 * (a.z - b.z)) / d;
  centre->z = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
  *radius = dist2(*centre, c);
  return *radius < 1e5;
}

// Where q lies relative to the path through a, b, c carried on beyond c: the
// distance along it past c and the signed offset from it.
struct Along {
  double along = 0, offset = 0;
};
Along along_extension(P2 a, P2 b, P2 c, P2 q) {
  P2 centre;
  double r;
  if (circle_through(a, b, c, &centre, &r)) {
    // Turning sense from the three points.
    const double turn = cross2(a, b, c) > 0 ? 1 : -1;
    const double ac = std::atan2(c.z - centre.z, c.x - centre.x);
    const double aq = std::atan2(q.z - centre.z, q.x - centre.x);
    double d = (aq - ac) * turn;
    while (d > M_PI) d -= 2 * M_PI;
    while (d < -M_PI) d += 2 * M_PI;
    return {d * r, (r - dist2(centre, q)) * turn};
  }
  double dx = c.x - b.x, dz = c.z - b.z;
  const double len = std::hypot(dx, dz);
  if (len < 1e-9) return {dist2(c, q), 0};
  dx /= len, dz /= len;
  const double qx = q.x - c.x, qz = q.z - c.z;
  return {qx * dx + qz * dz, qx * dz - qz * dx};
}

int bit_length(int64_t v) {
  int b = 0;
  while (v > 0) ++b, v >>= 1;
  return b;
}

}  // namespace

// ---- the store ----

int LineStore::line_count(int segment) const {
  if (segment < 0 || segment >= segment_count()) return 0;
  int n = 0;
  for (const RobotLine& l : segments[size_t(segment)]) n += !l.empty();
  return n;
}

int LineStore::total_lines() const {
  int n = 0;
  for (int s = 0; s < segment_count(); ++s) n += line_count(s);
  return n;
}

bool LineStore::has_lines() const {
  for (const LineSegment& seg : segments)
    for (const RobotLine& l : seg)
      if (!l.empty()) return true;
  return false;
}

int LineStore::next_segment(int s) const {
  const int n = segment_count();
  if (n == 0) return 0;
  return s + 1 < n ? s + 1 : std::min(first_real, n - 1);
}

LineStore make_line_store(int segments, int first_real) {
  LineStore s;
  s.segments.resize(size_t(std::max(segments, 0)));
  s.first_real = std::clamp(first_real, 0, std::max(segments - 1, 0));
  for (auto& p : s.plans) p.assign(s.segments.size(), -1);
  s.links.resize(s.segments.size());
  s.links_stale.assign(s.segments.size(), 1);
  return s;
}

void mark_segment_changed(LineStore& store, int s) {
  const int n = store.segment_count();
  if (s < 0 || s >= n) return;
  if (store.links_stale.size() != size_t(n)) store.links_stale.assign(size_t(n), 1);
  store.links_stale[size_t(s)] = 1;
  for (int p = 0; p < n; ++p)
    if (store.next_segment(p) == s) store.links_stale[size_t(p)] = 1;
}

void update_links(LineStore& store) {
  const int n = store.segment_count();
  if (store.links.size() != size_t(n)) store.links.resize(size_t(n));
  if (store.links_stale.size() != size_t(n)) store.links_stale.assign(size_t(n), 1);
  for (int s = 0; s < n; ++s) {
    if (!store.links_stale[size_t(s)]) continue;
    const LineSegment& a = store.segments[size_t(s)];
    const LineSegment& b = store.segments[size_t(store.next_segment(s))];
    for (int i = 0; i < kLineSlots; ++i) {
      store.links[size_t(s)][size_t(i)].reset();
      if (a[size_t(i)].empty()) continue;
      for (int j = 0; j < kLineSlots; ++j)
        if (!b[size_t(j)].empty() && lines_connect(a[size_t(i)], b[size_t(j)]))
          store.links[size_t(s)][size_t(i)].set(size_t(j));
    }
    store.links_stale[size_t(s)] = 0;
  }
}

// ---- the file ----

void normalise_line(RobotLine& l) {
  // Sums belong with the tests: halve them together so that the averages stay.
  int64_t tests = std::max(0, l.tests), failures = std::max(0, l.failures);
  for (int round = 0; round < 16; ++round) {
    if (!(l.sum_time > kLineTimeCap || l.sum_first > kLineTimeCap || tests > kLineCountCap ||
          failures > kLineCountCap))
      break;
    const int64_t halved = tests / 2;
    if (tests > 0) {
      l.sum_first = l.sum_first * halved / tests;
      l.sum_time = l.sum_time * halved / tests;
    } else {
      l.sum_first /= 2, l.sum_time /= 2;
    }
    tests = halved;
    failures /= 2;
  }
  l.tests = int(clamp64(tests, 0, kLineCountCap));
  l.failures = int(clamp64(failures, 0, kLineCountCap));
  l.first_time = int(clamp64(l.first_time, 0, kLineTimeCap));
  l.time = int(clamp64(l.time, 0, kLineTimeCap));
  l.best_first = int(clamp64(l.best_first, 0, kNoBestTime));
  l.best_time = int(clamp64(l.best_time, 0, kNoBestTime));
  l.sum_first = clamp64(l.sum_first, 0, kLineTimeCap);
  l.sum_time = clamp64(l.sum_time, 0, kLineTimeCap);
  if (l.tests == 0) l.sum_first = l.sum_time = 0;
}

int split_from_times(int count, int first_time, int time) {
  if (count <= 1) return count;
  if (time <= 0) return count;
  const int64_t s = (int64_t(count) * std::clamp(first_time, 0, time) + time / 2) / time;
  return int(std::clamp<int64_t>(s, 1, count));
}

void refine_split(RobotLine& line, Vec3 centre, Vec3 direction) {
  const int n = line.count();
  if (n < 2) return;
  const double len = std::hypot(direction.x, direction.z);
  if (!(len > 1e-6)) return;
  const double dx = direction.x / len, dz = direction.z / len;
  auto ahead = [&](int i) {
    const LinePoint& p = line.points[size_t(i)];
    return (p.x - centre.x) * dx + (p.z - centre.z) * dz >= -2.5;
  };
  int best = -1;
  for (int i = std::max(1, line.split - 2); i <= std::min(n - 1, line.split + 2); ++i) {
    if (ahead(i) && !ahead(i - 1) && (best < 0 || std::abs(i - line.split) < std::abs(best - line.split)))
      best = i;
  }
  if (best >= 0) line.split = best;
}

LinesFileReport parse_lines(const std::string& text, LineStore& store) {
  LinesFileReport rep;
  for (LineSegment& seg : store.segments)
    for (RobotLine& l : seg) l = RobotLine();
  store.links_stale.assign(store.segments.size(), 1);
  TextLines in(text);
  std::string_view line;
  if (!in.next(&line)) {
    rep.problem = "empty file";
    return rep;
  }
  {
    std::string head(line);
    int segments = -1;
    char tail = 0;
    if (std::sscanf(head.c_str(), "ct03 %d %c", &segments, &tail) != 1) {
      rep.problem = "not a ct03 lines file";
      return rep;
    }
    if (segments != store.segment_count()) {
      rep.problem = "written for " + std::to_string(segments) + " segments, the track has " +
                    std::to_string(store.segment_count());
      return rep;
    }
  }
  rep.matched = true;
  auto fail = [&](const std::string& why) {
    if (rep.problem.empty()) rep.problem = why;
  };
  for (int s = 0; s < store.segment_count(); ++s) {
    int64_t n = 0;
    if (!in.next(&line) || !read_ints(line, &n, 1) || n < 0) {
      fail("segment " + std::to_string(s) + ": bad line count");
      return rep;
    }
    int kept = 0;
    for (int64_t k = 0; k < n; ++k) {
      int64_t v[9];
      if (!in.next(&line) || !read_ints(line, v, 9)) {
        fail("segment " + std::to_string(s) + ": bad line header");
        ++rep.lines_dropped;
        return rep;
      }
      const int64_t count = v[0];
      if (count < 0) {
        // No points follow a negative count: drop the line and read on.
        fail("segment " + std::to_string(s) + ": negative point count");
        ++rep.lines_dropped;
        continue;
      }
      if (uint64_t(count) > in.remaining() / kMinPointBytes + 1) {
        fail("segment " + std::to_string(s) + ": point count beyond the file");
        ++rep.lines_dropped;
        return rep;
      }
      RobotLine l;
      bool good = true;
      l.points.reserve(size_t(count));
      for (int64_t i = 0; i < count; ++i) {
        LinePoint p;
        if (!in.next(&line)) {
          fail("segment " + std::to_string(s) + ": the file ends inside a line");
          ++rep.lines_dropped;
          return rep;
        }
        if (good && read_point(line, &p))
          l.points.push_back(p);
        else
          good = false;
      }
      if (!good) {
        fail("segment " + std::to_string(s) + ": a point does not parse");
        ++rep.lines_dropped;
        continue;
      }
      if (count == 0) continue;  // an empty slot
      if (kept >= kLineSlots) {
        ++rep.lines_dropped;
        continue;
      }
      l.first_time = int(v[1]);
      l.time = int(v[2]);
      l.tests = int(v[3]);
      l.best_first = int(v[4]);
      l.best_time = int(v[5]);
      l.sum_first = v[6];
      l.sum_time = v[7];
      l.failures = int(v[8]);
      normalise_line(l);
      if (l.time <= 0) {
        // A line that took no time would look better than every real one.
        fail("segment " + std::to_string(s) + ": a line without a time");
        ++rep.lines_dropped;
        continue;
      }
      l.split = split_from_times(l.count(), l.first_time, l.time);
      l.id = store.next_id++;
      store.segments[size_t(s)][size_t(kept++)] = std::move(l);
      ++rep.lines_read;
    }
  }
  return rep;
}

std::string format_lines(const LineStore& store) {
  std::string out;
  char buf[256];
  std::snprintf(buf, sizeof buf, "ct03 %d\n", store.segment_count());
  out += buf;
  for (int s = 0; s < store.segment_count(); ++s) {
    std::snprintf(buf, sizeof buf, "%d\n", store.line_count(s));
    out += buf;
    for (const RobotLine& l : store.segments[size_t(s)]) {
      if (l.empty()) continue;
      std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d\n", l.count(), l.first_time, l.time, l.tests,
                    l.best_first, l.best_time, int(clamp64(l.sum_first, 0, INT32_MAX)),
                    int(clamp64(l.sum_time, 0, INT32_MAX)), l.failures);
      out += buf;
      for (const LinePoint& p : l.points) {
        std::snprintf(buf, sizeof buf, "[%f %f %f] %f %f\n", double(p.x), double(p.y), double(p.z),
                      double(p.speed), double(p.angle));
        out += buf;
      }
    }
  }
  return out;
}

// ---- judging ----

double line_value(const RobotLine& l) {
  if (l.tests <= 0) return l.time * 5.0 / 4.0 + (l.failures > 0 ? kFiveSecondTics : 0);
  return double(l.sum_time) / l.tests + double(kFiveSecondTics) * l.failures / (l.tests + l.failures);
}

int worst_line(const LineSegment& seg, double* value) {
  int reliable = 0;
  for (const RobotLine& l : seg)
    if (!l.empty() && l.failures < l.tests) ++reliable;
  const bool all = reliable > 22;
  int worst = -1;
  double worst_value = 0;
  for (int i = 0; i < kLineSlots; ++i) {
    const RobotLine& l = seg[size_t(i)];
    if (l.empty()) continue;
    if (!all && l.failures < l.tests) continue;
    double v = line_value(l);
    bool unique = true;
    for (int j = 0; j < kLineSlots && unique; ++j) {
      const RobotLine& o = seg[size_t(j)];
      if (j == i || o.empty()) continue;
      if (dist2(p2(l.points[0]), p2(o.points[0])) < 2) unique = false;
    }
    if (unique) v *= 0.75;
    if (worst < 0 || v > worst_value) worst = i, worst_value = v;
  }
  if (value) *value = worst_value;
  return worst;
}

bool lines_cross(const RobotLine& a, const RobotLine& b) {
  if (a.count() < 2 || b.count() < 2) return false;
  for (int i = 0; i + 1 < a.count(); ++i) {
    const P2 a0 = p2(a.points[size_t(i)]), a1 = p2(a.points[size_t(i) + 1]);
    for (int j = 0; j + 1 < b.count(); ++j)
      if (segments_intersect(a0, a1, p2(b.points[size_t(j)]), p2(b.points[size_t(j) + 1]))) return true;
  }
  return false;
}

int prune_segment(LineSegment& seg) {
  auto used = [&] {
    int n = 0;
    for (const RobotLine& l : seg) n += !l.empty();
    return n;
  };
  auto average = [](const RobotLine& l) {
    return l.tests > 0 ? double(l.sum_time) / l.tests : double(l.time);
  };
  int removed = 0;
  while (used() > kLinesKeptByPruning) {
    int most = -1, most_crossings = -1;
    for (int i = 0; i < kLineSlots; ++i) {
      const RobotLine& l = seg[size_t(i)];
      if (l.empty()) continue;
      int crossings = 0;
      for (int j = 0; j < kLineSlots; ++j)
        if (j != i && !seg[size_t(j)].empty() && lines_cross(l, seg[size_t(j)])) ++crossings;
      if (most < 0 || crossings > most_crossings ||
          (crossings == most_crossings && average(l) > average(seg[size_t(most)])))
        most = i, most_crossings = crossings;
    }
    seg[size_t(most)] = RobotLine();
    ++removed;
    const int worst = worst_line(seg);
    if (worst >= 0) {
      seg[size_t(worst)] = RobotLine();
      ++removed;
    }
  }
  return removed;
}

int prune_lines(LineStore& store) {
  int removed = 0;
  for (int s = 0; s < store.segment_count(); ++s) {
    const int r = prune_segment(store.segments[size_t(s)]);
    if (r > 0) mark_segment_changed(store, s);
    removed += r;
  }
  return removed;
}

bool lines_connect(const RobotLine& a, const RobotLine& b) {
  const int end = std::min(a.split, a.count());
  if (end < 1 || b.count() < 1) return false;
  const LinePoint& last = a.points[size_t(end - 1)];
  if (std::fabs(last.speed) > std::fabs(b.points[0].speed) + 15) return false;
  const P2 c = p2(last);
  const P2 bq = p2(last);
  P2 pa, pb;
  if (end >= 3) {
    pa = p2(a.points[size_t(end - 3)]);
    pb = p2(a.points[size_t(end - 2)]);
  } else if (end == 2) {
    pb = p2(a.points[0]);
    pa = {2 * pb.x - c.x, 2 * pb.z - c.z};
  } else {
    return dist2(c, p2(b.points[0])) <= 2.5;
  }
  (void)bq;
  const Along s0 = along_extension(pa, pb, c, p2(b.points[0]));
  const double reach = 0.25 * std::fabs(last.speed) + 2.5;
  if (s0.along < -2.5 || s0.along > reach || std::fabs(s0.offset) > 2.5) return false;
  if (b.count() >= 2) {
    const Along s1 = along_extension(pa, pb, c, p2(b.points[1]));
    if (std::fabs(s1.offset - s0.offset) >= 2) return false;
  }
  return true;
}

double line_cost(const RobotLine& l, int plan_type) {
  const double ratio = l.tests + l.failures > 0 ? double(l.failures) / (l.tests + l.failures) : 0;
  switch (plan_type) {
    case kPlanSafe:
      if (l.tests < 5) return kCostMissingTests;
      return double(l.sum_first) / l.tests + std::min(1.0, ratio) * kFiveSecondTics;
    case kPlanCareful:
      if (l.tests < 5) return kCostMissingTests;
      return double(l.sum_first) / l.tests + std::min(1.0, ratio * 8 / 7) * kFiveSecondTics;
    case kPlanFast:
      if (l.tests < 1) return kCostMissingTests;
      return double(l.sum_first) / l.tests + std::min(1.0, ratio * 4) * kFiveSecondTics;
    default: {
      if (l.tests + l.failures > 5 && 4 * int64_t(l.tests) < l.failures) return kExploreTooBad;
      const int b = bit_length(int64_t(l.tests) + 4 * int64_t(l.failures));
      return 1000.0 * (b >= 1 ? b + 4 : 0);
    }
  }
}

namespace {

// Costs of every slot of a segment for a plan (kNoChain for empty slots).
std::array<double, kLineSlots> costs_of(const LineSegment& seg, int plan_type) {
  std::array<double, kLineSlots> c;
  for (int i = 0; i < kLineSlots; ++i)
    c[size_t(i)] = seg[size_t(i)].empty() ? kNoChain : line_cost(seg[size_t(i)], plan_type);
  return c;
}

// The cheapest chain through consecutive segments `order` (each linking to
// the next); when `close` >= 0 the last must link to line `close` of the
// segment after it. Fills the chosen slots. Returns kNoChain when none exists.
double cheapest_chain(const LineStore& store, const std::vector<int>& order, int plan_type, int first_slot,
                      int close, std::vector<int>* chosen) {
  const size_t n = order.size();
  if (n == 0) return kNoChain;
  std::vector<std::array<double, kLineSlots>> best(n);
  std::vector<std::array<int, kLineSlots>> from(n);
  const auto c0 = costs_of(store.segments[size_t(order[0])], plan_type);
  for (int i = 0; i < kLineSlots; ++i)
    best[0][size_t(i)] = (first_slot < 0 || i == first_slot) ? c0[size_t(i)] : kNoChain;
  for (size_t k = 1; k < n; ++k) {
    const auto& links = store.links[size_t(order[k - 1])];
    const auto ck = costs_of(store.segments[size_t(order[k])], plan_type);
    for (int j = 0; j < kLineSlots; ++j) {
      best[k][size_t(j)] = kNoChain;
      from[k][size_t(j)] = -1;
      if (ck[size_t(j)] >= kNoChain) continue;
      for (int i = 0; i < kLineSlots; ++i) {
        const double b = best[k - 1][size_t(i)];
        if (b >= kNoChain || !links[size_t(i)].test(size_t(j))) continue;
        if (b + ck[size_t(j)] < best[k][size_t(j)]) {
          best[k][size_t(j)] = b + ck[size_t(j)];
          from[k][size_t(j)] = i;
        }
      }
    }
  }
  int end = -1;
  double total = kNoChain;
  const auto& last_links = store.links[size_t(order[n - 1])];
  for (int j = 0; j < kLineSlots; ++j) {
    if (best[n - 1][size_t(j)] >= total) continue;
    if (close >= 0 && !last_links[size_t(j)].test(size_t(close))) continue;
    total = best[n - 1][size_t(j)];
    end = j;
  }
  if (end < 0) return kNoChain;
  if (chosen) {
    chosen->assign(n, -1);
    int j = end;
    for (size_t k = n; k-- > 0;) {
      (*chosen)[k] = j;
      if (k > 0) j = from[k][size_t(j)];
    }
  }
  return total;
}

}  // namespace

PlanTimes compute_plans(LineStore& store) {
  PlanTimes times;
  update_links(store);
  const int S = store.segment_count();
  const int FR = store.first_real;
  for (int type = 0; type < 3; ++type) {
    std::vector<int>& plan = store.plans[size_t(type)];
    plan.assign(size_t(S), -1);
    if (S == 0) continue;
    // Round the normal lap: the cheapest closed chain over every start line.
    std::vector<int> normal;
    for (int s = FR; s < S; ++s) normal.push_back(s);
    double best_normal = kNoChain;
    std::vector<int> best_chain;
    for (int start = 0; start < kLineSlots && !normal.empty(); ++start) {
      if (store.segments[size_t(FR)][size_t(start)].empty()) continue;
      std::vector<int> chosen;
      const double c = cheapest_chain(store, normal, type, start, start, &chosen);
      if (c < best_normal) best_normal = c, best_chain = chosen;
    }
    for (size_t k = 0; k < best_chain.size(); ++k) plan[size_t(normal[k])] = best_chain[k];
    // The first lap, leading into the normal lap's plan.
    std::vector<int> first_lap;
    for (int s = 0; s < FR; ++s) first_lap.push_back(s);
    const int into = best_chain.empty() ? -1 : best_chain[0];
    std::vector<int> chosen;
    const double c = cheapest_chain(store, first_lap, type, -1, into, &chosen);
    if (c < kNoChain)
      for (size_t k = 0; k < chosen.size(); ++k) plan[size_t(first_lap[k])] = chosen[k];
    if (type == 0) {
      times.first_lap = c;
      times.normal_lap = best_normal;
    }
  }
  return times;
}

std::array<double, kLineSlots> chain_costs(const LineStore& store, int seg, int plan_type, int depth) {
  std::array<double, kLineSlots> out;
  out.fill(kNoChain);
  if (seg < 0 || seg >= store.segment_count() || depth < 1) return out;
  std::vector<int> order;
  for (int k = 0, s = seg; k < depth; ++k, s = store.next_segment(s)) order.push_back(s);
  // Backwards from the last segment: the cheapest way on from every line.
  std::array<double, kLineSlots> on = costs_of(store.segments[size_t(order.back())], plan_type);
  for (size_t k = order.size() - 1; k-- > 0;) {
    const auto ck = costs_of(store.segments[size_t(order[k])], plan_type);
    const auto& links = store.links[size_t(order[k])];
    std::array<double, kLineSlots> here;
    for (int i = 0; i < kLineSlots; ++i) {
      here[size_t(i)] = kNoChain;
      if (ck[size_t(i)] >= kNoChain) continue;
      // Lines whose recordings never met may still follow each other, at the
      // price of the robot finding its way from one to the other.
      double best = kNoChain;
      for (int j = 0; j < kLineSlots; ++j) {
        if (on[size_t(j)] >= kNoChain) continue;
        const double via = on[size_t(j)] + (links[size_t(i)].test(size_t(j)) ? 0 : kUnlinkedPenalty);
        best = std::min(best, via);
      }
      if (best < kNoChain) here[size_t(i)] = ck[size_t(i)] + best;
    }
    on = here;
  }
  return on;
}

// ---- offering and reporting ----

Offer offer_line(LineStore& store, int seg, RobotLine cand) {
  Offer o;
  if (seg < 0 || seg >= store.segment_count() || cand.empty()) return o;
  LineSegment& lines = store.segments[size_t(seg)];
  char buf[512];
  for (const RobotLine& l : lines) {
    if (l.count() != cand.count()) continue;
    bool same = true;
    for (int i = 0; i < l.count() && same; ++i) {
      const LinePoint& a = l.points[size_t(i)];
      const LinePoint& b = cand.points[size_t(i)];
      const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      same = dx * dx + dy * dy + dz * dz <= 1.0f / 256 && std::fabs(a.speed - b.speed) <= 1.0f / 16;
    }
    if (same) {
      o.result = OfferResult::kDuplicate;
      std::snprintf(buf, sizeof buf, "auto pilot: %d rejected (duplicate)", seg);
      o.log = buf;
      return o;
    }
  }
  mark_segment_changed(store, seg);
  cand.tests = cand.failures = 0;
  cand.sum_first = cand.sum_time = 0;
  cand.best_first = cand.best_time = kNoBestTime;
  cand.last_picked = 0;
  for (int i = 0; i < kLineSlots; ++i) {
    if (!lines[size_t(i)].empty()) continue;
    cand.id = store.next_id++;
    lines[size_t(i)] = std::move(cand);
    o.result = OfferResult::kStored;
    o.slot = i;
    return o;
  }
  double worst_value = 0;
  const int worst = worst_line(lines, &worst_value);
  if (worst >= 0 && worst_value >= cand.time * 5.0 / 4.0) {
    const RobotLine& old = lines[size_t(worst)];
    const double tests = old.tests > 0 ? old.tests : 1;
    std::snprintf(buf, sizeof buf,
                  "auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)", seg,
                  old.first_time * double(kTic), old.time * double(kTic), old.tests, old.failures,
                  double(old.sum_first) / tests * double(kTic), double(old.sum_time) / tests * double(kTic),
                  cand.first_time * double(kTic), cand.time * double(kTic));
    o.log = buf;
    cand.id = store.next_id++;
    lines[size_t(worst)] = std::move(cand);
    o.result = OfferResult::kEvicted;
    o.slot = worst;
    return o;
  }
  o.result = OfferResult::kTooSlow;
  std::snprintf(buf, sizeof buf, "auto pilot: %d rejected (too slow)", seg);
  o.log = buf;
  return o;
}

void report_test(RobotLine& l, int first, int total) {
  if (l.tests < kLineCountCap) ++l.tests;
  l.best_first = std::min(l.best_first, first);
  l.best_time = std::min(l.best_time, total);
  l.sum_first += first;
  l.sum_time += total;
  normalise_line(l);
}

void report_failure(RobotLine& l) {
  if (l.failures < kLineCountCap) ++l.failures;
}

// ---- choosing ----

double line_match(const RobotLine& l, const ChoiceContext& c, int* start) {
  *start = 0;
  if (l.empty()) return 0;
  if (c.tail.size() < 3) {
    const int first_part = std::max(1, std::min(l.split, l.count()));
    int best = 0;
    double best_d = 1e30;
    for (int i = 0; i < first_part; ++i) {
      const double d = std::hypot(l.points[size_t(i)].x - c.position.x, l.points[size_t(i)].z - c.position.z);
      if (d < best_d) best_d = d, best = i;
    }
    *start = best;
    const double m = std::clamp((100 - best_d) / 96, 0.0, 1.0);
    return 10 * m * m * m;
  }
  if (l.count() < 2) return 0;
  const size_t n = c.tail.size();
  const LinePoint& e = c.tail[n - 1];
  P2 centre;
  double r;
  const P2 l0 = p2(l.points[0]), l1 = p2(l.points[1]);
  double b, cc;
  if (circle_through(p2(c.tail[n - 3]), p2(c.tail[n - 2]), p2(e), &centre, &r)) {
    b = std::clamp((std::fabs(r - dist2(centre, l0)) - 5) * (-2.0 / 7), 0.0, 1.0);
    cc = std::clamp((std::fabs(dist2(centre, l1) - dist2(centre, l0)) - 3) * (-0.5), 0.0, 1.0);
  } else {
    // Straight on: the same tests against the line carried on.
    const Along a0 = along_extension(p2(c.tail[n - 3]), p2(c.tail[n - 2]), p2(e), l0);
    const Along a1 = along_extension(p2(c.tail[n - 3]), p2(c.tail[n - 2]), p2(e), l1);
    b = std::clamp((std::fabs(a0.offset) - 5) * (-2.0 / 7), 0.0, 1.0);
    cc = std::clamp((std::fabs(a1.offset - a0.offset) - 3) * (-0.5), 0.0, 1.0);
  }
  const double a = std::clamp((std::fabs(e.speed) - std::fabs(l.points[0].speed) - 15) * (-0.2), 0.0, 1.0);
  const double bc = b * cc;
  return a * bc * bc * bc;
}

Choice choose_line(LineStore& store, int seg, const ChoiceContext& c) {
  Choice best;
  if (seg < 0 || seg >= store.segment_count()) return best;
  update_links(store);
  const LineSegment& lines = store.segments[size_t(seg)];
  constexpr int kDepth = 8;
  const std::array<double, kLineSlots> through = chain_costs(store, seg, c.plan_type, kDepth);
  double cheapest = kNoChain;
  for (double t : through) cheapest = std::min(cheapest, t);
  const int planned = c.plan_type < 3 ? store.plans[size_t(c.plan_type)][size_t(seg)] : -1;
  double best_value = -1;
  for (int i = 0; i < kLineSlots; ++i) {
    const RobotLine& l = lines[size_t(i)];
    if (l.empty()) continue;
    double score = 0;
    if (through[size_t(i)] < kNoChain) score = through[size_t(i)] > 0 ? cheapest / through[size_t(i)] : 1;
    if (i == planned) score += std::clamp((c.tic * double(kTic) - 40) * 0.05, 0.0, 1.0) * (1 - score);
    if (seg == 0) score = 0.8 + 0.2 * score;
    int start = 0;
    const double match = line_match(l, c, &start);
    const double rest = (double(c.tic) - l.last_picked) * double(kTic);
    const double value = match + std::min(1.0, rest / 3) * score;
    if (value > best_value) {
      best_value = value;
      best.slot = i;
      best.start = start;
      best.score = score;
      best.match = match;
      best.rest = rest;
    }
  }
  return best;
}

}  // namespace rv
