// The generated tracks dressed as motocross venues: where their scenery
// stands, and the generated scenery files read back through the game's own
// readers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "course.h"
#include "dressing.h"
#include "files/files.h"
#include "frills.h"
#include "scenery_pictures.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "track/collision_shape.h"
#include "track/lighting.h"
#include "track/roost.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"
#include "track/track_cameras.h"
#include "track_files.h"

namespace rv {
namespace {

using datagen::Course;
using datagen::Dressing;

const Course& course() {
  static const Course c = datagen::make_rabbithill();
  return c;
}
const Dressing& dressing() {
  static const Dressing d = datagen::dress_course(course());
  return d;
}

// A generated track's course and dressing (with its frills' billboards) by
// its key, made once.
struct Dressed {
  Course course;
  Dressing dressing;
};
const Dressed& dressed(const std::string& key) {
  static std::map<std::string, Dressed> made;
  auto it = made.find(key);
  if (it == made.end()) {
    Dressed d;
    EXPECT_TRUE(datagen::make_course_by_key(key, &d.course)) << key;
    datagen::TrackFrills frills;
    std::string error;
    EXPECT_TRUE(datagen::dress_track(d.course, &d.dressing, &frills, &error)) << error;
    it = made.emplace(key, std::move(d)).first;
  }
  return it->second;
}

std::vector<std::string> track_keys() {
  std::vector<std::string> keys;
  for (const auto& p : datagen::course_plans()) keys.push_back(p.key);
  return keys;
}

class TrackDressing : public ::testing::TestWithParam<std::string> {};

TEST_P(TrackDressing, EverythingStandsBesideTheTrack) {
  const Course& c = dressed(GetParam()).course;
  const Dressing& d = dressed(GetParam()).dressing;
  const double w = c.world_size();
  auto inside = [&](double x, double z) { return x > 0 && z > 0 && x < w && z < w; };
  for (const auto& s : d.statues) {
    EXPECT_GE(datagen::track_clearance(c, s.x, s.z), s.radius + 1) << s.model << " at " << s.x << "," << s.z;
    EXPECT_TRUE(inside(s.x, s.z)) << s.model;
  }
  // A billboard turns to the camera: its whole width stays off the track.
  for (const auto& b : d.billboards) {
    EXPECT_GE(datagen::track_clearance(c, b.x, b.z), b.aspect * b.size / 2 + 1) << b.texture << " at " << b.x;
    EXPECT_TRUE(inside(b.x, b.z)) << b.texture;
  }
  for (const auto& f : d.flaggers) EXPECT_GE(datagen::track_clearance(c, f.flag.x, f.flag.z), 2) << f.flag.x;
  for (const auto* board : {&d.gate_board, &d.lap_board}) {
    EXPECT_GE(datagen::track_clearance(c, board->x, board->z), board->size * board->aspect / 2 + 1);
    // Big enough to read from the far gates, and hidden by no prop.
    EXPECT_GE(board->size, 6);
    for (const auto& s : d.statues)
      EXPECT_GE(std::hypot(s.x - board->x, s.z - board->z), s.radius + board->size * board->aspect / 2)
          << s.model << " at " << s.x << "," << s.z;
  }
  // Painted markings are on the track itself.
  for (const auto& m : d.decals) EXPECT_LT(datagen::track_clearance(c, m.x, m.z), 0) << m.texture;
  // A venue, not an empty field: bales round the turns, the pits, trees,
  // a crowd, marshals at the start and the big jumps.
  std::map<std::string, int> models, pictures;
  for (const auto& s : d.statues) models[s.model]++;
  for (const auto& b : d.billboards) pictures[b.texture]++;
  EXPECT_GE(models["@haybale.jm"], 80);
  EXPECT_EQ(models["@tent.jm"], 5);
  EXPECT_GE(pictures["@tree.png"] + pictures["@tree2.png"], c.dressing.trees * 3 / 4);
  EXPECT_GE(pictures["@spectators.png"], 10);
  EXPECT_GE(d.flaggers.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackDressing, ::testing::ValuesIn(track_keys()),
                         [](const auto& info) { return info.param; });

TEST(RabbitHillDressing, AVenueNotAnEmptyField) {
  std::map<std::string, int> models, pictures, markings;
  for (const auto& s : dressing().statues) models[s.model]++;
  for (const auto& b : dressing().billboards) pictures[b.texture]++;
  for (const auto& m : dressing().decals) markings[m.texture]++;
  EXPECT_GE(models["@haybale.jm"], 100);
  EXPECT_GE(models["@banner.jm"], 12);
  EXPECT_EQ(models["@tent.jm"], 5);
  EXPECT_GE(pictures["@tree.png"] + pictures["@tree2.png"], 200);
  EXPECT_GE(pictures["@spectators.png"], 12);
  // A marshal at the start and on each big jump (a tabletop and two doubles).
  EXPECT_EQ(dressing().flaggers.size(), 4u);
  EXPECT_EQ(models["@flagger.jm"], 4);
  EXPECT_EQ(markings["@markings/finish_line.png"], 1);
  EXPECT_EQ(markings["@markings/start_line.png"],
            int(course().gates.size()));  // across, and between the lanes
  EXPECT_GE(markings["@markings/tyre_marks.png"], 12);
}

// The data the build generated next to the programs, through the game's readers.
class DressedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"});
    track_reset();
    terrain_module_reset();
    timing_reset();
    messages_reset();
  }
  void TearDown() override {
    messages_reset();
    unload_track();
    track_reset();
    terrain_module_reset();
    timing_reset();
    roost_forget_billboards();
    shape_cache_reset();
    index_free();
  }
  test::TempDir home;
};

class DressedTrack : public DressedFolders, public ::testing::WithParamInterface<std::string> {};
using DressedRabbitHill = DressedFolders;

TEST_P(DressedTrack, LoadsWithoutAWordAndSavesBackTheSameFiles) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track(GetParam());
  ASSERT_EQ(load_track(), 1);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{});

  const Dressing& d = dressed(GetParam()).dressing;
  const size_t gates = dressed(GetParam()).course.gates.size();
  ASSERT_EQ(statues().size(), gates + d.statues.size());
  for (size_t i = 0; i < statues().size(); ++i) {
    const Statue& s = statues()[i];
    if (i < gates || s.shape_name != "") EXPECT_NE(s.shape, nullptr) << i << " " << s.shape_name;
  }
  ASSERT_EQ(billboards().size(), kRoostParticles + 2 + d.flaggers.size() + d.billboards.size());
  EXPECT_EQ(gate_board().billboard, kRoostParticles);
  EXPECT_EQ(lap_board().billboard, kRoostParticles + 1);
  EXPECT_EQ(gate_board().textures[4], "@boards/gate5.png");
  ASSERT_EQ(flaggers().size(), d.flaggers.size());
  for (const Flagger& f : flaggers()) EXPECT_GE(f.checkpoints[0], 0);
  EXPECT_EQ(terrain().decals.size(), d.decals.size());

  const TrackLighting& l = track_lighting();
  EXPECT_GT(l.fog_density, 0);
  ASSERT_EQ(l.flares.size(), 1u);
  EXPECT_EQ(l.flares[0].kind, kFlareDirection);
  EXPECT_EQ(l.flares[0].elements.size(), 6u);
  EXPECT_NEAR(dot(l.flares[0].anchor, l.sun_vector), length(l.flares[0].anchor), 1e-4f);
  // Every checkpoint has a camera that watches it.
  for (int i = 0; i < timing_gates().checkpoint_count(); ++i) EXPECT_GE(gate_camera(i), 0) << i;

  // The editor's save writes the track's own objects exactly as generated.
  EXPECT_TRUE(format_billboards(billboards(), track_first_own_billboard()) == datagen::billboards_text(d));
  EXPECT_TRUE(format_statues(statues(), track_first_own_statue()) == datagen::statues_text(d));

  // Every picture the dressing names that the generator makes itself is there.
  std::set<std::string> made;
  for (const auto& f : datagen::scenery_pictures()) made.insert("@" + f.first);
  for (const auto& m : d.decals) EXPECT_TRUE(made.count(m.texture)) << m.texture;
  for (const auto& name : gate_board().textures) EXPECT_TRUE(made.count(name)) << name;
  for (const auto& name : lap_board().textures) EXPECT_TRUE(made.count(name)) << name;
  for (const Flagger& f : flaggers()) EXPECT_TRUE(made.count(f.idle_texture) && made.count(f.waving_texture));
  for (const FlareElement& e : l.flares[0].elements) EXPECT_TRUE(made.count(e.texture)) << e.texture;
  for (const std::string& name : made) EXPECT_TRUE(index_has(name.c_str() + 1)) << name;
  // Its own sky, and the ground pictures its ground types name.
  const std::string lighting =
      test::TempDir::read(std::string(RV_BINARY_DIR) + "/bin/" + GetParam() + "/lighting");
  for (const char* face : {"n", "e", "s", "w", "u", "env"}) {
    const std::string sky = datagen::sky_picture_name(dressed(GetParam()).course.look, face);
    EXPECT_NE(lighting.find(sky), std::string::npos) << sky;
    EXPECT_TRUE(index_has(sky.c_str() + 1)) << sky;
  }
  for (const GroundType& t : ground_types())
    EXPECT_TRUE(index_has(t.tile_texture_path.c_str() + 1)) << t.tile_texture_path;
}

INSTANTIATE_TEST_SUITE_P(Tracks, DressedTrack, ::testing::ValuesIn(track_keys()),
                         [](const auto& info) { return info.param; });

TEST_F(DressedRabbitHill, HayBalesAreSolidWhereTheyStand) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("rabbithill");
  ASSERT_EQ(load_track(), 1);
  int bales = 0;
  for (int i = 0; i < int(statues().size()); ++i) {
    const Statue& s = statues()[size_t(i)];
    if (s.model != "@haybale.jm") continue;
    ++bales;
    ASSERT_NE(s.shape, nullptr);
    const std::vector<int>& near = scenery_near(s.position.x, s.position.z);
    EXPECT_TRUE(std::find(near.begin(), near.end(), i) != near.end()) << i;
    // Standing on the ground, its long side along the track.
    EXPECT_NEAR(s.position.y, terrain_height_at(terrain(), s.position.x, s.position.z), 1e-3f);
    EXPECT_GT(s.rotation[4], 0.9f);
  }
  EXPECT_GE(bales, 100);
}

}  // namespace
}  // namespace rv
