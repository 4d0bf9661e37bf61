// One frame of the HUD's model for a race under way: 40 riders on a course of
// 24 checkpoints, the leader on its sixth lap and the back of the field being
// lapped, watched from the middle of the pack with the map, the lapping band,
// the status lines and the render statistics on; and the track cameras' ticker
// of the same race.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/hud/hud_model.h"

namespace {

constexpr int kRiders = 40;
constexpr int kCheckpoints = 24;
constexpr int kTps = 128;

struct Race {
  rv::TimingGates gates;
  std::vector<rv::RiderTiming> timings;
  rv::HudFacts f;

  Race() {
    gates.checkpoints.resize(kCheckpoints);
    for (int lap = 0; lap < 2; ++lap)
      for (int c = 0; c < kCheckpoints; ++c) gates.sequence.push_back(c);
    gates.first_lap_length = gates.normal_lap_length = kCheckpoints;
    timings.resize(kRiders);
    f.gates = &gates;
    f.tx = 1.333;
    f.ty = 0.75;
    f.riding_view = true;
    f.gate_drop_tic = 10 * kTps;
    f.laps = 8;
    f.has_map = true;
    f.world_size = 2048;
    f.lean_indicator = true;
    f.draw_fps = f.draw_time = f.draw_speed = f.draw_render_stats = true;
    f.longest_frame_delta = 1.0 / 60;
    f.messages = {"Setup change ---a--", "Saved \"screenshot001.png\""};
    f.watched_slot = kRiders / 2;
    f.watched.rpm = 9000;
    f.watched.gear = 3;
    f.watched.ground_normal_body = {0.2f, 0.97f, 0};
    f.watched.speed = 50;
    // Each rider 1.5 s a checkpoint faster than the next: the leader laps the tail.
    for (int s = 0; s < kRiders; ++s) {
      rv::RiderTiming& t = timings[size_t(s)];
      const double per_checkpoint = 2.0 + 0.02 * s;
      for (int p = 0;; ++p) {
        const int tic = f.gate_drop_tic + int((p + 1) * per_checkpoint * kTps);
        if (tic > 330 * kTps) break;
        t.crossings.push_back(tic);
      }
      t.position = int(t.crossings.size());
      rv::HudRider r;
      r.slot = s;
      r.kind = 2;
      r.number = std::to_string(s + 1);
      r.name = "Rider " + std::to_string(s + 1);
      r.timing = &t;
      r.position = {float(20 + 40 * s), 0, float(1000 + 10 * s)};
      r.forward = {0, 0, -1};
      f.riders.push_back(r);
      f.running_order.push_back({s, t.position, t.crossings.back()});
    }
    f.tic = 330 * kTps;
    f.app_clock = 340;
  }
};

void BM_HudFrame(benchmark::State& state) {
  Race race;
  rv::HudState hud;
  int frame = 0;
  for (auto _ : state) {
    race.f.tic = 330 * kTps + (frame++ % 64);
    rv::HudModel m = rv::hud_compute(race.f, &hud);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_HudFrame);

void BM_TickerFrame(benchmark::State& state) {
  Race race;
  int frame = 0;
  for (auto _ : state) {
    race.f.app_clock = 340 + (frame++ % 64) / 60.0;
    rv::HudTicker t = rv::hud_ticker(race.f);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_TickerFrame);

}  // namespace
