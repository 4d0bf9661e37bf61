#include "track/tileinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rv {
namespace {

std::vector<std::string> g_loaded;

unsigned fake_texture(const char* name) {
  g_loaded.emplace_back(name);
  return static_cast<unsigned>(g_loaded.size());  // 1 is always "@roost.png"
}

GroundTypeTable parse(const std::string& text) {
  g_loaded.clear();
  return parse_tileinfo(text, fake_texture);
}

TEST(Tileinfo, NoAddtileDefinesNothing) {
  GroundTypeTable t = parse("name dirt\ntexture @t/dirt.png\nfriction 1 2\n");
  EXPECT_TRUE(t.types.empty());
  EXPECT_TRUE(t.warnings.empty());
}

TEST(Tileinfo, FrictionAndRollResistSortedGivenPointsOnly) {
  GroundTypeTable t = parse(
      "friction 0.8 10\nfriction 1.2 2\nfriction -1 2000000\n"
      "roll_resist 0 -4 0\nroll_resist 6 18 3\naddtile\n");
  ASSERT_EQ(t.types.size(), 1u);
  const GroundType& g = t.types[0];
  EXPECT_FLOAT_EQ(g.friction_points[0].coefficient, 1.2f);
  EXPECT_FLOAT_EQ(g.friction_points[0].slip_speed, 2.0f);
  EXPECT_FLOAT_EQ(g.friction_points[1].coefficient, 0.8f);
  EXPECT_FLOAT_EQ(g.friction_points[1].slip_speed, 10.0f);
  EXPECT_FLOAT_EQ(g.friction_points[2].coefficient, 0.0f);  // negative becomes 0
  EXPECT_FLOAT_EQ(g.friction_points[2].slip_speed, 1048575.0f);
  EXPECT_FLOAT_EQ(g.friction_points[3].slip_speed, kNoFrictionPoint);  // defaults behind
  EXPECT_FLOAT_EQ(g.friction_points[3].coefficient, 1.0f);
  // Speed at most 2^-20 becomes 2^-20, so it sorts first; low <= 0 and high < 0 become 0.
  EXPECT_FLOAT_EQ(g.roll_resist_points[0].speed, 1.0f / 1048576.0f);
  EXPECT_FLOAT_EQ(g.roll_resist_points[0].low, 0.0f);
  EXPECT_FLOAT_EQ(g.roll_resist_points[0].high, 0.0f);
  EXPECT_FLOAT_EQ(g.roll_resist_points[1].low, 6.0f);
  EXPECT_FLOAT_EQ(g.roll_resist_points[2].speed, 0.0f);
  EXPECT_FLOAT_EQ(g.roll_resist_points[2].low, 5.0f);
}

TEST(Tileinfo, WarningsHaveExactTexts) {
  struct Case {
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {"friction 1\n", {"tileinfo warning: bad friction parameters\n"}},
      {"friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\n"
       "friction 1 7\nfriction 1 8\nfriction 1 9\n",
       {"tileinfo warning: too many friction points\n"}},
      {"slip_function 3\nslip_function x\n",
       {"tileinfo warning: bad slip_function\n", "tileinfo warning: bad slip_function\n"}},
      {"roll_resist 1 2\n", {"tileinfo warning: bad roll_resist parameters\n"}},
      {std::string(9, ' ') + "roll_resist 1 2 3\n" +
           [] {
             std::string s;
             for (int i = 0; i < 8; ++i) s += "roll_resist 1 2 3\n";
             return s;
           }(),
       {"tileinfo warning: too many roll_resist points\n"}},
      {"erode_radius wide\n", {"tileinfo warning: bad erode_radius\n"}},
      {"erode_front_scale nan\n", {"tileinfo warning: bad erode_front_scale\n"}},
      {"erode_limit 1 2\n", {"tileinfo warning: bad erode_limit\n"}},
      {"erode_limit 0.5 1 1\nerode_limit 0.25 1 1\n",
       {"tileinfo warning: erode_limit depth <= prev depth\n"}},
      {"wobble 3\n", {"tileinfo warning: Unknown identifier 'wobble'\n"}},
      {"Name x\n", {"tileinfo warning: Unknown identifier 'Name'\n"}},
      {"roost count=x fade_a= sparkle=2 \"dig\"\n",
       {"tileinfo warning: bad count\n", "tileinfo warning: bad fade_a\n",
        "tileinfo warning: unknown roost parameter 'sparkle=2'\n",
        "tileinfo warning: unknown roost parameter 'dig'\n"}},
      {"roost\nroost\nroost\nroost\nroost count=1\n", {"tileinfo warning: too many roost types\n"}},
  };
  for (const Case& c : cases) {
    GroundTypeTable t = parse(c.text + "addtile\n");
    EXPECT_EQ(t.warnings, c.warnings) << c.text;
    EXPECT_EQ(t.types.size(), 1u) << c.text;
  }
  // Nine limits with rising depths: the ninth is refused.
  std::string limits;
  for (int i = 0; i < 9; ++i) limits += "erode_limit " + std::to_string(i) + " 1 1\n";
  GroundTypeTable t = parse(limits + "addtile\n");
  EXPECT_EQ(t.warnings, std::vector<std::string>{"tileinfo warning: too many erode limits\n"});
  EXPECT_FLOAT_EQ(t.types[0].erosion[kErodeLimitCount], 8.0f);
}

TEST(Tileinfo, HugeFilesAreReadWithinLimits) {
  // Millions of such lines once cost minutes and a gigabyte of warnings.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "x\n";
  GroundTypeTable t = parse(text + "addtile\n");
  ASSERT_EQ(t.warnings.size(), size_t(kTileinfoWarningsMax) + 1);
  EXPECT_EQ(t.warnings[0], "tileinfo warning: Unknown identifier 'x'\n");
  EXPECT_EQ(t.warnings.back(), "tileinfo warning: 900 more warnings not shown\n");
  EXPECT_EQ(t.types.size(), 1u);  // reading went on

  // A file of millions of lines is read only so far.
  std::string lines;
  for (int i = 0; i < kTileinfoLinesMax; ++i) lines += "name n\n";
  t = parse("addtile\n" + lines + "addtile\n");
  EXPECT_EQ(t.types.size(), 1u);
  EXPECT_EQ(t.warnings, std::vector<std::string>{"tileinfo warning: too many lines, the rest is ignored\n"});
}

TEST(Tileinfo, BadLinesKeepPreviousValuesAndReadingGoesOn) {
  GroundTypeTable t = parse("erode_depth 3\nerode_depth oops\nslip_function 2\nslip_function 9\naddtile\n");
  ASSERT_EQ(t.types.size(), 1u);
  EXPECT_FLOAT_EQ(t.types[0].erosion[kErodeDepth], 3.0f);
  EXPECT_EQ(t.types[0].slip_function, 2);
}

TEST(Tileinfo, RoostRecordsWithQuotesBytesAndKinds) {
  GroundTypeTable t = parse(
      "roost count=2.5 texture=\"@my textures/mud.png\" r=300 g=-1 a=7.9 fade_a=-160 fade_r=256 "
      "slow_angle=1 fast_speed=\"32\" size=x\n"
      "roost\tsplash=1 count=1e30\n"
      "roost splash=0\n"
      "addtile\n");
  ASSERT_EQ(t.types.size(), 1u);
  const RoostRecord* r = t.types[0].roost_types;
  EXPECT_EQ(r[0].kind, kRoostSpin);
  EXPECT_EQ(r[0].texture, 2u);
  EXPECT_EQ(g_loaded[1], "@my textures/mud.png");
  EXPECT_FLOAT_EQ(r[0].count, 2.5f);
  EXPECT_EQ(r[0].r, 44);   // low 8 bits of 300
  EXPECT_EQ(r[0].g, 255);  // low 8 bits of -1
  EXPECT_EQ(r[0].a, 7);
  EXPECT_EQ(r[0].fade_a, -1);  // -160 per second is -1.25 per tic, truncated
  EXPECT_EQ(r[0].fade_r, 2);
  EXPECT_FLOAT_EQ(r[0].slow_angle, 1.0f);
  EXPECT_FLOAT_EQ(r[0].fast_speed, 32.0f);
  EXPECT_FLOAT_EQ(r[0].size, 0.0f);  // bad number inside a roost line stores 0
  EXPECT_EQ(t.warnings, std::vector<std::string>{"tileinfo warning: bad size\n"});
  EXPECT_EQ(r[1].kind, kRoostSplash);
  EXPECT_FLOAT_EQ(r[1].count, kRoostCountMax);  // never more than the pool
  EXPECT_EQ(r[1].texture, 1u);                  // default "@roost.png"
  EXPECT_FLOAT_EQ(r[1].fast_angle, 3.14159265f / 16);
  EXPECT_EQ(r[1].fade_a, -2);
  EXPECT_EQ(r[2].kind, kRoostSpin);
  EXPECT_EQ(r[3].kind, kRoostOff);
}

TEST(Tileinfo, FifthRoostChangesNothing) {
  GroundTypeTable t =
      parse("roost count=1\nroost count=2\nroost count=3\nroost count=4\nroost count=5\naddtile\n");
  ASSERT_EQ(t.types.size(), 1u);
  for (int i = 0; i < kRoostTypes; ++i) EXPECT_FLOAT_EQ(t.types[0].roost_types[i].count, i + 1.0f);
}

TEST(Tileinfo, ErosionLimitsAndLoopDrivingValuesClamped) {
  GroundTypeTable t = parse(
      "erode_limit 0.5 2 3\nerode_limit 0.25 4 5\naddtile\n"
      "erode_radius 1e9\nerode_inner_radius -2\nerode_lateral_scale 0.5\naddtile\n");
  ASSERT_EQ(t.types.size(), 2u);
  const float* e = t.types[0].erosion;
  EXPECT_FLOAT_EQ(e[kErodeLimitCount], 1.0f);
  EXPECT_FLOAT_EQ(e[kErodeLimitDepths], 0.5f);
  EXPECT_FLOAT_EQ(e[kErodeLimitFirst], 2.0f);
  const float* d = t.types[1].erosion;  // no limit given: one limit (0, 1, 1)
  EXPECT_FLOAT_EQ(d[kErodeLimitCount], 1.0f);
  EXPECT_FLOAT_EQ(d[kErodeLimitDepths], 0.0f);
  EXPECT_FLOAT_EQ(d[kErodeLimitFirst], 1.0f);
  EXPECT_FLOAT_EQ(d[kErodeLimitSecond], 1.0f);
  EXPECT_FLOAT_EQ(d[kErodeRadius], kErodeRadiusMax);
  EXPECT_FLOAT_EQ(d[kErodeInnerRadius], 0.0f);
  EXPECT_FLOAT_EQ(d[kErodeLateralScale], 0.5f);
  EXPECT_FLOAT_EQ(d[kErodeMinSlope], -0.5f);
  EXPECT_FLOAT_EQ(d[kErodeOnSpeed], 15.0f);
}

TEST(Tileinfo, NamesShortNamesAndScratchReset) {
  std::string long_path = "@textures/" + std::string(60, 'x') + ".png";
  GroundTypeTable t = parse("  \t name   " + std::string(50, 'n') +
                            "\r\n"
                            "texture @textures/dirt.png\nfriction 2 3\naddtile\n"
                            "\n\r\n"
                            "texture " +
                            long_path +
                            "\naddtile\n"
                            "texture plain.png\naddtile\n");
  ASSERT_EQ(t.types.size(), 3u);
  EXPECT_EQ(t.types[0].tile_name, std::string(47, 'n'));
  EXPECT_EQ(t.types[0].short_name, "dirt.png");
  EXPECT_EQ(t.types[0].tile_texture_path, "@textures/dirt.png");
  EXPECT_EQ(t.types[1].tile_name, long_path.substr(0, 47));          // no name: the texture path
  EXPECT_FLOAT_EQ(t.types[1].friction_points[0].coefficient, 1.0f);  // scratch was reset
  EXPECT_EQ(t.types[2].short_name, "plain.png");
}

TEST(Tileinfo, StopsAt256Types) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "addtile\n";
  text += "bogus\n";
  GroundTypeTable t = parse(text);
  EXPECT_EQ(t.types.size(), 256u);
  EXPECT_TRUE(t.warnings.empty());
}

TEST(Tileinfo, TileCodes) {
  GroundTypeTable t = parse(
      "texture @t/dirt.png\naddtile\ntexture @t/grass.png\naddtile\n"
      "texture @t/dirt-grass-0110.png\naddtile\ntexture @t/dirt-alt2.png\naddtile\n"
      "texture @t/dirt-sand-1111.png\naddtile\ntexture @t/grass-dirt.png\naddtile\n"
      "texture @t/grass-dirt-01x1.png\naddtile\ntexture @t/mud-dirt-0001.png\naddtile\n");
  ASSERT_EQ(t.types.size(), 8u);
  EXPECT_EQ(t.types[0].tile_code, (0 << 16) | (0 << 8));
  EXPECT_EQ(t.types[1].tile_code, (1 << 16) | (1 << 8));
  EXPECT_EQ(t.types[2].tile_code, (0 << 16) | (1 << 8) | 6);
  EXPECT_EQ(t.types[3].tile_code, (0 << 16) | (0 << 8));
  EXPECT_EQ(t.types[4].tile_code, -256);                  // no "sand" tile
  EXPECT_EQ(t.types[5].tile_code, -256);                  // no second "-"
  EXPECT_EQ(t.types[6].tile_code, (1 << 16) | (0 << 8));  // no corner mask
  EXPECT_EQ(t.types[7].tile_code, (7 << 16) | (7 << 8));  // no "mud" tile: plain
}

TEST(Texturelist, NumbersOptionalNamesFromPath) {
  g_loaded.clear();
  GroundTypeTable t =
      parse_texturelist("textures/dirt.png\r\n\n   0.7 4 12 textures/grass one.png\n", fake_texture);
  ASSERT_EQ(t.types.size(), 2u);
  const GroundType& a = t.types[0];
  EXPECT_EQ(a.tile_texture_path, "@textures/dirt.png");
  EXPECT_EQ(a.short_name, "dirt.png");
  EXPECT_EQ(a.tile_name, "dirt.png");
  EXPECT_FLOAT_EQ(a.friction_points[7].coefficient, 1.0f);
  EXPECT_FLOAT_EQ(a.roll_resist_points[0].low, 5.0f);
  EXPECT_FLOAT_EQ(a.roll_resist_points[0].high, 15.0f);
  EXPECT_EQ(a.roost_types[0].kind, kRoostSpin);
  EXPECT_EQ(a.roost_types[1].kind, kRoostOff);
  const GroundType& b = t.types[1];
  EXPECT_EQ(b.tile_texture_path, "@textures/grass one.png");
  for (const FrictionPoint& p : b.friction_points) EXPECT_FLOAT_EQ(p.coefficient, 0.7f);
  EXPECT_FLOAT_EQ(b.friction_points[0].slip_speed, 1.0f);
  EXPECT_FLOAT_EQ(b.friction_points[1].slip_speed, kNoFrictionPoint);
  EXPECT_FLOAT_EQ(b.roll_resist_points[0].speed, 1.0f);
  EXPECT_FLOAT_EQ(b.roll_resist_points[1].speed, 0.0f);
  EXPECT_FLOAT_EQ(b.roll_resist_points[1].high, 12.0f);
  EXPECT_FLOAT_EQ(b.erosion[kErodeLimitCount], 1.0f);
  EXPECT_EQ(b.tile_code, (1 << 16) | (1 << 8));
}

}  // namespace
}  // namespace rv

#include <cmath>

#include "track/roost.h"
#include "track/scenery.h"

namespace rv {
namespace {

int shown_billboards() {
  int n = 0;
  for (const Billboard& b : billboards()) n += !b.hidden;
  return n;
}

class Roost : public ::testing::Test {
 protected:
  void SetUp() override {
    scenery_clear();
    roost_create_billboards();
    EXPECT_EQ(billboard_count(), kRoostParticles);
    EXPECT_EQ(shown_billboards(), 0);
  }
  void TearDown() override {
    roost_reset();
    roost_forget_billboards();
    scenery_clear();
  }
  static GroundType ground(RoostRecord r) {
    GroundType g;
    g.roost_types[0] = r;
    return g;
  }
  // A rear wheel of radius 1 with wheelspin on flat ground while the bike moves
  // along -z: the surface slips backwards at 10 ft/s, against the travel.
  static RoostWheel spinning_wheel() {
    RoostWheel w;
    w.contact = true;
    w.centre = {0, 1, 0};
    w.point = {0, 0, 0};
    w.normal = {0, 1, 0};
    w.axle = {1, 0, 0};
    w.velocity = {0, 0, -5};
    w.angular_velocity = {-15, 0, 0};
    w.surface_velocity = w.velocity + cross(w.angular_velocity, w.point - w.centre);
    return w;
  }
  static bool all_finite() {
    for (const RoostParticle& p : roost_live_particles())
      for (float v : {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z})
        if (!std::isfinite(v)) return false;
    return true;
  }
};

TEST_F(Roost, FractionalCountIsAProbability) {
  RoostRecord r;
  r.kind = kRoostSpin;
  r.count = 2.5f;
  GroundType g = ground(r);
  std::mt19937 rng(5489u);
  int threes = 0;
  const int kTics = 400;
  for (int t = 0; t < kTics; ++t) {
    roost_reset();
    int n = emit_roost(spinning_wheel(), g, 100, kRoostRearSpread, t, rng);
    ASSERT_TRUE(n == 2 || n == 3) << n;
    threes += n == 3;
  }
  EXPECT_GT(threes, kTics * 4 / 10);
  EXPECT_LT(threes, kTics * 6 / 10);
  // The budget caps each slot.
  roost_reset();
  EXPECT_EQ(emit_roost(spinning_wheel(), g, 1, kRoostRearSpread, 0, rng), 1);
}

TEST_F(Roost, HitsCountTheDirtComingAtARider) {
  RoostRecord r;
  // A rider at the origin riding along -z at 20 ft/s; dirt round it.
  struct Case {
    Vec3 position, velocity;
    bool hit;
  } cases[] = {
      {{0, 0, -2}, {0, 0, 5}, true},     // met head on
      {{0, 0, 2}, {0, 0, 30}, false},    // its own roost, flying off behind
      {{0, 0, -2}, {0, 0, -12}, false},  // moving with it: 8 ft/s relative, too slow
      {{0, 0, -5}, {0, 0, 5}, false},    // not there yet
      {{3, 0, 0}, {-30, 0, -20}, true},  // from the side
  };
  for (const Case& c : cases) spawn_roost_particle(c.position, c.velocity, r);
  RoostTarget targets[2];
  targets[0].velocity = {0, 0, -20};
  targets[0].radius = 3.5f;
  targets[1].centre = {100, 0, 0};  // nowhere near
  roost_hits(targets, 2, 10);
  EXPECT_EQ(targets[0].hits, 2);
  EXPECT_EQ(targets[1].hits, 0);
}

TEST_F(Roost, SpinNeedsSlipAndStartsOnTheWheel) {
  RoostRecord r;
  r.kind = kRoostSpin;
  r.count = 4;
  r.randomize = 0;
  std::mt19937 rng(1);
  RoostWheel w = spinning_wheel();
  r.slip_threshold = length(w.surface_velocity) + 0.1f;
  EXPECT_EQ(emit_roost(w, ground(r), 100, kRoostRearSpread, 0, rng), 0);
  r.slip_threshold = 4;
  RoostWheel none = w;
  none.contact = false;
  EXPECT_EQ(emit_roost(none, ground(r), 100, kRoostRearSpread, 0, rng), 0);
  EXPECT_EQ(emit_roost(w, ground(r), 100, kRoostRearSpread, 0, rng), 4);
  std::vector<RoostParticle> live = roost_live_particles();
  const RoostParticle& first = live.back();  // particle 0 starts exactly on the rim
  EXPECT_NEAR(length(first.position - w.centre), 1.0f, 1e-5f);
  EXPECT_EQ(shown_billboards(), 4);
}

TEST_F(Roost, EqualSlowAndFastSpeedsStayFinite) {
  RoostRecord r;
  r.kind = kRoostSpin;
  r.count = 20;
  r.slow_speed = r.fast_speed = 15;
  std::mt19937 rng(2);
  RoostWheel w = spinning_wheel();
  ASSERT_LT(dot(w.surface_velocity, w.velocity), 0.0f);  // the spread blend is used
  EXPECT_EQ(emit_roost(w, ground(r), 100, kRoostRearSpread, 0, rng), 20);
  EXPECT_TRUE(all_finite());
}

TEST_F(Roost, SplashThrowsSidewaysAt45DegreesAndNothingFromAStandingWheel) {
  RoostRecord r;
  r.kind = kRoostSplash;
  r.count = 2;
  r.randomize = 0;
  std::mt19937 rng(3);
  RoostWheel w = spinning_wheel();
  w.velocity = {10, -3, 0};  // the part along the normal does not count
  EXPECT_EQ(emit_roost(w, ground(r), 100, kRoostFrontSpread, 0, rng), 2);
  std::vector<RoostParticle> live = roost_live_particles();
  ASSERT_EQ(live.size(), 2u);
  for (const RoostParticle& p : live) {
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-5f);
    EXPECT_GE(p.velocity.y, 0.0f);
    EXPECT_NEAR(std::fabs(p.velocity.z), p.velocity.y, 1e-4f);
  }
  EXPECT_LE(live[1].velocity.z, 0.0f);  // particle 0 at an even tic: N + s, s = N x t = -z
  EXPECT_GE(live[0].velocity.z, 0.0f);

  roost_reset();
  RoostWheel still = w;
  still.velocity = {0, -2, 0};
  EXPECT_EQ(emit_roost(still, ground(r), 100, kRoostFrontSpread, 0, rng), 0);
  EXPECT_EQ(roost_live_count(), 0);
}

TEST_F(Roost, PoolFillsStepsAndLands) {
  RoostRecord r;
  r.size = 1;
  r.grow = 128;
  r.drag = 0;
  r.a = 1;
  r.fade_a = -2;
  r.r = 254;
  r.fade_r = 5;
  for (int i = 0; i < kRoostParticles; ++i) ASSERT_EQ(spawn_roost_particle({0, 10, 0}, {0, 16, 0}, r), 1);
  EXPECT_EQ(spawn_roost_particle({0, 10, 0}, {0, 16, 0}, r), 0);
  EXPECT_EQ(roost_live_count(), kRoostParticles);

  GroundHeightFn flat = [](float, float) { return 9.0f; };
  step_roost_particles(flat);
  RoostParticle p = roost_live_particles().front();
  EXPECT_FLOAT_EQ(p.position.y, 10.125f);
  EXPECT_FLOAT_EQ(p.velocity.y, 15.75f);
  EXPECT_FLOAT_EQ(p.size, 2.0f);
  EXPECT_EQ(p.rgba[3], 0);    // fades clamp at 0
  EXPECT_EQ(p.rgba[0], 255);  // and at 255
  // The particle's billboard follows it.
  ASSERT_NE(billboard_at(p.billboard), nullptr);
  EXPECT_FLOAT_EQ(billboard_at(p.billboard)->position.y, 10.125f);
  EXPECT_FLOAT_EQ(billboard_at(p.billboard)->size, 2.0f);

  // Up and back down: after about a second every particle is under the ground.
  for (int t = 0; t < 200 && roost_live_count() > 0; ++t) step_roost_particles(flat);
  EXPECT_EQ(roost_live_count(), 0);
  EXPECT_EQ(shown_billboards(), 0);
  EXPECT_EQ(spawn_roost_particle({0, 10, 0}, {0, 16, 0}, r), 1);  // free again
}

}  // namespace
}  // namespace rv
