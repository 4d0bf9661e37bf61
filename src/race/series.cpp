#include "race/series.h"

#include <algorithm>
#include <cstdio>

#include "files/files.h"
#include "race/race.h"
#include "race/results.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

struct Module {
  std::vector<Series> list;
  int entered = -1;
  int entered_event = -1;
};
Module g;

void write_standings(const Series& s) {
  const std::string bytes = format_standings(s);
  Stream* out = stream_open_replace(s.standings_path.c_str());
  bool ok = out != nullptr;
  if (out) {
    ok = stream_write(out, bytes.data(), bytes.size()) == bytes.size();
    ok = stream_close(out) && ok;
  }
  // Points a player raced for are not dropped without a word.
  if (!ok) show_messagef("Can't write the standings file '%.200s'", s.standings_path.c_str());
}

}  // namespace

// ---- Module state -------------------------------------------------------------

void load_series() {
  g.list.clear();
  const std::vector<std::string>& keys = track_list().track_keys;
  for (const char* const* it = file_index(); *it; ++it) {
    const std::string name = *it;
    const std::string tail = ".series";
    if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::optional<std::string> text = file_to_string(("@" + name).c_str());
    Series s;
    if (!text || !parse_series(*text, keys, &s)) {
      log("Series '%s' left out: malformed or naming an unknown track\n", name.c_str());
      continue;
    }
    s.file = name;
    s.standings_path = "@" + name + "_standings";
    if (const std::optional<std::string> st = file_to_string(s.standings_path.c_str()))
      read_standings(*st, s);
    if (log_verbosity() > 0) {
      log("Series '%s' (%s): %d robots, %zu events, %d completed\n", s.name.c_str(), name.c_str(),
          s.robot_count(), s.events.size(), s.completed);
      for (const SeriesEvent& e : s.events)
        log("  %s on %s: %d min + %d laps\n", e.name.c_str(), e.track_key.c_str(), e.minutes, e.laps);
    }
    g.list.push_back(std::move(s));
  }
}

const std::vector<Series>& series_list() {
  return g.list;
}

const Series* series_at(int index) {
  return index >= 0 && index < int(g.list.size()) ? &g.list[size_t(index)] : nullptr;
}

int series_entered() {
  return g.entered;
}
int series_entered_event() {
  return g.entered_event;
}

int start_series_event(int series, bool practice, bool record_demo) {
  const Series* s = series_at(series);
  if (!s) return 0;
  if (!practice && g.entered == series) return 0;  // its event is under way
  if (s->completed >= int(s->events.size())) return 0;
  const int event = s->completed;
  const SeriesEvent& e = s->events[size_t(event)];
  const std::array<int, 160> codes = series_rider_set(*s);
  race_select_track(e.track_key);
  // There is no server connection to leave yet: series races are offline.
  const int time_limit = int(double(e.minutes) * 60.0 * kRaceTicsPerSecond);
  // The reset records whatever event was entered before this one.
  const RaceLineup lineup = lineup_from_codes(codes.data());
  if (!reset_race(&lineup, false, record_demo, time_limit, e.laps, s->skill)) return 0;
  if (!practice) {
    g.entered = series;
    g.entered_event = event;
  }
  return 1;
}

void record_series_result(const RaceFacts& race, const std::vector<RunningEntry>& order, bool final) {
  if (g.entered < 0 || g.entered >= int(g.list.size())) {
    g.entered = g.entered_event = -1;
    return;
  }
  Series& s = g.list[size_t(g.entered)];
  if (s.completed == g.entered_event) {
    std::vector<SeriesOrderEntry> entries;
    for (const RunningEntry& r : order) {
      if (r.slot < 0 || r.slot >= RaceFacts::kSlots) continue;
      const SlotFacts& f = race.slots[size_t(r.slot)];
      SeriesOrderEntry e;
      e.player = f.kind == kSlotLocal;
      e.number = f.number;
      e.finished = f.timing && f.timing->finished;
      e.cut = e.finished && cut_penalty(race, order, r.slot) > 0;
      entries.push_back(e);
    }
    record_positions(s, g.entered_event, entries, final);
    s.completed += 1;
    compute_round_ranks(s);
    write_standings(s);
  }
  g.entered = g.entered_event = -1;
}

void record_series_result() {
  if (g.entered < 0) return;
  const bool final = results_final();
  record_series_result(race_facts(), final ? final_order() : running_order(), final);
}

void reset_series_points(int series) {
  if (series >= 0 && series < int(g.list.size())) g.list[size_t(series)].completed = 0;
}

StandingsTable series_standings(int series, std::string_view player_number) {
  const Series* s = series_at(series);
  return s ? standings_table(*s, player_number) : StandingsTable();
}

void series_set_list(std::vector<Series> list) {
  g.list = std::move(list);
  g.entered = g.entered_event = -1;
}

void series_module_reset() {
  g = Module();
}

}  // namespace rv
