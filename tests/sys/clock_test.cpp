#include "sys/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rv {
namespace {

// A fake millisecond clock: every sleep advances it, every read may too.
int64_t g_ms = 0;
int g_reads = 0;
std::vector<int64_t> g_sleeps;

int64_t fake_now() {
  ++g_reads;
  return g_ms;
}
void fake_sleep(int64_t ms) {
  g_sleeps.push_back(ms);
  g_ms += ms > 0 ? ms : 1;  // a yield lets the clock tick on
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ms = 0;
    g_reads = 0;
    g_sleeps.clear();
    old_ = clock_set_hooks({fake_now, fake_sleep});
  }
  void TearDown() override { clock_set_hooks(old_); }
  ClockHooks old_;
};

TEST_F(ClockTest, SplitsMillisecondsIntoSecondsAndMicroseconds) {
  g_ms = 123456;
  ClockTime t = clock_now();
  EXPECT_EQ(t.sec, 123);
  EXPECT_EQ(t.usec, 456000);
  // Far past the 32-bit millisecond wrap the 64-bit clock keeps counting.
  g_ms = int64_t(1) << 40;
  EXPECT_EQ(clock_now().sec, (int64_t(1) << 40) / 1000);
}

TEST_F(ClockTest, ZeroSleepReturnsAtOnce) {
  sleep_for(0, 0);
  EXPECT_LE(g_reads, 1);
  EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(ClockTest, SubMillisecondSleepOnlySpins) {
  g_ms = 5000;
  sleep_for(0, 500);
  ASSERT_FALSE(g_sleeps.empty());
  for (int64_t s : g_sleeps) EXPECT_EQ(s, 0) << "no coarse sleep below a millisecond";
  EXPECT_GE(g_ms, 5001);
}

TEST_F(ClockTest, CoarseSleepEndsOneMillisecondEarlyThenSpins) {
  g_ms = 1000;
  sleep_for(0, 20000);
  ASSERT_FALSE(g_sleeps.empty());
  EXPECT_EQ(g_sleeps.front(), 19);
  EXPECT_GE(g_ms, 1020);
}

TEST_F(ClockTest, DurationsBeyondAnyIntegerSleepTheLongestSleep) {
  // Converting 1e300 seconds to an integer would be undefined; the sleep is
  // cut to kSleepMaxSeconds.
  sleep_for_seconds(1e300);
  ASSERT_FALSE(g_sleeps.empty());
  EXPECT_EQ(g_sleeps.front(), int64_t(kSleepMaxSeconds * 1000) - 1);
  const int64_t before = g_ms;
  for (double d : {0.0, -1.0, -1e300, std::nan("")}) sleep_for_seconds(d);
  EXPECT_EQ(g_ms, before);
}

TEST(ClockArithmetic, DeadlineCarriesIntoSeconds) {
  ClockTime d = clock_add({10, 600000}, 0, 999999);
  EXPECT_EQ(d.sec, 11);
  EXPECT_EQ(d.usec, 599999);
  ClockTime diff = clock_sub({11, 100}, {10, 200});
  EXPECT_EQ(diff.sec, 0);
  EXPECT_EQ(diff.usec, 999900);
}

}  // namespace
}  // namespace rv
