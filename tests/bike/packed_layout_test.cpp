// The packed rider state's fields: quantisation at and beyond their bounds,
// the flags byte (crash timer, gear, dab, throttle) and the gear a received
// state selects on a bike.
#include "bike/packed_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bike/bike_model.h"

namespace rv {
namespace {

TEST(PackedLayout, QuantisationClampsRoundsAndDecodes) {
  struct Case {
    double v, lo, hi;
    int bytes;
    uint32_t q;
  } cases[] = {
      {-5, 0, 1024, 3, 0},                                         // outside the field: its edge
      {1024, 0, 1024, 3, 0xffffff},                                // the top of the range: the largest value
      {5000, 0, 1024, 3, 0xffffff},                                // beyond it too
      {std::numeric_limits<double>::quiet_NaN(), -1, 1, 2, 0},     // NaN counts as lo
      {0, -1, 1, 2, 32768},                                        // 0.5 * 65535 rounds up
      {-0.7853981633974483, -0.7853981633974483, 0.785398, 1, 0},  // steering at full lock
      {1.25, 0, 255, 1, 1},                                        // to the nearest step
      {1.75, 0, 255, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packed_quantise(c.v, c.lo, c.hi, c.bytes), c.q) << c.v;
    uint8_t b[4] = {};
    packed_put(b, c.q, c.bytes);
    EXPECT_EQ(packed_get(b, c.bytes), c.q);
  }
  // Little-endian, and a decoded value within half a step of what was packed.
  uint8_t b[3];
  packed_write(b, 700.25, 0, 1024, 3);
  EXPECT_EQ(b[0], packed_quantise(700.25, 0, 1024, 3) & 0xff);
  EXPECT_NEAR(packed_read(b, 0, 1024, 3), 700.25, packed_step(0, 1024, 3) / 2);
}

TEST(PackedLayout, CrashTimerRoundTripsThroughTheFlags) {
  struct Case {
    int crash_timer, k, back;
  } cases[] = {{1, 0, 1}, {128, 15, 128}, {600, 15, 128}, {64, 7, 60}};
  for (const Case& c : cases) {
    const uint8_t f = packed_flags(c.crash_timer, 3, true, 1);
    EXPECT_EQ(f & 7, 7) << c.crash_timer;
    EXPECT_EQ(f >> 4, c.k) << c.crash_timer;
    const PackedFlags d = packed_read_flags(f);
    EXPECT_TRUE(d.down);
    EXPECT_EQ(d.crash_timer, c.back) << c.crash_timer;
  }
}

TEST(PackedLayout, RidingFlagsCarryGearDabAndThrottle) {
  // Gear 6 or more encodes as 6, never as "down".
  EXPECT_EQ(packed_flags(0, 9, false, 0) & 7, 6);
  EXPECT_FALSE(packed_read_flags(packed_flags(0, 9, false, 0)).down);
  EXPECT_EQ(packed_flags(-40, 2, true, 0.99f), 2 | 8 | (14 << 4));  // truncated throttle; recovering rides
  EXPECT_EQ(packed_flags(0, -3, false, 7) >> 4, 15);                // clamped
  EXPECT_EQ(packed_flags(0, 0, false, std::nanf("")) >> 4, 0);
  const PackedFlags d = packed_read_flags(2 | 8 | (15 << 4));
  EXPECT_FALSE(d.down);
  EXPECT_EQ(d.gear_bits, 2);
  EXPECT_TRUE(d.dab);
  EXPECT_FLOAT_EQ(d.throttle, 1);
}

TEST(PackedLayout, ReceivedGearIsLimitedToTheBike) {
  BikeModel five{};
  for (int g = 0; g < 5; ++g) five.gear_ratios[g] = 3.0f - 0.4f * float(g);
  five.gear_ratios[5] = 0;
  EXPECT_EQ(packed_gear_on(five, 6), 4);  // at most the sixth, then past the missing ratio
  EXPECT_EQ(packed_gear_on(five, 5), 4);
  EXPECT_EQ(packed_gear_on(five, 2), 2);
  BikeModel four = five;
  four.gear_ratios[4] = 0;
  EXPECT_EQ(packed_gear_on(four, 6), 3);
}

TEST(PackedLayout, QuaternionsReadBackNormalised) {
  uint8_t b[8];
  packed_write_quat(b, {0.5, -0.5, 0.5, -0.5});
  const PackedQuat q = packed_read_quat(b);
  EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-12);
  EXPECT_NEAR(q.x, -0.5, 1e-4);
}

}  // namespace
}  // namespace rv
