// Erosion packets from the network or a demo: a packet is either queued whole
// or not at all, and whatever it holds never breaks the ground it is applied to.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "track/erosion.h"
#include "track/terrain.h"

namespace {

float bumps(float x, float z) {
  return 4.0f + std::sin(x * 0.21f) * std::cos(z * 0.13f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::Terrain& t = rv::terrain();
  static const bool ready = rv::terrain_create(t, 6, 1.5f, bumps) == 1;
  if (!ready) abort();
  t.heights = t.loaded_heights;  // every input starts from the same ground
  rv::reset_erosion_queue();

  const int n = rv::queue_erosion_packet(data, size);
  const bool well_formed = size >= 17 && data[0] == 1 && (size - 17) % 4 == 0 && size <= 17 + 4 * 63;
  if (n < 0 || n > 64 || n != rv::erosion_queue_count()) abort();
  if (well_formed != (n > 0)) abort();
  if (n > 0 && n != int(1 + (size - 17) / 4)) abort();

  // At full strength, with and without a rider standing in the middle.
  const rv::Vec3 rider{96, 4, 96};
  for (int tic = 0; rv::erosion_queue_count() > 0; tic += 64)
    rv::apply_erosion((size & 1) ? &rider : nullptr, 100.0f, tic);
  for (float h : t.heights)
    if (!std::isfinite(h)) abort();
  return 0;
}
