#include "sound/race_sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/tic.h"

namespace rv {
namespace {

TEST(RaceSounds, LandingsByTheirFall) {
  struct Case {
    int descent, landing;
    float impact;
  } cases[] = {
      {100, 100 + 64, 16},   // half a second of fall: 16 ft/s
      {100, 100 + 128, 32},  // a whole second
      {100, 100, 0},         // no fall
      {200, 100, 0},         // still falling (the touchdown is an old one)
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(landing_impact(c.descent, c.landing), c.impact) << c.descent << " " << c.landing;
  // Bumps are not landings; harder ones are louder, up to full.
  EXPECT_EQ(landing_volume(3), 0);
  EXPECT_EQ(landing_volume(std::nanf("")), 0);
  EXPECT_GT(landing_volume(8), 0);
  EXPECT_GT(landing_volume(20), landing_volume(10));
  EXPECT_EQ(landing_volume(60), 1);
  // Crashes and roost: never silent once they happen, never past full.
  EXPECT_GT(crash_volume(0), 0.3f);
  EXPECT_EQ(crash_volume(200), 1);
  EXPECT_EQ(crash_volume(std::nanf("")), 1);
  EXPECT_EQ(roost_volume(0), 0);
  EXPECT_EQ(roost_volume(2), 0);  // a clod or two
  EXPECT_GT(roost_volume(8), roost_volume(3));
  EXPECT_LE(roost_volume(1000), 1);
}

// The engines give way to an impact at once, by its loudness, and come back
// after the hold and the release; nothing else moves them.
TEST(RaceSounds, EnginesGiveWayToAnImpact) {
  auto db = [](float gain) { return 20 * std::log10(gain); };
  EXPECT_NEAR(db(engine_duck(0, 1)), -kDuckDb, 1e-3);
  EXPECT_NEAR(db(engine_duck(kDuckHoldSeconds, 1)), -kDuckDb, 1e-3);
  EXPECT_NEAR(db(engine_duck(0, kFullDuckVolume / 2)), -kDuckDb / 2, 1e-3);
  EXPECT_NEAR(db(engine_duck(0, 0.9f)), -kDuckDb, 1e-3);  // no deeper than full
  EXPECT_NEAR(db(engine_duck(kDuckHoldSeconds + kDuckReleaseSeconds / 2, 1)), -kDuckDb / 2, 1e-3);
  EXPECT_GT(engine_duck(0.3, 1), engine_duck(0.2, 1));
  for (auto [seconds, volume] :
       {std::pair{kDuckHoldSeconds + kDuckReleaseSeconds, 1.0f}, std::pair{5.0, 1.0f}, std::pair{-0.1, 1.0f},
        std::pair{0.0, 0.0f}, std::pair{0.0, std::nanf("")}, std::pair{double(std::nanf("")), 1.0f}})
    EXPECT_EQ(engine_duck(seconds, volume), 1) << seconds << " s after an impact of " << volume;
}

// Another rider's impact: full up close, then half as loud at twice as far.
TEST(RaceSounds, OtherRidersImpactsFallOffWithTheirDistance) {
  struct Case {
    float distance, gain;
  } cases[] = {{0, 1},
               {kImpactNearFeet, 1},
               {2 * kImpactNearFeet, 0.5f},
               {10 * kImpactNearFeet, 0.1f},
               {std::numeric_limits<float>::infinity(), 0},
               {std::nanf(""), 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(impact_falloff(c.distance), c.gain) << c.distance;
}

TEST(RaceSounds, MomentsPlayOnceAndNeverLate) {
  const double at = 5.1;  // race seconds
  const int t = int(std::ceil(at / kTic));
  struct Case {
    int prev, now;
    bool passed;
  } cases[] = {
      {t - 3, t, true},           // the frame that crosses it
      {t - 3, t - 1, false},      // not yet
      {t, t + 2, false},          // played by the frame before
      {-1, t, false},             // a race whose first frame we see: nothing to catch up
      {t - 200, t + 100, false},  // crossed, but more than half a second ago
      {t - 2, t + 60, true},      // late, within half a second
  };
  for (const Case& c : cases) EXPECT_EQ(moment_passed(c.prev, c.now, at), c.passed) << c.prev << " " << c.now;
}

TEST(RaceSounds, CrowdGroupsByTheStands) {
  std::vector<Vec3> spectators = {{10, 0, 10},   {20, 0, 30},    {500, 0, 500},        {30, 0, 20},
                                  {510, 0, 520}, {900, 0, -900}, {std::nanf(""), 0, 0}};
  const std::vector<CrowdGroup> g = crowd_groups(spectators, 160, 2);
  ASSERT_EQ(g.size(), 2u);  // the biggest two of three
  EXPECT_EQ(g[0].billboards, 3);
  EXPECT_FLOAT_EQ(g[0].centre.x, 20);
  EXPECT_FLOAT_EQ(g[0].centre.z, 20);
  EXPECT_EQ(g[1].billboards, 2);
  EXPECT_FLOAT_EQ(g[1].centre.x, 505);
  EXPECT_TRUE(crowd_groups({}, 160, 6).empty());
}

}  // namespace
}  // namespace rv
