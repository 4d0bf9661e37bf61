// Erosion on Rabbit Hill: one wheel's pass per tic (samples, merging, packets
// into the queue) over the wheels of 40 riders under way, and one frame's
// share of a full queue applied to the ground.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bike/bike_contact.h"
#include "bike/rider.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/track.h"

namespace {

constexpr int kRiders = 40;
constexpr int kRecordTics = 20 * 128;

// Held at the gate, then full throttle in a gentle weave (as the race benchmark).
rv::RiderControls ride(int tic, int slot, const rv::Rider&) {
  const bool waiting = tic < rv::race_clock().gate_drop_tic;
  rv::RiderControls c;
  c.front_brake = c.rear_brake = waiting ? 1.0f : 0.0f;
  c.clutch = waiting ? 0.0f : 1.0f;
  c.throttle = waiting ? 0.0f : 0.8f;
  c.dab = waiting ? 1.0f : 0.0f;
  c.steer = waiting ? 0.0f : 0.2f * std::sin(float(tic + 17 * slot) / 128.0f);
  return c;
}

// Every wheel's contact of 20 s of a 40-rider race, tic by tic: [tic][rider][wheel].
struct Recording {
  std::vector<rv::ErosionWheel> wheels;
  std::vector<std::vector<uint8_t>> packets;  // what those wheels made
};

std::vector<std::vector<uint8_t>>* g_packets = nullptr;
void keep_packet(const uint8_t* bytes, size_t length) {
  g_packets->emplace_back(bytes, bytes + length);
}

// Offline a wheel's packets go straight into the queue.
void queue_packet(const uint8_t* bytes, size_t length) {
  rv::queue_erosion_packet(bytes, length);
}

// Starts the race, lets it run past the gate drop and records 20 s of wheels.
// The track stays loaded for the benchmarks.
const Recording* record() {
  static Recording rec;
  static bool done = false;
  if (done) return rec.wheels.empty() ? nullptr : &rec;
  done = true;
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::set_configured_erosion_strength(0);  // the race itself erodes nothing
  rv::RaceDriverSetup setup;
  setup.riders = kRiders;
  if (!rv::race_driver_start(setup, ride)) return nullptr;
  rv::race_driver_run(rv::race_clock().gate_drop_tic + 128);
  std::vector<rv::ErosionAccumulator> acc(2 * kRiders);
  g_packets = &rec.packets;
  for (int i = 0; i < kRecordTics; ++i) {
    rv::race_tic();
    for (int s = 0; s < kRiders; ++s) {
      rv::Rider* r = rv::slot_rider(s);
      for (int w = 0; w < 2; ++w) {
        const rv::ErosionWheel wheel =
            r ? rv::bike_erosion_wheel(w ? r->rear_contact : r->front_contact) : rv::ErosionWheel{};
        rec.wheels.push_back(wheel);
        rv::erode_wheel(wheel, acc[size_t(2 * s + w)], w == 0, i, keep_packet);
      }
    }
  }
  return &rec;
}

void BM_ErodeWheel(benchmark::State& state) {
  const Recording* rec = record();
  if (!rec) {
    state.SkipWithError("no race on rabbithill");
    return;
  }
  std::vector<rv::ErosionAccumulator> acc(2 * kRiders);
  size_t i = 0;
  int tic = 0;
  for (auto _ : state) {
    const size_t wheel = i % (2 * kRiders);
    rv::erode_wheel(rec->wheels[i], acc[wheel], wheel % 2 == 0, tic, queue_packet);
    if (++i == rec->wheels.size()) i = 0;
    if (wheel + 1 == 2 * kRiders) ++tic;
    if (rv::erosion_queue_count() > rv::kErosionQueueSize / 2) rv::reset_erosion_queue();
  }
  rv::reset_erosion_queue();
}
BENCHMARK(BM_ErodeWheel);

// Fills the queue with the recorded race's points, over and over.
void fill_queue(const Recording& rec) {
  size_t k = 0;
  while (rv::erosion_queue_count() + rv::kErosionPacketPoints <= rv::kErosionQueueSize) {
    const std::vector<uint8_t>& p = rec.packets[k++ % rec.packets.size()];
    rv::queue_erosion_packet(p.data(), p.size());
  }
}

void BM_ApplyErosionFullQueue(benchmark::State& state) {
  const Recording* rec = record();
  if (!rec || rec->packets.empty()) {
    state.SkipWithError("no race on rabbithill");
    return;
  }
  const float amount = float(rv::kDefaultErosionStrength) / 1024.0f;
  int tic = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill_queue(*rec);
    state.ResumeTiming();
    rv::apply_erosion(nullptr, amount, tic);
    tic += 2;
  }
  state.counters["points_per_frame"] =
      double(rv::kErosionQueueSize / 512 + 4 + (rv::kErosionQueueSize - 8192) / 64);
  rv::reset_erosion_queue();
}
BENCHMARK(BM_ApplyErosionFullQueue)->Unit(benchmark::kMillisecond);

}  // namespace
