#pragma once
// The packed rider state: 39 bytes that hold one rider's pose, drivetrain and
// crash state at one tic. State packets, demos and the rider history all carry
// it; this header fixes its layout and the quantisation of every field, so the
// packer (net/packed_state.h), the blending of the history and the placement
// of riders driven from outside (bike/remote_state.h) read it one way.
//
// A value quantised to N bytes over [lo, hi] is clamped (NaN to lo), scaled to
// 0..2^(8N)-1, rounded to nearest and stored little-endian. Version 4, found
// only in old demos, has 26 bytes: bytes 0..19 as in version 5, then the
// rider's slide position, the two axle angles, the flags and the engine speed.
#include <array>
#include <cstddef>
#include <cstdint>

#include "bike/bike_model.h"

namespace rv {

constexpr int kPackedStateSize = 39;
constexpr int kPackedStateSizeV4 = 26;
constexpr int kPackedStateVersion = 5;
using PackedState = std::array<uint8_t, kPackedStateSize>;

// Byte offsets of the fields.
namespace packed {
constexpr int kPosX = 0, kPosY = 3, kPosZ = 6;  // 24-bit each
constexpr int kFrameQuat = 9;                   // w, x, y, z, 16-bit each over [-1, 1]
constexpr int kSteer = 17;                      // over [-pi/4, pi/4]
constexpr int kSwingarm = 18;                   // over [-swingarm_travel, 0]; bit 0 set when packed
constexpr int kFork = 19;                       // over [-fork_travel, 0]; bit 0 cleared when packed
constexpr int kRiderOffset = 20;                // x, y, z, 16-bit each over [-16, 16]
constexpr int kRiderQuat = 26;
constexpr int kFrontAxle = 34, kRearAxle = 35;  // over [-pi, pi]
constexpr int kFlags = 36;
constexpr int kEngine = 37;  // 16-bit over [0, 32768] rpm
// Version 4.
constexpr int kSlideV4 = 20;  // over [rider_slide_min, rider_slide_max]
constexpr int kFrontAxleV4 = 21, kRearAxleV4 = 22, kFlagsV4 = 23, kEngineV4 = 24;

constexpr double kPi = 3.14159265358979323846;
constexpr double kSteerRange = kPi / 4;
constexpr double kRiderOffsetRange = 16;
constexpr double kMaxRpm = 32768;
constexpr int kDownGear = 7;  // flags bits 0..2 of a rider who is down
}  // namespace packed

// The largest value an N-byte field holds (2^(8N) - 1).
constexpr uint32_t packed_max(int bytes) {
  return bytes >= 4 ? 0xffffffffu : (uint32_t{1} << (8 * bytes)) - 1;
}
// v over [lo, hi] to N bytes (1..3); NaN counts as lo.
uint32_t packed_quantise(double v, double lo, double hi, int bytes);
// The value a quantised field stands for.
double packed_dequantise(uint32_t q, double lo, double hi, int bytes);
// The step between neighbouring values of a field (its quantisation step).
inline double packed_step(double lo, double hi, int bytes) {
  return (hi - lo) / double(packed_max(bytes));
}

void packed_put(uint8_t* at, uint32_t q, int bytes);
uint32_t packed_get(const uint8_t* at, int bytes);

// A field written and read in one go.
inline void packed_write(uint8_t* at, double v, double lo, double hi, int bytes) {
  packed_put(at, packed_quantise(v, lo, hi, bytes), bytes);
}
inline double packed_read(const uint8_t* at, double lo, double hi, int bytes) {
  return packed_dequantise(packed_get(at, bytes), lo, hi, bytes);
}

// A unit quaternion (w, x, y, z) of four 16-bit components over [-1, 1].
struct PackedQuat {
  double w = 1, x = 0, y = 0, z = 0;
};
void packed_write_quat(uint8_t* at, const PackedQuat& q);
// As stored, then normalised (a zero quaternion reads as the identity).
PackedQuat packed_read_quat(const uint8_t* at);

// The flags byte of a rider: down (crash timer above 0) with the crash timer in
// bits 4..7, or the gear (clamped to 0..6), the dab bit and the throttle.
uint8_t packed_flags(int crash_timer, int gear, bool dabbing, float throttle);

// What a flags byte says.
struct PackedFlags {
  bool down = false;
  int crash_timer = 0;  // k * 127 / 15 + 1 when down, else 0
  int gear_bits = 0;    // bits 0..2 (not yet limited to the bike)
  bool dab = false;     // bit 3
  float throttle = 0;   // bits 4..7 / 15
};
PackedFlags packed_read_flags(uint8_t flags);

// The gear index a received gear selects on a bike: at most the fifth gear,
// and lowered past gears the row has no ratio for.
int packed_gear_on(const BikeModel& row, int gear_bits);

// The field layout of a version: where the flags and the engine speed sit, and
// how many bytes a state holds. 0 for versions other than 4 and 5.
int packed_state_size(int version);
int packed_flags_offset(int version);
int packed_engine_offset(int version);

// Engine speed in rad/s from its field.
double packed_engine_speed(const uint8_t* state, int version);

}  // namespace rv
