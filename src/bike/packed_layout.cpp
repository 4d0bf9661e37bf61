#include "bike/packed_layout.h"

#include <algorithm>
#include <cmath>

namespace rv {

uint32_t packed_quantise(double v, double lo, double hi, int bytes) {
  if (!(v >= lo)) v = lo;  // NaN too
  if (v > hi) v = hi;
  if (!(hi > lo)) return 0;
  const double q = std::floor((v - lo) / (hi - lo) * double(packed_max(bytes)) + 0.5);
  return uint32_t(std::clamp(q, 0.0, double(packed_max(bytes))));
}

double packed_dequantise(uint32_t q, double lo, double hi, int bytes) {
  return lo + double(q) / double(packed_max(bytes)) * (hi - lo);
}

void packed_put(uint8_t* at, uint32_t q, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(q >> (8 * i));
}

uint32_t packed_get(const uint8_t* at, int bytes) {
  uint32_t q = 0;
  for (int i = 0; i < bytes; ++i) q |= uint32_t(at[i]) << (8 * i);
  return q;
}

void packed_write_quat(uint8_t* at, const PackedQuat& q) {
  const double c[4] = {q.w, q.x, q.y, q.z};
  for (int i = 0; i < 4; ++i) packed_write(at + 2 * i, c[i], -1, 1, 2);
}

PackedQuat packed_read_quat(const uint8_t* at) {
  double c[4];
  for (int i = 0; i < 4; ++i) c[i] = packed_read(at + 2 * i, -1, 1, 2);
  const double n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
  if (!(n > 1e-9)) return PackedQuat{};
  return {c[0] / n, c[1] / n, c[2] / n, c[3] / n};
}

uint8_t packed_flags(int crash_timer, int gear, bool dabbing, float throttle) {
  if (crash_timer > 0) {
    const int64_t k = std::min<int64_t>(15, (int64_t{crash_timer} * 15 - 15) / 127);
    return uint8_t(packed::kDownGear | (k << 4));
  }
  const int g = std::clamp(gear, 0, 6);
  int t = std::isnan(throttle) ? 0 : int(std::clamp(throttle * 15.0f, 0.0f, 15.0f));
  t = std::clamp(t, 0, 15);
  return uint8_t(g | (dabbing ? 8 : 0) | (t << 4));
}

PackedFlags packed_read_flags(uint8_t flags) {
  PackedFlags f;
  const int k = flags >> 4;
  if ((flags & 7) == packed::kDownGear) {
    f.down = true;
    f.crash_timer = k * 127 / 15 + 1;
    return f;
  }
  f.gear_bits = flags & 7;
  f.dab = (flags & 8) != 0;
  f.throttle = std::clamp(float(k) / 15.0f, 0.0f, 1.0f);
  return f;
}

int packed_gear_on(const BikeModel& row, int gear_bits) {
  int g = std::clamp(gear_bits, 0, 5);
  while (g > 0 && !(row.gear_ratios[g] > 0)) --g;
  return g;
}

int packed_state_size(int version) {
  return version == 5 ? kPackedStateSize : version == 4 ? kPackedStateSizeV4 : 0;
}
int packed_flags_offset(int version) {
  return version == 4 ? packed::kFlagsV4 : packed::kFlags;
}
int packed_engine_offset(int version) {
  return version == 4 ? packed::kEngineV4 : packed::kEngine;
}

double packed_engine_speed(const uint8_t* state, int version) {
  const double rpm = packed_read(state + packed_engine_offset(version), 0, packed::kMaxRpm, 2);
  return rpm * 2 * packed::kPi / 60;
}

}  // namespace rv
