// The race's pure rules: gate drop, rider codes, start places, race length and
// the starting-gate animation.
#include <algorithm>
#include <cmath>

#include "race/race.h"

namespace rv {

int gate_drop_tic_from_draw(uint32_t u) {
  const double r = double(u & 0x7fffffffu) / 2147483648.0;
  return int((13.0 + 2.0 * r) / kTic);
}

RiderSetPlan plan_rider_set(const int* rider_set, bool demo_playing) {
  RiderSetPlan p;
  p.codes.fill(kCodeDemoRider);
  if (!rider_set) {
    p.practice = true;
    p.codes[0] = kCodePlayer;
    p.watched_slot = 0;
    return p;
  }
  std::copy(rider_set, rider_set + kSlotCount, p.codes.begin());
  const auto first_nonzero = [&p]() {
    for (int s = 0; s < kSlotCount; ++s)
      if (p.codes[static_cast<size_t>(s)] != 0) return s;
    return -1;
  };
  const int nz = first_nonzero();
  if (demo_playing) {
    p.watched_slot = nz < 0 ? 0 : nz;
  } else if (nz < 0) {
    p.codes[0] = kCodeRobot;  // nobody asked for: a robot rides alone
    p.watched_slot = 0;
  } else {
    p.watched_slot = nz;
  }
  bool player_seen = false;
  for (int s = 0; s < kSlotCount; ++s) {
    int& c = p.codes[static_cast<size_t>(s)];
    if (c != kCodePlayer) continue;
    if (player_seen) {
      c = kCodeDemoRider;
    } else {
      player_seen = true;
      p.watched_slot = s;
    }
  }
  return p;
}

StartPlace start_place(const StartGatePose* gates, int gate_count, int slot, float world_size) {
  StartPlace place;
  if (!gates || gate_count <= 0) {
    place.x = world_size / 2 + 5.0f * float(slot);
    place.z = world_size / 2;
    place.heading = 0;
    return place;
  }
  const StartGatePose& g = gates[slot % gate_count];
  const int row = slot / gate_count;
  const float back = 10.0f * (float(row) + 0.0625f);
  place.heading = g.heading;
  place.x = g.position.x + std::sin(g.heading) * back;
  place.z = g.position.z + std::cos(g.heading) * back;
  return place;
}

void race_length(int time_limit, int laps, int* halfway_lap, int* finish_lap) {
  if (time_limit > 0) {
    *halfway_lap = *finish_lap = kLapsWhileTimed;
  } else {
    *finish_lap = laps;
    *halfway_lap = (laps + 1) / 2;
  }
}

bool gates_animating(const RaceClock& c) {
  return double(c.tic) * kTic <= double(c.gate_drop_tic + c.remote_delay) * kTic + 10.0;
}

void gate_animation_tic(std::vector<GateAnimation>& gates, const RaceClock& c) {
  if (!gates_animating(c)) return;
  const float T = float(kTic);
  if (c.tic < c.gate_drop_tic + c.remote_delay) {
    for (GateAnimation& g : gates) {
      g.fraction = 1;
      g.speed = 0;
    }
    return;
  }
  for (GateAnimation& g : gates) {
    if (g.fraction <= 0) continue;
    if (g.touched_tic == c.tic) {
      g.speed = 0;
      continue;
    }
    g.speed += 32.0f * T;
    g.fraction = std::max(0.0f, g.fraction - T * g.speed);
    g.speed = std::min(g.speed, 8.0f);
  }
}

}  // namespace rv
