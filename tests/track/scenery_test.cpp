// Track scenery: lighting, billboards, statues, flaggers, the scenery grid,
// track cameras and decals, as files, as lists and as saved again.
#include "track/scenery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "sys/messages.h"
#include "track/collision_shape.h"
#include "track/crowd.h"
#include "track/decals.h"
#include "track/lighting.h"
#include "track/roost.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/timing.h"
#include "track/track.h"
#include "track/track_cameras.h"

namespace rv {
namespace {

constexpr float kPi = 3.14159265358979323846f;

void expect_vec(Vec3 v, float x, float y, float z, const std::string& what, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol) << what;
  EXPECT_NEAR(v.y, y, tol) << what;
  EXPECT_NEAR(v.z, z, tol) << what;
}

// ---- Lighting -----------------------------------------------------------------

TEST(Lighting, UnknownKeyKeepsWhatCameBeforeAndTheDefaultSky) {
  LightingFile f = parse_lighting(
      "sun_color [ 0.5 0.6 0.7 ]\n"
      "near_plane 0.5\n"
      "sun_colour [ 1 1 1 ]\n"
      "far_plane 100\n");
  expect_vec(f.lighting.sun_color, 0.5f, 0.6f, 0.7f, "sun colour");
  EXPECT_FLOAT_EQ(f.lighting.near_plane, 0.5f);
  EXPECT_FLOAT_EQ(f.lighting.far_plane, 5000);  // after the bad line: not read
  EXPECT_EQ(f.error, "Error reading lighting: Unknown identifier 'sun_colour'\n");
  EXPECT_EQ(f.lighting.sky[kSkyNorth], "@sky-n.ppm");
  EXPECT_EQ(f.lighting.sky[kSkyEast], "@sky-e.ppm");
  EXPECT_EQ(f.lighting.sky[kSkySouth], "@sky-s.ppm");
  EXPECT_EQ(f.lighting.sky[kSkyWest], "@sky-w.ppm");
  EXPECT_EQ(f.lighting.sky[kSkyUp], "@sky-u.ppm");
  EXPECT_EQ(f.lighting.environment, "@sky-env.ppm");
}

TEST(Lighting, EveryKey) {
  LightingFile f = parse_lighting(
      "  sun_vector [ 0 2 0 ]\r\n"
      "\n"
      "ambient\t[ 0.1 0.2 0.3 ]   \n"
      "global_ambient [ 0.4 0.5 0.6 ]\n"
      "sky_n @clouds-n.png\n"
      "sky_env @chrome.ppm\n"
      "fog [ 0.7 0.8 0.9 ] 0.002\n"
      "dynamic_lighting 3\n"
      "near_plane 0.125\n"
      "far_plane 3000\n");
  const TrackLighting& l = f.lighting;
  EXPECT_EQ(f.error, "");
  expect_vec(l.sun_vector, 0, 1, 0, "sun");
  expect_vec(l.ambient, 0.1f, 0.2f, 0.3f, "ambient");
  expect_vec(l.global_ambient, 0.4f, 0.5f, 0.6f, "global ambient");
  expect_vec(l.sun_color, 1, 1, 1, "sun colour default");
  EXPECT_EQ(l.sky[kSkyNorth], "@clouds-n.png");
  EXPECT_EQ(l.sky[kSkyUp], "@sky-u.ppm");
  EXPECT_EQ(l.environment, "@chrome.ppm");
  EXPECT_EQ(l.fog_color, (std::array<float, 4>{0.7f, 0.8f, 0.9f, 1}));
  EXPECT_FLOAT_EQ(l.fog_density, 0.002f);
  EXPECT_EQ(l.dynamic_lighting, 1);
  EXPECT_FLOAT_EQ(l.near_plane, 0.125f);
  EXPECT_FLOAT_EQ(l.far_plane, 3000);
  EXPECT_EQ(parse_lighting("dynamic_lighting -2\n").lighting.dynamic_lighting, 0);
  EXPECT_EQ(parse_lighting("dynamic_lighting x\n").lighting.dynamic_lighting, 0);
  // A fog line short of its density changes nothing.
  EXPECT_EQ(parse_lighting("fog [ 0.7 0.8 0.9 ]\n").lighting.fog_density, 0);
}

TEST(Lighting, ClipDistancesAreClamped) {
  struct Case {
    const char* text;
    float near_plane, far_plane;
  } cases[] = {
      {"near_plane 0\n", 0.0009765625f, 5000},
      {"near_plane 2\n", 0.875f, 5000},
      {"far_plane 0.1\n", 0.25f, 0.25f},
      {"far_plane 2000000\n", 0.25f, 1048576},
      {"near_plane -3\nfar_plane -4\n", 0.0009765625f, 0.0009765625f},
  };
  for (const Case& c : cases) {
    TrackLighting l = parse_lighting(c.text).lighting;
    EXPECT_FLOAT_EQ(l.near_plane, c.near_plane) << c.text;
    EXPECT_FLOAT_EQ(l.far_plane, c.far_plane) << c.text;
  }
}

TEST(Lighting, SunVectorIsAlwaysAUnitVector) {
  const float s = 1 / std::sqrt(3.0f), h = std::sqrt(0.5f);
  struct Case {
    const char* text;
    Vec3 sun;
  } cases[] = {
      {"", {s, s, s}},
      {"sun_vector [ 0 0 0 ]\n", {0, 1, 0}},        // no direction at all: straight up, not NaN
      {"sun_vector [ 3e38 3e38 0 ]\n", {h, h, 0}},  // no overflow on the way
      {"sun_vector [ 0 ]\n", {0, h, h}},            // the numbers not given keep theirs
  };
  for (const Case& c : cases)
    expect_vec(parse_lighting(c.text).lighting.sun_vector, c.sun.x, c.sun.y, c.sun.z, c.text);
}

TEST(Lighting, FlaresTakeAtMostEightElements) {
  std::string text;
  for (int i = 0; i < 9; ++i)
    text += "flare_element [ 0.5 " + std::to_string(i) + " ] [ 1 0.5 0.25 ] 0.1 @flare.png\n";
  text += "flare_element [ 1 2 ] [ 1 1 1 ] 0.1\n";  // no texture: not an element
  text += "flare_vector [ 1 1 0 ]\nflare_point [ 5 6 7 ]\n";
  TrackLighting l = parse_lighting(text).lighting;
  ASSERT_EQ(l.flares.size(), 2u);
  const FlareLight& sun = l.flares[0];
  EXPECT_EQ(sun.kind, kFlareDirection);
  ASSERT_EQ(sun.elements.size(), 8u);
  EXPECT_FLOAT_EQ(sun.elements[7].b, 7);
  EXPECT_FLOAT_EQ(sun.elements[0].a, 0.5f);
  expect_vec(sun.elements[0].color, 1, 0.5f, 0.25f, "colour");
  EXPECT_FLOAT_EQ(sun.elements[0].half_size, 0.1f);
  EXPECT_EQ(sun.elements[0].texture, "@flare.png");
  // A light with no elements of its own is still a light.
  EXPECT_EQ(l.flares[1].kind, kFlarePoint);
  EXPECT_TRUE(l.flares[1].elements.empty());
  expect_vec(l.flares[1].anchor, 5, 6, 7, "point");
}

TEST(Lighting, NumbersThatAreNotFiniteEndTheFile) {
  const char* bad[] = {
      "sun_vector [ 1e999 1 1 ]",  "fog [ 1 1 1 ] 1e99",
      "near_plane 1e39",           "flare_element [ 0 1e40 ] [ 1 1 1 ] 1 x.png",
      "flare_point [ 0 0 -1e39 ]", "global_ambient [ 1 1e50 1 ]",
  };
  for (const char* line : bad) {
    LightingFile f = parse_lighting(std::string("sun_color [ 0 0 0 ]\n") + line + "\nambient [ 0 0 0 ]\n");
    expect_vec(f.lighting.sun_color, 0, 0, 0, line);         // before: read
    expect_vec(f.lighting.ambient, 0.5f, 0.5f, 0.5f, line);  // after: not
    EXPECT_NE(f.error, "") << line;
    EXPECT_TRUE(f.lighting.flares.empty()) << line;
    EXPECT_TRUE(std::isfinite(f.lighting.global_ambient.y)) << line;
  }
}

TEST(Lighting, MissingFileMeansNoSkyAndNoFogAndShadesTheGround) {
  messages_reset();
  std::string text = "sun_vector [ 0 1 0 ]\nfog [ 1 1 1 ] 0.1\nbogus 1\n";
  read_lighting(&text, "@tracks/t/lighting");
  ASSERT_FALSE(test::messages_shown().empty());
  EXPECT_EQ(test::messages_shown().back(), "Error reading lighting: Unknown identifier 'bogus'\n");
  EXPECT_EQ(track_lighting().sky[kSkyWest], "@sky-w.ppm");
  expect_vec(track_terrain_light().sun_vector, 0, 1, 0, "ground's sun");
  read_lighting(nullptr, "@tracks/t/lighting");
  EXPECT_EQ(track_lighting().sky[kSkyWest], "");
  EXPECT_EQ(track_lighting().environment, "");
  EXPECT_EQ(track_lighting().fog_density, 0);
  messages_reset();
  lighting_reset();
}

// ---- Billboard texture fields -------------------------------------------------

TEST(BillboardTint, FieldsReadAndWrittenBack) {
  struct Case {
    const char* field;
    const char* name;
    std::array<uint8_t, 4> color;
    const char* written;
  } cases[] = {
      {"#ff0000#flag.png", "flag.png", {255, 0, 0, 255}, "#ff0000#flag.png"},
      {"#ffffff#flag.png", "flag.png", {255, 255, 255, 255}, "flag.png"},
      {"#12345g#x.png", "#12345g#x.png", {255, 255, 255, 255}, "#12345g#x.png"},
      {"#00FF80#a.png", "a.png", {0, 255, 128, 255}, "#00ff80#a.png"},
      {"#ff0000", "#ff0000", {255, 255, 255, 255}, "#ff0000"},
      {"flag.png", "flag.png", {255, 255, 255, 255}, "flag.png"},
      // A white picture whose own name looks like a tint keeps its white tint.
      {"#ffffff##00ff00#x.png", "#00ff00#x.png", {255, 255, 255, 255}, "#ffffff##00ff00#x.png"},
  };
  for (const Case& c : cases) {
    TintedName t = parse_tinted_name(c.field);
    EXPECT_EQ(t.name, c.name) << c.field;
    EXPECT_EQ(t.color, c.color) << c.field;
    EXPECT_EQ(format_tinted_name(t.name, t.color), c.written) << c.field;
  }
}

// ---- Statue looks ---------------------------------------------------------------

TEST(StatueMaps, CandidatesFromTextureThenModel) {
  using V = std::vector<std::string>;
  EXPECT_EQ(statue_map_candidates("@rock.png", "@rock.jm", "_norm"),
            (V{"@rock_norm.seq", "@rock_norm.png", "@rock_norm.ppm", "@rock_norm.seq", "@rock_norm.png",
               "@rock_norm.ppm"}));
  EXPECT_EQ(statue_map_candidates("@wall-repeat.png", "@shed.jm", "_spec"),
            (V{"@wall_spec-repeat.seq", "@wall_spec-repeat.png", "@wall_spec-repeat.ppm", "@shed_spec.seq",
               "@shed_spec.png", "@shed_spec.ppm"}));
  EXPECT_EQ(statue_map_candidates("plain", "@m.jm", "_norm"),
            (V{"@m_norm.seq", "@m_norm.png", "@m_norm.ppm"}));
  EXPECT_EQ(decal_map_candidates("@marks/line.png", "_tnorm"),
            (V{"@marks/line_tnorm.png", "@marks/line_tnorm.ppm"}));
  EXPECT_TRUE(decal_map_candidates("line", "_tspec").empty());
}

// ---- The scenery lists on a ground -------------------------------------------

// A 256 ft field rising 1 in 4 along x from x = 128 on (flat before), with a
// hay-bale shape in the data folder.
class Scenery : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({dir.file("home"), dir.file("data")});
    dir.write("data/shapes/bale.shp", "2\n-1 1 0 1 0.6 5000 500\n1 1 0 1 0.6 5000 500\n");
    ASSERT_EQ(terrain_create(terrain(), 6, 2.0f, [](float x, float) { return x > 128 ? (x - 128) / 4 : 0; }),
              1);
    scenery_clear();
    messages_reset();
  }
  void TearDown() override {
    messages_reset();
    scenery_clear();
    track_cameras_reset();
    terrain_module_reset();
    shape_cache_reset();
    index_free();
  }
  test::TempDir dir;
};

TEST_F(Scenery, StatueHeadings) {
  const float a = -7;
  struct Case {
    float x, heading;
    std::array<float, 9> rotation;
    float facing;
  } cases[] = {
      // Facing the camera: no rotation at all, facing from 2^heading.
      {150, 4, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 16},
      // At or below -2 pi: upright even on the slope, turned by -heading when drawn.
      {150, a, {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)}, 0},
      // Heading 0 on the slope: up is the ground normal (-1/4, 1, 0) made unit.
      {150, 0, {0.970143f, 0.242536f, 0, -0.242536f, 0.970143f, 0, 0, 0, 1}, 0},
      {50, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    const int i = add_statue(c.x, 2, 40, c.heading, "@post.jm", nullptr, nullptr);
    ASSERT_GE(i, 0);
    const Statue& s = statues()[size_t(i)];
    for (int k = 0; k < 9; ++k)
      EXPECT_NEAR(s.rotation[size_t(k)], c.rotation[size_t(k)], 1e-5f) << c.heading << " " << k;
    EXPECT_FLOAT_EQ(s.facing_distance, c.facing) << c.heading;
    EXPECT_FLOAT_EQ(s.position.y, terrain_height_at(terrain(), c.x, 40) + 2) << c.heading;
  }
  // Drawn on flat ground, heading a puts the right axis at (cos a, 0, sin a).
  const std::array<float, 9> r = statue_rotation(terrain(), 50, 40, 0.5f);
  EXPECT_NEAR(r[0], std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(r[6], std::sin(0.5f), 1e-6f);
  // The gates' swing about the right axis: the backward side rises to where
  // up was, up tips forward, right stays.
  const std::array<float, 9> t = swung_about_right(r, kPi / 2);
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(t[size_t(row * 3 + 2)], r[size_t(row * 3 + 1)], 1e-6f);
    EXPECT_NEAR(t[size_t(row * 3 + 1)], -r[size_t(row * 3 + 2)], 1e-6f);
    EXPECT_FLOAT_EQ(t[size_t(row * 3)], r[size_t(row * 3)]);
  }
}

TEST_F(Scenery, OnlyStatuesWithShapesAreSolid) {
  std::string text =
      "\n[10 0 10] 0 @bale.jm @bale.png @shapes/bale.shp\n"
      "[20 1 20] 0.5 null null null\n"
      "[30 0 30] 0 @bale.jm null @shapes/none.shp\n"
      "[40 0 x] 0 @bale.jm null null\n"  // not a number: the end
      "[50 0 50] 0 @bale.jm null null\n";
  dir.write("data/bale.jm", "JM1");
  dir.write("data/bale.png", "png");
  read_statues(&text, "@tracks/t/statues");
  ASSERT_EQ(statue_count(), 3);
  const Statue& bale = statues()[0];
  EXPECT_EQ(bale.model, "@bale.jm");
  EXPECT_EQ(bale.texture, "@bale.png");
  ASSERT_NE(bale.shape, nullptr);
  EXPECT_FLOAT_EQ(bale.shape->bounding_radius, std::sqrt(2.0f) + 1);
  EXPECT_EQ(statues()[1].model, "");
  EXPECT_EQ(statues()[1].shape, nullptr);
  EXPECT_EQ(statues()[2].shape, nullptr);
  EXPECT_EQ(statues()[2].shape_name, "@shapes/none.shp");  // kept: saving writes it back
  EXPECT_EQ(test::messages_shown(),
            (std::vector<std::string>{"Warning: missing shape file @shapes/none.shp"}));
  EXPECT_EQ(statue_shape_files(), (std::vector<std::string>{"@shapes/bale.shp", "", ""}));
  // A file that names the missing shape for each of its statues is told once.
  std::string more;
  for (int i = 0; i < 40; ++i)
    more += "[" + std::to_string(13 * i) + " 0 200] 0 null null @shapes/none.shp\n";
  read_statues(&more, "@tracks/t/statues");
  EXPECT_EQ(statue_count(), 43);
  EXPECT_EQ(test::messages_shown().size(), size_t(1));
  scenery_grid_build();
  EXPECT_EQ(scenery_near(10, 10), (std::vector<int>{0}));
  EXPECT_EQ(scenery_near(20, 20), (std::vector<int>{0}));  // the bale's cell: statue 1 is not in it
  EXPECT_TRUE(scenery_near(200, 200).empty());
}

TEST_F(Scenery, PilesOfSceneryAreBounded) {
  // 100 bales on one spot, then one just beyond the crowd's reach, one at its
  // edge and one far off: the pile keeps kStatueCrowdMax, the file hears of
  // the rest.
  std::string text;
  for (int i = 0; i < 100; ++i) text += "[100 0 100] 0 null null @shapes/bale.shp\n";
  text += "[100 0 112.5] 0 null null @shapes/bale.shp\n[100 0 112] 0 null null @shapes/bale.shp\n";
  text += "[300 0 300] 0 null null @shapes/bale.shp\n";
  read_statues(&text, "@tracks/t/statues");
  ASSERT_EQ(statue_count(), kStatueCrowdMax + 2);
  EXPECT_FLOAT_EQ(statues()[size_t(kStatueCrowdMax)].position.z, 112.5f);
  EXPECT_FLOAT_EQ(statues()[size_t(kStatueCrowdMax) + 1].position.x, 300);
  EXPECT_EQ(test::messages_shown(),
            std::vector<std::string>{"Warning: 37 statues of '@tracks/t/statues' left "
                                     "out: each would stand among 64 others within 12 ft"});
  scenery_grid_build();
  EXPECT_EQ(scenery_near(100, 100).size(), size_t(kStatueCrowdMax + 1));
  // Nothing else gets a statue onto the pile either (scripts, gates).
  EXPECT_FALSE(statue_room_at(100, 100));
  EXPECT_EQ(add_statue(100, 0, 101, 0, nullptr, nullptr, nullptr), -1);
  EXPECT_TRUE(statue_room_at(100, 113));

  // Billboards too: each frame that sees a pile draws it all, one over the other.
  messages_reset();
  dir.write("data/tree.png", "picture");
  std::string boards;
  for (int i = 0; i < 100; ++i) boards += "[50 0 50] 4 1 @tree.png\n";
  read_billboards(&boards, "@tracks/t/billboards");
  EXPECT_EQ(billboard_count(), kBillboardCrowdMax);
  EXPECT_EQ(test::messages_shown(),
            std::vector<std::string>{"Warning: 84 billboards of '@tracks/t/billboards' "
                                     "left out: each would stand among 16 others within "
                                     "12 ft"});
}

TEST(SceneryGrid, CellOfACoordinate) {
  const float w = 1000;  // cells of 93.75 ft between 125 and 875
  struct Case {
    float c, world;
    int cell;
  } cases[] = {
      {0, w, 0},      {124.99f, w, 0}, {125 + 93.75f + 0.01f, w, 1},
      {500, w, 4},    {874.99f, w, 7}, {1000, w, 7},
      {-1e30f, w, 0}, {1e30f, w, 7},   {NAN, w, 0},
      {500, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scenery_grid_cell(c.c, c.world), c.cell) << c.c << " in " << c.world;
}

TEST_F(Scenery, NearMergesTheCellsInStatueOrder) {
  // World 256: cells 24 ft wide from x = 32; the border between cells 0 and 1 at 56.
  const char* bale = "@shapes/bale.shp";
  ASSERT_EQ(add_statue(61, 0, 100, 0, nullptr, nullptr, bale), 0);  // cell 1 only
  ASSERT_EQ(add_statue(51, 0, 100, 0, nullptr, nullptr, bale), 1);  // cell 0 only
  ASSERT_EQ(add_statue(56, 0, 100, 0, nullptr, nullptr, bale), 2);  // both
  ASSERT_EQ(add_statue(150, 0, 100, 0, nullptr, nullptr, bale), 3);
  scenery_grid_build();
  EXPECT_EQ(scenery_near(56, 100), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(scenery_near(40, 100), (std::vector<int>{1, 2}));  // one cell: its own list
  EXPECT_EQ(scenery_near(150, 100), (std::vector<int>{3}));
}

TEST_F(Scenery, FlaggersMakeTheirBillboardsInOrder) {
  std::string text =
      "[ 10 5 10 ] [ 10 1 12 ] 4 2 1.5 #ff0000#gate1.png gate2.png gate3.png gate4.png gate5.png\n"
      "[ 20 6 20 ] 3 1.5 lap1.png lap2.png lap3.png lap4.png\n"
      "[ 30 0 30 ] 5 0.5 -5 2 99 -1 flag_idle.png flag_wave.png\n"
      "[ 40 0 40 ] 5 0.5 0 1 2 3 idle_only.png\n";
  read_flaggers(&text, 3, "@tracks/t/flaggers");
  ASSERT_EQ(billboard_count(), 4);
  const GateBoard& gate = gate_board();
  EXPECT_EQ(gate.billboard, 0);
  expect_vec(gate.start, 10, 5, 10, "gate start");
  expect_vec(gate.end, 10, 1, 12, "gate end");
  EXPECT_FLOAT_EQ(gate.travel_time, 1.5f);
  EXPECT_EQ(gate.textures, (std::array<std::string, 5>{"@gate1.png", "@gate2.png", "@gate3.png", "@gate4.png",
                                                       "@gate5.png"}));
  EXPECT_EQ(billboards()[0].color, (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(billboards()[0].size, 4);
  EXPECT_FLOAT_EQ(billboards()[0].aspect, 2);
  EXPECT_EQ(lap_board().billboard, 1);
  EXPECT_EQ(lap_board().textures[3], "@lap4.png");
  // The last flagger has no waving picture: its billboard stands, it waves not.
  ASSERT_EQ(flaggers().size(), 1u);
  const Flagger& f = flaggers()[0];
  EXPECT_EQ(f.billboard, 2);
  // Plain names are the game's files: "@" is understood.
  EXPECT_EQ(f.idle_texture, "@flag_idle.png");
  EXPECT_EQ(f.waving_texture, "@flag_wave.png");
  EXPECT_EQ(f.checkpoints, (std::array<int, 4>{-1, 2, 2, -1}));
  EXPECT_EQ(billboards()[3].texture, "@idle_only.png");

  // No checkpoints: nothing to watch.
  scenery_clear();
  read_flaggers(&text, 0, "@tracks/t/flaggers");
  EXPECT_EQ(flaggers()[0].checkpoints, (std::array<int, 4>{-1, -1, -1, -1}));
  // A gate board short of its nine numbers: the file is ignored.
  scenery_clear();
  std::string short_gate = "[ 10 5 10 ] [ 10 1 ] 4 2 1.5 a b c d e\n";
  read_flaggers(&short_gate, 3, "@tracks/t/flaggers");
  EXPECT_EQ(billboard_count(), 0);
  EXPECT_EQ(gate_board().billboard, -1);
  EXPECT_FLOAT_EQ(gate_board().travel_time, 1);
}

TEST_F(Scenery, BillboardsStandOnTheGround) {
  std::string text =
      "\n[ 150 2 40 ] 6 0.5 @tree.png\n"
      "[150 0 40] 4 1 #00ff00#@banner.png\n"
      "[1 2 3] 4 x @bad.png\n"
      "[1 2 3] 4 5 @after.png\n";
  read_billboards(&text, "@tracks/t/billboards");
  ASSERT_EQ(billboard_count(), 2);
  const Billboard& tree = billboards()[0];
  expect_vec(tree.position, 150, 5.5f + 2, 40, "tree");
  EXPECT_FLOAT_EQ(tree.height, 2);
  EXPECT_EQ(tree.texture, "@tree.png");
  EXPECT_FALSE(tree.hidden);
  EXPECT_EQ(billboards()[1].color, (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(Scenery, AFullListAddsNothingAndGivesNoIndex) {
  for (int i = 0; i < kMaxBillboards; ++i) ASSERT_EQ(add_billboard(1, 0, 1, 1, 1, "@a.png"), i);
  EXPECT_EQ(add_billboard(1, 0, 1, 1, 1, "@a.png"), -1);
  EXPECT_EQ(billboard_count(), kMaxBillboards);
  scenery_clear();
  EXPECT_EQ(add_billboard(NAN, 0, 1, 1, 1, "@a.png"), -1);
  EXPECT_EQ(add_statue(1, INFINITY, 1, 0, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(billboard_count() + statue_count(), 0);
}

TEST_F(Scenery, PoseBonesAreBounded) {
  ASSERT_EQ(add_statue(1, 0, 1, 0, "@flagman.jm", nullptr, nullptr), 0);
  Statue& s = *statue_at(0);
  struct Case {
    int bones;
    bool ok;
  } cases[] = {
      {0, true}, {kStatueMaxBones, true}, {kStatueMaxBones + 1, false}, {-1, false}, {1 << 30, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(statue_set_bone_count(s, c.bones), c.ok) << c.bones;
    EXPECT_EQ(s.pose.bone_count(), c.ok ? c.bones : 0) << c.bones;
    EXPECT_EQ(s.pose.rotations.size(), s.pose.centres.size());
  }
}

// ---- Track cameras ------------------------------------------------------------

TEST(TrackCameras, Lines) {
  struct Case {
    const char* text;
    std::vector<std::array<float, 5>> cameras;  // x, height, z, fov, autofovsize
    std::vector<std::pair<int, int>> gates;     // checkpoint -> camera, the rest -1
  } cases[] = {
      {"fov 40\ngate 3 7\naddcamera 10 5 20\n", {{10, 5, 20, 40, 0}}, {{3, 0}, {7, 0}}},
      {"gate 3 300 5\naddcamera 1 1 1\n", {{1, 1, 1, 90, 0}}, {{3, 0}}},
      // A gate line after the last camera would name a camera that never comes.
      {"addcamera 1 1 1\ngate 2\n", {{1, 1, 1, 90, 0}}, {}},
      {"autofovsize -12\nfov -30\naddcamera 0 0 0\naddcamera 1 1 1\ngate 1\naddcamera 2 2 2\n",
       {{0, 0, 0, 30, 12}, {1, 1, 1, 90, 0}, {2, 2, 2, 90, 0}},
       {{1, 2}}},
      {"gates 4\n  gate\t6\ngate4\ngate\naddcamera 1 2 3\n", {{1, 2, 3, 90, 0}}, {{6, 0}}},
      {"fov 0\naddcamera 1 2 3\nfov 500\naddcamera 1 2 3\n", {{1, 2, 3, 1, 0}, {1, 2, 3, 179, 0}}, {}},
      {"addcamera 1 2\n  addcamera 1 2 3\naddcamera 4 5 6 junk\n", {{4, 5, 6, 90, 0}}, {}},
      {"addcamera 1e999 0 0\naddcamera 1 1 1\n", {}, {}},
      {"gate 0 -1 4\naddcamera 1 1 1\n", {{1, 1, 1, 90, 0}}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    TrackCameras t = parse_cameras(c.text);
    ASSERT_EQ(t.cameras.size(), c.cameras.size()) << c.text;
    for (size_t i = 0; i < c.cameras.size(); ++i) {
      const TrackCamera& cam = t.cameras[i];
      const auto& want = c.cameras[i];
      EXPECT_EQ((std::array<float, 5>{cam.position.x, cam.height, cam.position.z, cam.fov, cam.autofovsize}),
                want)
          << c.text << " camera " << i;
      EXPECT_EQ(cam.yaw + cam.pitch + cam.yaw_rate + cam.pitch_rate, 0);
    }
    std::array<int, kGateCameraEntries> want;
    want.fill(-1);
    for (auto [cp, cam] : c.gates) want[size_t(cp)] = cam;
    EXPECT_EQ(t.gate_camera, want) << c.text;
  }
}

TEST_F(Scenery, CamerasStandOnTheGround) {
  std::string text = "fov 40\ngate 3 7\naddcamera 150 5 20\n";
  EXPECT_EQ(read_cameras(&text), 1);
  expect_vec(track_cameras()[0].position, 150, 5.5f + 5, 20, "camera");
  EXPECT_EQ(gate_camera(3), 0);
  EXPECT_EQ(gate_camera(256), -1);
  EXPECT_EQ(gate_camera(-1), -1);
  EXPECT_EQ(read_cameras(nullptr), 0);
  EXPECT_EQ(gate_camera(3), -1);
}

// ---- Decals -------------------------------------------------------------------

TEST_F(Scenery, DecalsAcrossCellBorders) {
  Terrain& t = terrain();  // 256 ft: decal cells 32 ft wide
  std::string text =
      "[ 32 10 ] 0 4 1 @line.png\n"
      "[ 100 100 ] 0.5 2 3 @mark.png\n"
      "[ 10 10 ] 0 2 1 @dot.png\n"
      "[ 5 5 ] 0 1e999 1 @huge.png\n"
      "[ 10 10 ] 0 2 1 @after.png\n";
  read_decals(t, &text, "@tracks/t/decals");
  ASSERT_EQ(t.decals.size(), 3u);
  auto cell = [&](int row, int col) { return t.decal_cells[size_t(row * kDecalCellSide + col)]; };
  EXPECT_EQ(cell(0, 0), (std::vector<int>{0, 2}));
  EXPECT_EQ(cell(0, 1), (std::vector<int>{0}));
  EXPECT_EQ(cell(3, 3), (std::vector<int>{1}));
  EXPECT_EQ(t.decal_stale_areas.size(), 3u);
  // A rotated decal's box holds its turned rectangle.
  const Decal& mark = t.decals[1];
  EXPECT_FLOAT_EQ(mark.sin_angle, std::sin(0.5f));
  const GroundArea box = decal_box(mark);
  EXPECT_NEAR(box.x1 - 100, std::fabs(6 * std::cos(0.5f)) / 2 + std::fabs(2 * std::sin(0.5f)) / 2, 1e-5f);
  EXPECT_NEAR(box.z1 - 100, std::fabs(2 * std::cos(0.5f)) / 2 + std::fabs(6 * std::sin(0.5f)) / 2, 1e-5f);

  // Added twice it is listed once; removed it leaves both cells.
  decal_cells_add(t, 0);
  EXPECT_EQ(cell(0, 0), (std::vector<int>{0, 2}));
  decal_cells_remove(t, 0);
  EXPECT_EQ(cell(0, 0), (std::vector<int>{2}));
  EXPECT_TRUE(cell(0, 1).empty());
  EXPECT_EQ(t.decal_stale_areas.size(), 5u);
  decal_cells_shift(t, 1, 3);
  EXPECT_EQ(cell(0, 0), (std::vector<int>{5}));
  EXPECT_EQ(cell(3, 3), (std::vector<int>{4}));

  // Sizes are bounded before anything is drawn from them.
  Decal big = make_decal({0, 0, 0, 1e9f, 1e9f, "@big.png"});
  EXPECT_FLOAT_EQ(big.size, kDecalMaxExtent);
  EXPECT_FLOAT_EQ(big.aspect * big.size, kDecalMaxExtent);
  read_decals(t, nullptr, "@tracks/t/decals");
  EXPECT_TRUE(t.decals.empty());
  EXPECT_TRUE(cell(0, 0).empty());
}

TEST_F(Scenery, DecalsSavedWithTheGround) {
  Terrain& t = terrain();
  std::string text = "[ 32 10 ] 0.25 4 1.5 @line.png\n";
  read_decals(t, &text, "@tracks/t/decals");
  ASSERT_EQ(write_decals(t, dir.file("home/tracks/x")), 1);
  const std::string saved = test::TempDir::read(dir.file("home/tracks/x/decals"));
  EXPECT_EQ(saved, "[32.000000 10.000000] 0.250000 4.000000 1.500000 @line.png\n");
  // Where nothing can be written the message says so.
  dir.write("home/blocked", "a file where a folder should be");
  EXPECT_EQ(write_decals(t, dir.file("home/blocked")), 0);
  EXPECT_EQ(test::messages_shown().back(), "Can't open 'decals'");
  // Without decals nothing is written.
  read_decals(t, nullptr, "@tracks/t/decals");
  EXPECT_EQ(write_decals(t, dir.file("home/blocked")), 1);
}

// ---- A whole track: loading order and the editor's save -------------------------

class SceneryTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({dir.file("home"), dir.file("data")});
    track_reset();
    timing_reset();
    messages_reset();
    data("tracks/t/terrain.hf", "6 4.0 0 100\n:" + std::string(129 * 129 * 2, char(0)));
    data("tracks/t/shading.ppm", "P6\n129 129\n255\n" + std::string(129 * 129 * 3, char(200)));
    data("tracks/t/tilemap", std::string(64 * 64, char(0)));
    data("tracks/t/tileinfo", "texture @t/dirt.png\naddtile\n");
    data("tracks/t/timing_gates",
         "startinggate:\n[100 0 100] 0\n[110 0 100] 0 @gate2.jm null null\n"
         "checkpoints:\n10 [100 0 50] [0 0 -1]\n10 [100 0 20] [0 0 -1]\n10 [150 0 50] [0 0 1]\n"
         "firstlap: 0 1 2\nnormallap: 0 1 2\n");
    data("startgate.shp", "1\n0 1 0 0.5 0.5 5000 500\n");
    data("haybale.shp", "1\n0 1 0 1.5 0.6 5000 500\n");
    data("tracks/t/flaggers",
         "[ 100 8 90 ] [ 100 1 90 ] 4 2 1 @g1.png @g2.png @g3.png @g4.png @g5.png\n"
         "[ 90 8 90 ] 3 1 @l1.png @l2.png @l3.png @l4.png\n"
         "[ 120 0 50 ] 5 0.5 1 -1 -1 -1 @flagger.png @flagger-wave.png\n");
    data("tracks/t/billboards", "[50 0 50] 20 0.5 @tree.png\n[60 3 50] 4 2 #ff8000#@banner.png\n");
    data("tracks/t/statues",
         "[80 0.5 80] 0 @haybale.jm @haybale.png @haybale.shp\n[85 0 80] 4 @tent.jm @tent.png null\n");
    data("tracks/t/lighting", "sun_vector [ 0 1 0 ]\nfog [ 0.8 0.8 0.9 ] 0.001\n");
    data("tracks/t/cameras", "gate 1\naddcamera 20 10 20\n");
    data("tracks/t/decals", "[ 100 110 ] 0 6 2 @startline.png\n");
    // Every picture and model the files name is there: the load says nothing.
    for (const char* name : {"t/dirt.png", "startline.png", "gate2.jm",    "g1.png",           "g2.png",
                             "g3.png",     "g4.png",        "g5.png",      "l1.png",           "l2.png",
                             "l3.png",     "l4.png",        "flagger.png", "flagger-wave.png", "tree.png",
                             "banner.png", "haybale.jm",    "haybale.png", "tent.jm",          "tent.png"})
      data(name, "");
  }
  void TearDown() override {
    messages_reset();
    if (track_loaded()) unload_track();
    track_reset();
    timing_reset();
    track_cameras_reset();
    terrain_module_reset();
    ground_types_clear();
    roost_forget_billboards();
    shape_cache_reset();
    messages_reset();
    index_free();
  }
  void data(const std::string& rel, const std::string& bytes) { dir.write("data/" + rel, bytes); }
  test::TempDir dir;
};

TEST_F(SceneryTrack, LoadsEveryFileAndSavesOnlyItsOwnObjects) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("tracks/t");
  ASSERT_EQ(load_track(), 1);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{});
  EXPECT_EQ(track_lighting().fog_density, 0.001f);
  // Gate statues first (3 ft ahead of each gate, turned with it), then the track's own.
  ASSERT_EQ(statue_count(), 4);
  const Statue& gate = statues()[0];
  expect_vec(gate.position, 100, 0, 97, "gate statue");
  EXPECT_EQ(gate.model, "@startgate.jm");
  EXPECT_EQ(gate.texture, "@startgate.ppm");
  EXPECT_NE(gate.shape, nullptr);
  EXPECT_EQ(statues()[1].texture, "");
  EXPECT_EQ(statues()[1].shape, nullptr);
  EXPECT_EQ(track_first_own_statue(), 2);
  // Roost particles, gate board, lap board and flagger, then the track's own.
  ASSERT_EQ(billboard_count(), kRoostParticles + 3 + 2);
  EXPECT_EQ(track_first_own_billboard(), kRoostParticles + 3);
  EXPECT_EQ(gate_board().billboard, kRoostParticles);
  EXPECT_EQ(flaggers()[0].checkpoints[0], 1);
  EXPECT_EQ(terrain().decals.size(), 1u);
  ASSERT_EQ(track_cameras().size(), 1u);
  EXPECT_EQ(gate_camera(1), 0);
  // Only solid statues are in the grid: the first gate's statue and the hay bale.
  EXPECT_EQ(scenery_near(100, 97), (std::vector<int>{0, 2}));

  ASSERT_EQ(write_billboards(), 1);
  ASSERT_EQ(write_statues(), 1);
  EXPECT_EQ(test::TempDir::read(dir.file("home/tracks/t/billboards")),
            "[50.000000 0.000000 50.000000] 20.000000 0.500000 @tree.png\n"
            "[60.000000 3.000000 50.000000] 4.000000 2.000000 #ff8000#@banner.png\n");
  EXPECT_EQ(test::TempDir::read(dir.file("home/tracks/t/statues")),
            "[80.000000 0.500000 80.000000] 0.000000 @haybale.jm @haybale.png @haybale.shp\n"
            "[85.000000 0.000000 80.000000] 4.000000 @tent.jm @tent.png null\n");

  // The home folder's copies are read back the same.
  unload_track();
  EXPECT_EQ(billboard_count(), 0);
  EXPECT_EQ(statue_count(), 0);
  ASSERT_EQ(load_track(), 1);
  EXPECT_EQ(statue_count(), 4);
  EXPECT_EQ(billboards().back().color, (std::array<uint8_t, 4>{255, 128, 0, 255}));
}

TEST_F(SceneryTrack, StatueShapesAreTrackContent) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("tracks/t");
  ASSERT_EQ(load_track(), 1);
  const Ripemd160Digest base = track_hash();
  unload_track();
  data("haybale.shp", "1\n0 1 0 1.25 0.6 5000 500\n");
  shape_cache_reset();
  ASSERT_EQ(load_track(), 1);
  EXPECT_NE(track_hash(), base);
  const Ripemd160Digest second = track_hash();
  unload_track();
  data("tracks/t/billboards", "");
  data("tracks/t/lighting", "");
  ASSERT_EQ(load_track(), 1);
  EXPECT_EQ(track_hash(), second);
}

TEST_F(SceneryTrack, SavingOutsideAWritableHomeSaysSo) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("tracks/t");
  ASSERT_EQ(load_track(), 1);
  // Folders where the files should go, in every base folder.
  for (const char* base : {"home", "data"}) {
    for (const char* file : {"billboards", "statues"}) {
      std::remove(dir.file(std::string(base) + "/tracks/t/" + file).c_str());
      dir.write(std::string(base) + "/tracks/t/" + file + "/in-the-way", "");
    }
  }
  EXPECT_EQ(write_billboards(), 0);
  EXPECT_EQ(write_statues(), 0);
  EXPECT_EQ(test::messages_shown(),
            (std::vector<std::string>{"Can't open 'billboards'\n", "Can't open 'statues'\n"}));
}

// ---- Malformed files ------------------------------------------------------------

TEST(SceneryFiles, MalformedInputNeverBreaksAParser) {
  std::string nul("[1 2 3] 4 5 a\0b.png\n", 21);
  std::string long_line(5000, 'x');
  const std::string inputs[] = {
      "",
      "[",
      "[ 1 2",
      "]]]][[[[",
      nul,
      long_line,
      "flare_element " + long_line,
      "sky_n " + long_line + "\nsun_vector [ 1 0 0 ]\n",
      "[ nan inf 1 ] 1 1 a b c d e f g\n",
      "[ 1e38 1e38 1e38 ] 3e38 3e38 x y z\n",
      "[ -1e38 0 0 ] [ 0 0 0 ] 0 0 0 a b c d e [ 0 0 0 ] 0 0 a b c d [ 0 0 0 ] 1 1 2147483647 -2147483648 9 "
      "9 a b\n",
      "gate 99999999999999999999 3\naddcamera 1 1 1\n",
      std::string("\xff\xfe\x00\x01", 4),
  };
  for (const std::string& in : inputs) {
    LightingFile l = parse_lighting(in);
    for (const FlareLight& f : l.lighting.flares) EXPECT_LE(f.elements.size(), size_t(kFlareMaxElements));
    EXPECT_TRUE(std::isfinite(l.lighting.sun_vector.x) && std::isfinite(l.lighting.near_plane));
    for (const BillboardLine& b : parse_billboards(in))
      EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.height) && std::isfinite(b.z) &&
                  std::isfinite(b.size));
    for (const StatueLine& s : parse_statues(in)) EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.heading));
    for (const DecalLine& d : parse_decals(in)) EXPECT_TRUE(std::isfinite(make_decal(d).size));
    FlaggersFile f = parse_flaggers(in, 4);
    for (const FlaggerLine& fl : f.flaggers)
      for (int c : fl.checkpoints) EXPECT_TRUE(c >= -1 && c < 4);
    TrackCameras c = parse_cameras(in);
    for (int g : c.gate_camera) EXPECT_TRUE(g >= -1 && g < int(c.cameras.size()));
  }
  EXPECT_EQ(parse_lighting(long_line).error,
            "Error reading lighting: Unknown identifier '" + long_line.substr(0, 950) + "'\n");
  EXPECT_EQ(parse_billboards(nul).size(), 1u);
}

}  // namespace
}  // namespace rv
