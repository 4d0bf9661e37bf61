#include "ui/core/new_race.h"

#include <cmath>

namespace rv {

RaceRequest new_race_request(const Settings& s) {
  RaceRequest r;
  for (int g = 0; g < kGateCount; ++g) r.codes[size_t(g)] = s.slot[g].selected;
  r.record = s.record.selected == 1;
  r.time_limit = int(std::lround(s.minutes.value * 60 / kTic));
  r.laps = int(std::lround(s.laps.value));
  r.skill = s.skill.selected;
  return r;
}

RaceRequest time_trial_request(const Settings& s) {
  RaceRequest r;
  r.practice = true;
  r.laps = 1000;
  r.skill = s.skill.selected;
  return r;
}

void lineup_rotate(std::array<int, kSlotCount>& codes, long long count) {
  const long long n = kSlotCount;
  const long long shift = ((count % n) + n) % n;
  std::array<int, kSlotCount> out{};
  for (long long i = 0; i < n; ++i) out[size_t((i + shift) % n)] = codes[size_t(i)];
  codes = out;
}

void gates_from_lineup(Settings& s, const std::array<int, kSlotCount>& codes) {
  for (int g = 0; g < kGateCount; ++g) choice_select(s.slot[g], codes[size_t(g)]);
}

}  // namespace rv
