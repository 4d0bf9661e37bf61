/*
 * Drives the loading screen through a fake millisecond clock and a recording host, checking how
 * progress dots, status lines, the slowest-status record and the fading wheel are throttled and
 * cut. The host functions below are defined in rv itself and append whatever they are asked to
 * draw to these globals. SetUp clears the globals and starts each test from loading_reset with the
 * clock at 1000 ms.
 */
#include "sys/loading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/clock.h"
#include "sys/host.h"

namespace rv {
namespace {

int64_t g_ms = 0;
std::vector<std::string> g_drawn;
std::vector<float> g_alpha;
int g_pumped = 0;

}  // namespace

// This suite's host records what the loading screen asks it to draw.
void host_pump_events() {
  g_pumped++;
}
void host_draw_loading_status(const char* text) {
  g_drawn.push_back(text);
}
void host_draw_loading_wheel(uint32_t, float alpha) {
  g_alpha.push_back(alpha);
}
void host_fatal_teardown() {}

namespace {

class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake sleep moves the clock by at least 1 ms, so a zero-length sleep still lets time pass
    // and a wait loop can end.
    old = clock_set_hooks({[] { return g_ms; }, [](int64_t ms) { g_ms += ms > 0 ? ms : 1; }});
    g_ms = 1000;
    g_drawn.clear();
    g_alpha.clear();
    g_pumped = 0;
    loading_reset();
  }
  void TearDown() override {
    loading_reset();
    clock_set_hooks(old);
  }
  ClockHooks old;
};

TEST_F(LoadingTest, ProgressStepsEveryCallButDrawsAtMostEveryEighthSecond) {
  loading_progress("Loading");  // drawn
  g_ms += 50;
  loading_progress("Loading");  // too soon
  g_ms += 100;
  // This call comes 150 ms after the last draw, which is past the 125 ms gap, so it is drawn, and
  // it carries two dots.
  loading_progress("Loading");  // drawn, third step
  g_ms += 200;
  loading_progress("Loading");
  loading_progress("Loading");
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"Loading", "Loading..", "Loading..."}));
  EXPECT_EQ(loading_progress_step(), 1);  // wrapped round to one dot
  loading_status_logged_restart("");
  EXPECT_EQ(loading_progress_step(), 0);

  char line[80];
  std::string long_text(100, 'a');
  // A 100-character text with three dots comes out as its first 64 characters followed by the
  // dots, well inside the 80-byte line.
  loading_progress_text(line, sizeof line, long_text.c_str(), 3);
  EXPECT_EQ(std::string(line), std::string(64, 'a') + "...");
  loading_done("Track");
  EXPECT_EQ(g_drawn.back(), "Track...done");
}

TEST_F(LoadingTest, SlowestStatusKeepsTheWindowAlive) {
  loading_status("fast");
  EXPECT_EQ(g_pumped, 1);
  g_ms += 100;
  loading_status("slow");
  g_ms += 900;
  loading_status("next");
  g_ms += 10;
  loading_status("last");
  EXPECT_STREQ(loading_slowest_text(), "slow");
  // Each status is timed until the next status arrives: "slow" ran from 1100 to 2000 ms, which
  // beats "fast" at 100 ms and "next" at 10 ms.
  EXPECT_DOUBLE_EQ(loading_slowest_seconds(), 0.9);
  loading_clear_slowest();
  EXPECT_STREQ(loading_slowest_text(), "");

  std::string long_text(100, 'b');
  loading_status(long_text.c_str());
  EXPECT_EQ(g_drawn.back().size(), 79u);
}

TEST_F(LoadingTest, WheelFadesInAndIsThrottled) {
  for (int i = 0; i < 40; i++) {
    loading_tick();
    g_ms += 20;
  }
  EXPECT_EQ(loading_tick_counter(), 40u);
  // 800 ms of ticks every 20 ms redraw every 80 ms (the first clock step past 1/16 s).
  EXPECT_EQ(g_alpha.size(), 10u);
  EXPECT_EQ(g_alpha.front(), 0.0f);
  EXPECT_EQ(g_alpha.back(), 1.0f);
  EXPECT_FLOAT_EQ(loading_wheel_alpha(0.375), 0.5f);
}

}  // namespace
}  // namespace rv
