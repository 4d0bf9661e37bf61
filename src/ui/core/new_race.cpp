#include "ui/core/new_race.h"

#include <algorithm>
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

RaceRequest playback_request(const Settings& s, bool playing_default_demo, bool* record_refused) {
  RaceRequest r;
  *record_refused = false;
  r.laps = 10;
  r.skill = s.skill.selected;
  if (s.playback_mode.selected != 1) return r;
  int player = 0;
  for (int g = 0; g < kGateCount; ++g)
    if (s.slot[g].selected == 1) {
      player = g;
      break;
    }
  r.codes[size_t(player)] = 1;
  r.record = s.record.selected == 1;
  // Recording would write over the file being played.
  if (r.record && playing_default_demo) {
    r.record = false;
    *record_refused = true;
  }
  return r;
}

namespace {
constexpr int kSlotEmpty = 0, kSlotHuman = 1, kSlotRobot = 2;
}

int gates_robot_count(const Settings& s) {
  int n = 0;
  for (int g = 0; g < kGateCount; ++g) n += s.slot[g].selected >= kSlotRobot;
  return n;
}

void gates_fill_robots(Settings& s, int n) {
  n = std::clamp(n, 0, kMaxRobotsChoice);
  bool human = false;
  for (int g = 0; g < kGateCount; ++g) human |= s.slot[g].selected == kSlotHuman;
  if (!human) s.slot[0].selected = kSlotHuman;
  int placed = 0;
  for (int g = 0; g < kGateCount; ++g) {
    int& k = s.slot[g].selected;
    if (k == kSlotHuman) continue;
    if (placed < n) {
      if (k < kSlotRobot) k = kSlotRobot;
      ++placed;
    } else {
      k = kSlotEmpty;
    }
  }
}

void gates_rotate(Settings& s, long long count) {
  const long long n = kGateCount;
  const long long shift = ((count % n) + n) % n;
  int chosen[kGateCount];
  for (int g = 0; g < kGateCount; ++g) chosen[g] = s.slot[g].selected;
  for (long long g = 0; g < n; ++g) s.slot[(g + shift) % n].selected = chosen[g];
}

}  // namespace rv
