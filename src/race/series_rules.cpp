// The pure pieces of the points series: reading series and standings, round
// ranks, the gate order and the standings table.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numeric>

#include "race/race.h"
#include "race/series.h"

namespace rv {
namespace {

// Formatted scanning across line ends: words, quoted texts and integers.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : t_(text) {}

  // A string in double quotes (up to 1023 characters) or, when no quote
  // follows, one word of up to 1023 characters.
  bool text(std::string* out) {
    skip_space();
    if (at_end()) return false;
    if (t_[p_] == '"') {
      const size_t close = t_.find('"', p_ + 1);
      if (close == std::string_view::npos || close - p_ - 1 > 1023) return false;
      *out = std::string(t_.substr(p_ + 1, close - p_ - 1));
      p_ = close + 1;
      return true;
    }
    return word(out);
  }
  bool word(std::string* out) {
    skip_space();
    if (at_end()) return false;
    const size_t start = p_;
    while (!at_end() && !std::isspace(static_cast<unsigned char>(t_[p_])) && p_ - start < 1023) ++p_;
    *out = std::string(t_.substr(start, p_ - start));
    return true;
  }
  bool integer(int* out) {
    skip_space();
    size_t q = p_;
    if (q < t_.size() && (t_[q] == '-' || t_[q] == '+')) ++q;
    const size_t digits = q;
    long long v = 0;
    while (q < t_.size() && std::isdigit(static_cast<unsigned char>(t_[q])) && v < 100000000000LL)
      v = v * 10 + (t_[q++] - '0');
    if (q == digits) return false;
    while (q < t_.size() && std::isdigit(static_cast<unsigned char>(t_[q]))) ++q;
    if (t_[p_] == '-') v = -v;
    *out = int(std::clamp<long long>(v, -2147483647LL, 2147483647LL));
    p_ = q;
    return true;
  }

 private:
  void skip_space() {
    while (!at_end() && std::isspace(static_cast<unsigned char>(t_[p_]))) ++p_;
  }
  bool at_end() const { return p_ >= t_.size(); }
  std::string_view t_;
  size_t p_ = 0;
};

int skill_of(const std::string& word) {
  if (word == "Novice") return 0;
  if (word == "Amateur") return 1;
  return 2;  // "Expert" and anything else
}

// The events of each round: the event indexes from after the previous
// round-ending event up to and including the next one.
std::vector<std::vector<int>> rounds_of(const Series& s) {
  std::vector<std::vector<int>> rounds;
  std::vector<int> current;
  for (int e = 0; e < int(s.events.size()); ++e) {
    current.push_back(e);
    if (s.events[size_t(e)].ends_round()) {
      rounds.push_back(current);
      current.clear();
    }
  }
  return rounds;
}

// Series rider i's round points in a completed round-ending event.
int round_points_of(const SeriesEvent& e, int rider) {
  const int rank = e.round_ranks[size_t(rider)];
  return rank >= 0 && rank < 160 ? e.round_points[size_t(rank)] : 0;
}

std::string fmt_int(int v) {
  return std::to_string(v);
}

}  // namespace

bool parse_series(std::string_view text, const std::vector<std::string>& track_keys, Series* out) {
  Tokens in(text);
  Series s;
  if (!in.text(&s.name)) return false;
  int n = 0;
  std::string skill;
  if (!in.integer(&n) || !in.word(&skill)) return false;
  // A negative count would index nothing sensible; 160 riders or more leave
  // the player no slot.
  if (n < 0 || n > kSeriesMaxRobots) return false;
  s.skill = skill_of(skill);
  s.riders.resize(size_t(n));
  // Robots by their race numbers; a number past any plate would also run its
  // rider code past an int.
  for (int& number : s.riders)
    if (!in.integer(&number) || number < 0 || number > kSeriesMaxRiderNumber) return false;
  int events = 0;
  if (!in.integer(&events) || events < 0) return false;
  for (int k = 0; k < events; ++k) {
    SeriesEvent e;
    if (!in.text(&e.name) || !in.text(&e.track_key)) return false;
    const auto it = std::find(track_keys.begin(), track_keys.end(), e.track_key);
    if (it == track_keys.end()) return false;
    e.track = int(it - track_keys.begin());
    if (!in.integer(&e.minutes) || !in.integer(&e.laps) || e.minutes < 0 || e.laps < 0) return false;
    for (int i = 0; i < kSeriesPointEntries; ++i)
      if (!in.integer(&e.moto_points[size_t(i)])) return false;
    for (int i = 0; i < kSeriesPointEntries; ++i)
      if (!in.integer(&e.round_points[size_t(i)])) return false;
    e.positions.assign(size_t(n + 1), 0);
    e.round_ranks.assign(size_t(n + 1), 0);
    s.events.push_back(std::move(e));
  }
  *out = std::move(s);
  return true;
}

void read_standings(std::string_view text, Series& s) {
  Tokens in(text);
  const int riders = s.robot_count() + 1;
  s.completed = 0;
  for (SeriesEvent& e : s.events) {
    std::vector<int> group(static_cast<size_t>(riders));
    for (int& v : group) {
      // A place is 1..n+1; anything else would index past the points.
      if (!in.integer(&v) || v < 1 || v > riders) {
        compute_round_ranks(s);
        return;
      }
      v -= 1;
    }
    e.positions = group;
    ++s.completed;
  }
  compute_round_ranks(s);
}

std::string format_standings(const Series& s) {
  std::string out;
  for (int k = 0; k < s.completed && k < int(s.events.size()); ++k) {
    for (int p : s.events[size_t(k)].positions) out += fmt_int(p + 1) + " ";
    out += "\n";
  }
  return out;
}

void compute_round_ranks(Series& s) {
  const int riders = s.robot_count() + 1;
  std::vector<long long> total(static_cast<size_t>(riders), 0);
  for (int k = 0; k < s.completed && k < int(s.events.size()); ++k) {
    SeriesEvent& e = s.events[size_t(k)];
    for (int r = 0; r < riders; ++r) {
      const int pos = std::clamp(e.positions[size_t(r)], 0, 159);
      total[size_t(r)] += e.moto_points[size_t(pos)];
    }
    if (!e.ends_round()) continue;
    // Highest total first; equal totals by this moto's position, then by the
    // series order.
    std::vector<int> order(static_cast<size_t>(riders));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      if (total[size_t(a)] != total[size_t(b)]) return total[size_t(a)] > total[size_t(b)];
      return e.positions[size_t(a)] < e.positions[size_t(b)];
    });
    for (int rank = 0; rank < riders; ++rank) e.round_ranks[size_t(order[size_t(rank)])] = rank;
    std::fill(total.begin(), total.end(), 0);
  }
}

std::vector<int> series_gate_order(int robots) {
  std::vector<int> g;
  if (robots <= 14) {
    for (int slot = 6; slot <= 34; slot += 2) g.push_back(slot);
    return g;
  }
  g.push_back(10);
  for (int d = 1; d <= 10; ++d) {
    g.push_back(10 - d);
    g.push_back(10 + d);
  }
  g.pop_back();  // 20 comes with the rest, after 0
  for (int slot = 20; slot < 160; ++slot) g.push_back(slot);
  return g;
}

std::array<int, 160> series_rider_set(const Series& s) {
  std::array<int, 160> codes{};
  const int n = s.robot_count();
  auto code_of = [&](int rider) {
    return rider == n ? int(kCodePlayer) : kCodeIdentity + s.riders[size_t(rider)];
  };
  if (s.completed <= 0 || s.completed > int(s.events.size())) {
    for (int r = 0; r <= n && r < 160; ++r) codes[size_t(r)] = code_of(r);
    return codes;
  }
  const std::vector<int>& previous = s.events[size_t(s.completed - 1)].positions;
  const std::vector<int> order = series_gate_order(n);
  size_t next = 0;
  for (int p = n; p >= 0; --p)
    for (int r = 0; r <= n; ++r)
      if (std::min(previous[size_t(r)], n) == p && next < order.size())
        codes[size_t(order[next++])] = code_of(r);
  return codes;
}

void record_positions(Series& s, int e, const std::vector<SeriesOrderEntry>& order, bool results_final) {
  if (e < 0 || e >= int(s.events.size())) return;
  SeriesEvent& ev = s.events[size_t(e)];
  const int n = s.robot_count();
  ev.positions.assign(size_t(n + 1), n);
  int c = 0;
  for (const SeriesOrderEntry& entry : order) {
    if (entry.player) {
      if (results_final || !entry.finished || !entry.cut) ev.positions[size_t(n)] = c++;
      // The player's own number never stands for a robot of the series.
      continue;
    }
    for (int r = 0; r < n; ++r)
      if (entry.number == fmt_int(s.riders[size_t(r)])) {
        ev.positions[size_t(r)] = c++;
        break;
      }
  }
}

StandingsTable standings_table(const Series& s, std::string_view player_number) {
  StandingsTable t;
  char buf[1024];
  if (s.completed < int(s.events.size()))
    std::snprintf(buf, sizeof buf, "Next Event: %.900s", s.events[size_t(s.completed)].name.c_str());
  else
    std::snprintf(buf, sizeof buf, "%.900s Final Standings", s.name.c_str());
  t.title = buf;

  const int n = s.robot_count();
  const std::vector<std::vector<int>> rounds = rounds_of(s);
  auto done = [&](int e) { return e < s.completed; };
  for (size_t first = 0; first < rounds.size() || (first == 0 && rounds.empty());
       first += kSeriesRoundsPerBlock) {
    StandingsBlock block;
    block.first_round = int(first);
    const size_t last = std::min(rounds.size(), first + kSeriesRoundsPerBlock);
    StandingsRow header;
    header.header = true;
    header.cells = {"No.", "Total"};
    for (size_t r = first; r < last; ++r) header.cells.push_back("Rd " + fmt_int(int(r) + 1));
    block.rows.push_back(header);
    // Totals over every completed round up to the block's last; ties by the
    // rank in the last round counted.
    std::vector<long long> total(static_cast<size_t>(n + 1), 0);
    int last_counted = -1;
    for (size_t r = 0; r < last; ++r) {
      const int end = rounds[r].back();
      if (!done(end)) continue;
      for (int rider = 0; rider <= n; ++rider)
        total[size_t(rider)] += round_points_of(s.events[size_t(end)], rider);
      last_counted = end;
    }
    std::vector<int> order(static_cast<size_t>(n + 1));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      if (total[size_t(a)] != total[size_t(b)]) return total[size_t(a)] > total[size_t(b)];
      if (last_counted < 0) return false;
      const SeriesEvent& e = s.events[size_t(last_counted)];
      return e.round_ranks[size_t(a)] < e.round_ranks[size_t(b)];
    });
    int row_index = 0;
    for (int rider : order) {
      StandingsRow row;
      row.player = rider == n;
      row.band = row_index++ % 2 == 1;
      row.cells.push_back(rider == n ? std::string(player_number) : fmt_int(s.riders[size_t(rider)]));
      row.cells.push_back(fmt_int(int(total[size_t(rider)])));
      for (size_t r = first; r < last; ++r) {
        const std::vector<int>& motos = rounds[r];
        std::string places;
        int run = 0;
        for (int e : motos) {
          if (!done(e)) break;
          places += (run++ ? "-" : "") + fmt_int(s.events[size_t(e)].positions[size_t(rider)] + 1);
        }
        const SeriesEvent& end = s.events[size_t(motos.back())];
        if (done(motos.back()))
          row.cells.push_back(fmt_int(round_points_of(end, rider)) + " (" +
                              (motos.size() == 1 ? fmt_int(end.round_ranks[size_t(rider)] + 1) : places) +
                              ")");
        else if (run > 0)
          row.cells.push_back("- (" + places + "-)");
        else
          row.cells.push_back("-");
      }
      block.rows.push_back(row);
    }
    t.blocks.push_back(block);
    if (rounds.empty()) break;
  }
  return t;
}

}  // namespace rv
