// ".series" and standings files from untrusted text: a series that reads has
// its counts within their limits, its standings never index past its riders,
// the standings it writes read back the same, and its table and gate order
// can be made.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "race/race.h"
#include "race/series.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The series file, then after a NUL byte its standings.
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find('\0');
  const std::string text = all.substr(0, cut);
  const std::string standings = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  static const std::vector<std::string> keys = {"dunehollow", "rabbithill", "ridgeback"};
  rv::Series s;
  if (!rv::parse_series(text, keys, &s)) return 0;
  const int n = s.robot_count();
  if (n < 0 || n > rv::kSeriesMaxRobots) abort();
  for (const rv::SeriesEvent& e : s.events)
    if (e.track < 0 || e.track >= int(keys.size()) || e.minutes < 0 || e.laps < 0 ||
        e.positions.size() != size_t(n + 1))
      abort();
  rv::read_standings(standings, s);
  if (s.completed < 0 || s.completed > int(s.events.size())) abort();
  for (int k = 0; k < s.completed; ++k)
    for (int p : s.events[size_t(k)].positions)
      if (p < 0 || p > n) abort();
  rv::Series again = s;
  rv::read_standings(rv::format_standings(s), again);
  if (again.completed != s.completed) abort();
  (void)rv::standings_table(s, "7");
  const std::array<int, 160> codes = rv::series_rider_set(s);
  int players = 0;
  for (int c : codes) players += c == rv::kCodePlayer;
  if (players != 1) abort();
  return 0;
}
