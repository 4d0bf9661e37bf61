#include "bike/rider.h"

#include <array>

namespace rv {

namespace {
std::array<Rider, kSlotCount> g_riders;
}  // namespace

Rider* rider_of(int slot) {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  return &g_riders[static_cast<size_t>(slot)];
}

}  // namespace rv
