// Tyre contact against a rough height field: the per-wheel cost of one tic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bike/ground.h"

namespace {

struct Field {
  std::vector<float> heights;
  rv::GroundGrid grid;
  Field() : heights(257 * 257) {
    for (int r = 0; r < 257; ++r)
      for (int c = 0; c < 257; ++c) heights[r * 257 + c] = float(std::sin(c * 0.37) + std::cos(r * 0.23));
    grid = {heights.data(), 257, 1.0};
  }
};

void BM_WheelGroundTest(benchmark::State& state) {
  Field f;
  rv::Torus t{{100.3, 1.6, 120.7}, {0.96, 0.28, 0}, 1.05, 0.3};
  int i = 0;
  for (auto _ : state) {
    t.centre.x = 100.3 + (i++ & 63) * 0.1;
    rv::GroundHit hit;
    benchmark::DoNotOptimize(rv::wheel_ground_test(f.grid, t, &hit));
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_WheelGroundTest);

}  // namespace
