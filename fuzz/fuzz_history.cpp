// Packed states from the network or a demo, in any order and for any tic,
// through the rider history and onto a bike: the ring never breaks its order,
// and whatever the states hold, the bodies they place or pull stay finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/packed_layout.h"
#include "bike/physics.h"
#include "bike/remote_state.h"
#include "bike/rider.h"
#include "net/history.h"
#include "track/terrain.h"

namespace {

float hills(float x, float z) {
  return 20.0f + 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f);
}

uint32_t take(const uint8_t*& data, size_t& size, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes && size > 0; ++i, --size) v |= uint32_t(*data++) << (8 * i);
  return v;
}

void check_finite(const rv::Rider& r) {
  for (dBodyID b : r.bodies) {
    const dReal* p = dBodyGetPosition(b);
    const dReal* v = dBodyGetLinearVel(b);
    const dReal* w = dBodyGetAngularVel(b);
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(p[i]) || !std::isfinite(v[i]) || !std::isfinite(w[i])) abort();
  }
  if (!std::isfinite(r.engine_speed) || !std::isfinite(r.throttle) || !std::isfinite(r.lean)) abort();
}

void check_order(int slot) {
  int tics[rv::kHistoryLength];
  const int n = rv::history_tics(slot, tics);
  for (int i = 1; i < n; ++i)
    if (tics[i - 1] >= tics[i]) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static rv::Rider* rider = [] {
    if (rv::terrain_create(rv::terrain(), 7, 4.0f, hills) != 1 || !rv::physics_init()) abort();
    rv::Rider* r = rv::bike_create("cr125", 0, 0);
    if (!r) abort();
    return r;
  }();
  rv::history_clear();
  rv::history_set_version(size & 1 ? 4 : 5);
  const int version = rv::history_version();
  rv::bike_reset(*rider);
  rv::bike_set_presence(*rider, 0);
  // Each step: an op byte, a slot, a tic, a state.
  while (size > 0) {
    const uint8_t op = uint8_t(take(data, size, 1));
    const int slot = int(take(data, size, 1)) - 48;  // some outside 0..159
    const int tic = int(take(data, size, 2)) - 256;  // some negative
    uint8_t state[rv::kPackedStateSize] = {};
    const size_t n = size < sizeof state ? size : sizeof state;
    std::memcpy(state, data, n);
    data += n;
    size -= n;
    rv::add_state_to_history(slot, state, tic);
    check_order(slot < 0 || slot >= 160 ? 0 : slot);
    if (op & 1) {
      // Driven when the op says so: a touch makes the rider a physical object.
      if (op & 2) rv::remote_rider_touched(*rider);
      const rv::HistoryPick pick = rv::history_pick(slot, tic + (op >> 2) - 32);
      if (pick.found)
        rv::remote_state_apply(*rider, pick.display.data(), pick.older.data(), pick.newer.data(),
                               pick.distance, version);
      check_finite(*rider);
      rv::remote_presence_fade(*rider);
      if (op & 4) rv::physics_world_step(rv::physics_world());
      check_finite(*rider);
    }
  }
  return 0;
}
