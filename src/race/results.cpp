#include "race/results.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "files/files.h"
#include "files/stream.h"
#include "sys/clock.h"

namespace rv {

namespace {

constexpr int kNoCutAverage = 60 * kTicsPerSecond;  // a section nobody rode cleanly
constexpr int kCutAllowance = kTicsPerSecond;       // 1 s on top of the others' average

struct State {
  std::vector<RunningEntry> running_order;
  std::vector<RunningEntry> final_order;
  bool results_final = false;
  float off_course_bias = 10.0f;
  float off_course_scale = 1.5f;
};

State g_results;

const TimingGates& gates_of(const RaceFacts& race) {
  return race.gates ? *race.gates : timing_gates();
}

bool valid_slot(int slot) {
  return slot >= 0 && slot < RaceFacts::kSlots;
}

RiderTiming* timing_of(const RaceFacts& race, int slot) {
  return valid_slot(slot) ? race.slots[slot].timing : nullptr;
}

const RiderTiming* leader_of(const RaceFacts& race, const std::vector<RunningEntry>& order) {
  return order.empty() ? nullptr : timing_of(race, order.front().slot);
}

// The local player without a place in an online race is only watching.
bool counts_for_averages(const RaceFacts& race, int slot) {
  return !(race.online && race.slots[slot].kind == 0 && !race.player_has_race_slot);
}

// Tics from lap position s to e when the rider crossed both and everything in
// between; -1 otherwise. A negative s starts at the gate drop.
int64_t clean_section(const RaceFacts& race, const RiderTiming& r, int64_t s, int64_t e) {
  int64_t start = s < 0 ? race.gate_drop_tic : crossing_tic(r, s);
  int64_t end = crossing_tic(r, e);
  if (start < 0 || end < 0) return -1;
  for (int64_t p = std::max<int64_t>(s + 1, 0); p < e; ++p)
    if (crossing_tic(r, p) < 0) return -1;
  return end >= start ? end - start : -1;
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n > 0) out.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// "%3d:%02d.%03d" of a time in tics (never negative).
void append_time(std::string& out, int64_t tics) {
  int64_t ms = std::max<int64_t>(tics, 0) * 1000 / kTicsPerSecond;
  appendf(out, "%3d:%02d.%03d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
          static_cast<int>(ms % 1000));
}

void write_results_file(RaceFacts& race, const std::vector<RunningEntry>& final_order) {
  const long date = static_cast<long>(calendar_seconds());
  std::string bytes = format_results(race, final_order, date);
  Stream* s = stream_open_replace("@results.txt");
  if (!s) return;
  if (stream_write(s, bytes.data(), bytes.size()) != bytes.size()) {
    stream_abandon(s);
    return;
  }
  stream_close(s);
}

}  // namespace

// ---- Pure pieces --------------------------------------------------------------

void sort_running_order(std::vector<RunningEntry>& order) {
  std::sort(order.begin(), order.end(), [](const RunningEntry& a, const RunningEntry& b) {
    if (a.position != b.position) return a.position > b.position;
    if (a.tic != b.tic) return a.tic < b.tic;
    return a.slot < b.slot;
  });
}

std::vector<RunningEntry> build_running_order(const RaceFacts& race) {
  std::vector<RunningEntry> order;
  for (int slot = 0; slot < RaceFacts::kSlots; ++slot) {
    const RiderTiming* r = race.slots[slot].timing;
    if (!r) continue;
    RunningEntry e;
    e.slot = slot;
    e.position = r->position;
    e.tic = r->position > 0 ? crossing_tic(*r, r->position - 1) : 0;
    order.push_back(e);
  }
  sort_running_order(order);
  return order;
}

void update_race_length(RaceFacts& race, const std::vector<RunningEntry>& order) {
  if (race.time_limit == 0 || order.empty()) return;
  const TimingGates& g = gates_of(race);
  const int64_t tic = race.tic, drop = race.gate_drop_tic, limit = race.time_limit;
  const int leader_laps = laps_completed(g, order.front().position);
  if (race.halfway_lap == kRaceLapsRunning && tic >= drop + limit / 2) race.halfway_lap = leader_laps + 1;
  if (tic < drop + limit) return;
  // The first lap completed once the time is up decides: the moto ends
  // `laps` laps after it.
  for (int64_t o = std::max(1, std::min(race.finish_lap, leader_laps - 1)); o < kRaceLapsRunning; ++o) {
    const int64_t line = lap_line(g, o);
    int64_t first = -1;
    for (const RunningEntry& e : order) {
      const RiderTiming* r = timing_of(race, e.slot);
      int c = r ? crossing_tic(*r, line) : -1;
      if (c >= 0 && (first < 0 || c < first)) first = c;
    }
    if (first < 0) break;
    if (first >= drop + limit) {
      race.finish_lap = static_cast<int>(std::min<int64_t>(race.finish_lap, o + race.laps));
      break;
    }
    race.finish_lap = static_cast<int>(std::max<int64_t>(race.finish_lap, o + race.laps + 1));
  }
}

bool results_are_final(RaceFacts& race, const std::vector<RunningEntry>& order) {
  // No riders, no event to close.
  if (order.empty()) return false;
  const TimingGates& g = gates_of(race);
  const RiderTiming* leader = leader_of(race, order);
  for (const RunningEntry& e : order) {
    RiderTiming* r = timing_of(race, e.slot);
    if (!r || is_finished(g, *r, leader, race.finish_lap)) continue;
    const SlotFacts& s = race.slots[e.slot];
    if (!race.online) {
      // A played-back rider whose recording ended does not hold the results open.
      if (s.kind == 1 && s.latest_state_age > 10 * kTicsPerSecond) continue;
      return false;
    }
    if (s.kind == 0) {
      if (!race.player_has_race_slot) continue;
      return false;
    }
    if (s.kind == 1 && s.latest_state_age >= kTicsPerSecond) continue;
    return false;
  }
  return true;
}

int section_average(const RaceFacts& race, const std::vector<RunningEntry>& order, int from, int to) {
  const TimingGates& g = gates_of(race);
  const int64_t F = g.first_lap_length, N = g.normal_lap_length;
  int64_t sum = 0, count = 0;
  for (const RunningEntry& e : order) {
    const RiderTiming* r = timing_of(race, e.slot);
    if (!r || !counts_for_averages(race, e.slot)) continue;
    if (from < F || N == 0) {
      int64_t t = clean_section(race, *r, from, to);
      if (t >= 0) sum += t, ++count;
      continue;
    }
    // The same section of every lap the rider has ridden past.
    int64_t own = 0, sections = 0;
    for (int64_t s = F + (from - F) % N, end = s + (to - from); end < r->position; s += N, end += N) {
      int64_t t = clean_section(race, *r, s, end);
      if (t >= 0) own += t, ++sections;
    }
    if (sections > 0) sum += own / sections, ++count;
  }
  return count > 0 ? static_cast<int>(sum / count) : kNoCutAverage;
}

int cut_penalty(const RaceFacts& race, const std::vector<RunningEntry>& order, int slot) {
  const RiderTiming* r = timing_of(race, slot);
  if (!r) return 0;
  int64_t penalty = 0;
  int missed = 0;
  for (int t = 0; t < r->position; ++t) {
    int c = crossing_tic(*r, t);
    if (c < 0) {
      ++missed;
      continue;
    }
    if (missed > 0) {
      const int before = t - missed - 1;
      const int64_t c0 = before < 0 ? race.gate_drop_tic : crossing_tic(*r, before);
      const int64_t allowance = static_cast<int64_t>(section_average(race, order, before, t)) + kCutAllowance;
      if (c - c0 < allowance) penalty += allowance - (c - c0);
    }
    missed = 0;
  }
  return static_cast<int>(std::min<int64_t>(penalty, 0x7fffffff));
}

std::vector<RunningEntry> build_final_order(RaceFacts& race, const std::vector<RunningEntry>& order) {
  const TimingGates& g = gates_of(race);
  std::vector<RunningEntry> final_order = order;
  for (RunningEntry& e : final_order) {
    const RiderTiming* r = timing_of(race, e.slot);
    if (!r) continue;
    int64_t penalty = cut_penalty(race, order, e.slot);
    int best = best_lap(g, *r, race.gate_drop_tic);
    if (best > 0) {
      const int64_t w = lap_time_tics(g, *r, best, race.gate_drop_tic);
      while (w > 0 && penalty > w && e.position > g.first_lap_length) {
        e.position -= g.normal_lap_length;
        penalty -= w;
      }
    }
    e.tic = static_cast<int>(std::min<int64_t>(e.tic + penalty, 0x7fffffff));
  }
  sort_running_order(final_order);
  return final_order;
}

std::string format_results(const RaceFacts& race, const std::vector<RunningEntry>& final_order, long date) {
  const TimingGates& g = gates_of(race);
  std::string out;
  appendf(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race.time_limit * kSecondsPerTic, race.laps,
          race.track_key.c_str(), date);
  appendf(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
          "Best Time");
  std::vector<const RunningEntry*> finished;
  for (const RunningEntry& e : final_order) {
    const RiderTiming* r = timing_of(race, e.slot);
    if (r && r->finished) finished.push_back(&e);
  }
  for (const RunningEntry* e : finished) {
    const SlotFacts& s = race.slots[e->slot];
    const RiderTiming& r = *s.timing;
    appendf(out, "%4s | %12s | %4d | ", s.number.c_str(), s.bike.c_str(), laps_completed(g, e->position));
    append_time(out, static_cast<int64_t>(e->tic) - race.gate_drop_tic);
    int best = best_lap(g, r, race.gate_drop_tic);
    appendf(out, " | %4d | ", best);
    append_time(out, best > 0 ? lap_time_tics(g, r, best, race.gate_drop_tic) : 0);
    out += "\r\n";
  }
  for (const RunningEntry* e : finished) {
    const RiderTiming& r = *race.slots[e->slot].timing;
    const int n = e->position;
    appendf(out, "\r\n%d\r\n", n);
    for (int p = 0; p < n; ++p) {
      int c = crossing_tic(r, p);
      if (c >= 0)
        appendf(out, "%8.3f", (static_cast<int64_t>(c) - race.gate_drop_tic) * kSecondsPerTic);
      else
        appendf(out, "%8d", -1);
      out += is_lap_line(g, p) || p == n - 1 ? "\r\n" : " ";
    }
  }
  return out;
}

// ---- Module state ---------------------------------------------------------------

void update_results(RaceFacts& race) {
  if (g_results.results_final) return;
  g_results.running_order = build_running_order(race);
  const std::vector<RunningEntry>& order = g_results.running_order;
  update_race_length(race, order);
  if (!results_are_final(race, order)) return;
  g_results.final_order = build_final_order(race, order);
  const std::vector<RunningEntry>& final_order = g_results.final_order;
  RiderTiming* first = timing_of(race, final_order.front().slot);
  if (first && is_finished(gates_of(race), *first, leader_of(race, order), race.finish_lap))
    write_results_file(race, final_order);
  g_results.results_final = true;
}

const std::vector<RunningEntry>& running_order() {
  return g_results.running_order;
}
const std::vector<RunningEntry>& final_order() {
  return g_results.final_order;
}

int running_order_leader_slot() {
  return g_results.running_order.empty() ? RaceFacts::kNoSlot : g_results.running_order.front().slot;
}

const RiderTiming* running_order_leader(const RaceFacts& race) {
  return leader_of(race, g_results.running_order);
}

bool results_final() {
  return g_results.results_final;
}
void results_clear_final() {
  g_results.results_final = false;
}

void set_off_course(float bias_seconds, float scale) {
  g_results.off_course_bias = bias_seconds;
  g_results.off_course_scale = scale;
}

bool is_off_course(const RaceFacts& race, int slot, int k) {
  const RiderTiming* r = timing_of(race, slot);
  if (!r) return false;
  int64_t b = race.gate_drop_tic;
  for (int64_t j = static_cast<int64_t>(k) - 1; j >= std::max(k - 3, 0); --j) {
    if (crossing_tic(*r, j) >= 0) {
      b = crossing_tic(*r, j);
      break;
    }
  }
  int64_t c = race.tic;
  for (int64_t j = k; j < r->position; ++j) {
    if (crossing_tic(*r, j) >= 0) {
      c = crossing_tic(*r, j);
      break;
    }
  }
  // How long the best placed rider who rode this section cleanly took.
  for (const RunningEntry& e : g_results.running_order) {
    if (e.position <= k) return false;
    const RiderTiming* other = timing_of(race, e.slot);
    if (!other) continue;
    int before = crossing_tic(*other, static_cast<int64_t>(k) - 1), at = crossing_tic(*other, k);
    if (before < 0 || at < 0) continue;
    double reference = static_cast<double>(at - before) * kSecondsPerTic;
    return c * kSecondsPerTic >=
           b * kSecondsPerTic + g_results.off_course_scale * reference + g_results.off_course_bias;
  }
  return false;
}

bool is_ghosted(const RaceFacts& race, int slot) {
  if (!valid_slot(slot) || !race.slots[slot].timing) return true;
  const SlotFacts& s = race.slots[slot];
  const int player = [&] {
    for (int i = 0; i < RaceFacts::kSlots; ++i)
      if (race.slots[i].timing && race.slots[i].kind == 0) return i;
    return static_cast<int>(RaceFacts::kNoSlot);
  }();
  if (race.online && !race.player_has_race_slot && s.kind == 0 && slot != race.watched_slot) return true;
  if (s.kind != 1) return false;
  if (s.history_oldest < 0 || s.history_newest < 0) return true;
  if (race.tic < static_cast<int64_t>(s.history_oldest) - kTicsPerSecond ||
      race.tic > static_cast<int64_t>(s.history_newest) + kTicsPerSecond)
    return true;
  const bool own_present = race.online && race.player_has_race_slot && player != RaceFacts::kNoSlot;
  if (!own_present) return false;
  if (s.latest_state_age >= kTicsPerSecond) return true;

  const std::vector<RunningEntry>& order = g_results.running_order;
  if (order.size() < 2) return false;
  if (race.tic * kSecondsPerTic < race.gate_drop_tic * kSecondsPerTic + g_results.off_course_bias)
    return false;
  const TimingGates& g = gates_of(race);
  const RiderTiming* leader = leader_of(race, order);
  auto out_of_it = [&](int who) {
    RiderTiming& r = *race.slots[who].timing;
    if (is_finished(g, r, leader, race.finish_lap) || r.position == 0) return true;
    for (int k = std::max(r.position - 3, 1); k <= r.position; ++k)
      if (is_off_course(race, who, k)) return true;
    return false;
  };
  // While the own rider is out of the race itself, everyone shows solid.
  if (out_of_it(player)) return false;
  return out_of_it(slot);
}

void results_reset() {
  g_results = State{};
}

}  // namespace rv
