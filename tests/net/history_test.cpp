// The rider history: the ring's order under late, duplicate and stale states,
// which stored states a display tic picks, and the field-wise blend.
#include "net/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/packed_layout.h"
#include "race/race.h"

namespace rv {
namespace {

// A state whose position x field and engine speed tell the tic apart.
PackedState state_for(int tic) {
  PackedState s{};
  packed_put(s.data() + packed::kPosX, uint32_t(tic) * 1000, 3);
  packed_put(s.data() + packed::kEngine, uint32_t(tic) * 10, 2);
  packed_write_quat(s.data() + packed::kFrameQuat, {1, 0, 0, 0});
  packed_write_quat(s.data() + packed::kRiderQuat, {1, 0, 0, 0});
  s[packed::kSwingarm] = 0x41;
  return s;
}

std::vector<int> stored(int slot) {
  int tics[kHistoryLength];
  const int n = history_tics(slot, tics);
  return std::vector<int>(tics, tics + n);
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    history_clear();
    history_set_version(5);
  }
  void TearDown() override { history_clear(); }
  void add(int slot, int tic) { add_state_to_history(slot, state_for(tic).data(), tic); }
};

TEST_F(History, KeepsTicOrderWhateverOrderStatesArriveIn) {
  add(3, 8);
  add(3, 16);
  add(3, 12);
  EXPECT_EQ(stored(3), (std::vector<int>{8, 12, 16}));
  EXPECT_EQ(history_newest_tic(3), 16);
  EXPECT_EQ(history_pending(3), 3);
  // A second state for tic 12 is ignored: the first one stays.
  PackedState other = state_for(99);
  EXPECT_EQ(add_state_to_history(3, other.data(), 12), 0);
  EXPECT_EQ(packed_get(history_state_at(3, 12) + packed::kPosX, 3), 12000u);
  // Refused: negative tics and slots outside 0..159.
  EXPECT_EQ(add_state_to_history(3, other.data(), -4), 0);
  EXPECT_EQ(add_state_to_history(160, other.data(), 20), 0);
  EXPECT_EQ(add_state_to_history(-1, other.data(), 20), 0);
  EXPECT_EQ(stored(3), (std::vector<int>{8, 12, 16}));
}

TEST_F(History, FullRingDropsItsOldestAndRefusesStatesOlderThanAll) {
  for (int tic = 1000; tic < 1000 + 4 * 130; tic += 4) add(0, tic);  // 130 states: two fall out
  std::vector<int> tics = stored(0);
  ASSERT_EQ(tics.size(), size_t(kHistoryLength));
  EXPECT_EQ(tics.front(), 1008);
  // Older than every entry of the full ring: dropped, the order stands.
  EXPECT_EQ(add_state_to_history(0, state_for(5).data(), 5), 0);
  // A late state inside the ring goes in its place and pushes out the oldest.
  EXPECT_EQ(add_state_to_history(0, state_for(1010).data(), 1010), 1);
  tics = stored(0);
  EXPECT_EQ(tics.front(), 1010);
  for (size_t i = 1; i < tics.size(); ++i) ASSERT_LT(tics[i - 1], tics[i]);
  EXPECT_EQ(history_pending(0), kHistoryLength);
  history_take_pending(0);
  EXPECT_EQ(history_pending(0), 0);
}

TEST_F(History, PicksTheStatesAroundTheDisplayTic) {
  add(1, 100);
  add(1, 104);
  struct Case {
    int display;
    int older, newer, distance;
    uint32_t x;  // the display state's x field
  } cases[] = {
      {102, 100, 104, 4, 102000},  // halfway between
      {104, 100, 104, 4, 104000},  // on the newer one
      {100, 100, 100, 1, 100000},  // on the older one
      {60, 100, 100, 1, 100000},   // every state newer: the oldest is shown
      {200, 100, 104, 4, 168000},  // beyond: extrapolated 64 tics at most
  };
  for (const Case& c : cases) {
    const HistoryPick p = history_pick(1, c.display);
    ASSERT_TRUE(p.found);
    EXPECT_EQ(packed_get(p.older.data() + packed::kPosX, 3), uint32_t(c.older) * 1000) << c.display;
    EXPECT_EQ(packed_get(p.newer.data() + packed::kPosX, 3), uint32_t(c.newer) * 1000) << c.display;
    EXPECT_EQ(p.distance, c.distance) << c.display;
    EXPECT_EQ(packed_get(p.display.data() + packed::kPosX, 3), c.x) << c.display;
  }
  // Beyond the newest, everything but the position stops at it.
  EXPECT_EQ(packed_get(history_pick(1, 200).display.data() + packed::kEngine, 2), 1040u);
  // Only one state: shown unchanged whatever the display tic.
  add(2, 50);
  const HistoryPick one = history_pick(2, 60);
  EXPECT_EQ(one.display, state_for(50));
  EXPECT_EQ(one.distance, 1);
  // Nothing stored: the rider is left alone.
  EXPECT_FALSE(history_pick(9, 60).found);
}

TEST_F(History, BlendsFieldByField) {
  PackedState a = state_for(100), b = state_for(104);
  PackedState out;
  interpolate_packed_state(out.data(), a.data(), b.data(), 0);
  EXPECT_EQ(out, a);  // t = 0 copies a, marker bit and all
  // Positions extrapolate but stay on the field.
  packed_put(b.data() + packed::kPosX, 0xff0000, 3);
  interpolate_packed_state(out.data(), a.data(), b.data(), 17);
  EXPECT_EQ(packed_get(out.data() + packed::kPosX, 3), 0xffffffu);
  // The flags come from a; a blended state has bit 0 of the swingarm byte clear.
  a[packed::kFlags] = 0x35;
  b[packed::kFlags] = 0x07;
  interpolate_packed_state(out.data(), a.data(), b.data(), 0.5);
  EXPECT_EQ(out[packed::kFlags], 0x35);
  EXPECT_EQ(out[packed::kSwingarm] & 1, 0);
  // Opposite quaternions are the same turn: no flip through the identity.
  packed_write_quat(a.data() + packed::kFrameQuat, {0, 1, 0, 0});
  packed_write_quat(b.data() + packed::kFrameQuat, {0, -1, 0, 0});
  interpolate_packed_state(out.data(), a.data(), b.data(), 0.5);
  EXPECT_NEAR(std::fabs(packed_read_quat(out.data() + packed::kFrameQuat).x), 1, 1e-4);
  // Axle angles across the wrap.
  struct Axle {
    uint8_t a, b, half;
  } axles[] = {{250, 9, 2}, {7, 250, 1}, {100, 120, 110}};  // forward across the wrap, a small step back
  for (const Axle& x : axles) {
    a[packed::kFrontAxle] = x.a;
    b[packed::kFrontAxle] = x.b;
    interpolate_packed_state(out.data(), a.data(), b.data(), 0.5);
    EXPECT_EQ(out[packed::kFrontAxle], x.half) << int(x.a) << " -> " << int(x.b);
  }
}

TEST_F(History, VersionFourStatesAreShownAsStored) {
  history_set_version(4);
  PackedState a = state_for(100), b = state_for(104), out{};
  interpolate_packed_state(out.data(), a.data(), b.data(), 0.5);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + kPackedStateSizeV4, a.begin()));
  history_set_version(5);
}

}  // namespace
}  // namespace rv
