#include "track/track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "files/stream.h"
#include "support/gzip.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "sys/messages.h"
#include "track/roost.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/tileinfo.h"

namespace rv {
namespace {

TEST(TrackList, KeysFromHeightFieldPathsOnceEach) {
  std::vector<std::string> keys = track_keys_from_paths({
      "tracks/a/terrain.hf",
      "tracks/a/terrain.hf.gz",  // a second variant of the same track
      "tracks/A/terrain.hf.scram",
      "tracks/b/terrain.hf.gz.scram",
      "tracks/c/terrain.hfx",
      "tracks/c/terrain.png",
      "terrain.hf",  // no directory: no key
      "x/y/z/terrain.hf.gz",
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"tracks/a", "tracks/b", "x/y/z"}));
}

TEST(TrackList, DescFirstLine) {
  EXPECT_EQ(desc_long_name("Rabbit Hill\r\nA sandy track\n"), "Rabbit Hill");
  EXPECT_EQ(desc_long_name("Rabbit Hill"), "Rabbit Hill");
  EXPECT_EQ(desc_long_name(std::string("Hill\0tail", 9)), "Hill");
  EXPECT_EQ(desc_long_name(std::string(5000, 'n')).size(), kLongNameMax);
}

// The exchange sort of the menus' list: keys travel with their names, and the
// order of names equal but for case is the one the exchanges leave.
TEST(TrackList, SortIgnoresCaseKeysFollow) {
  TrackList l;
  l.long_names = {"b", "Beta", "a", "B", "alpha"};
  l.track_keys = {"k0", "k1", "k2", "k3", "k4"};
  sort_track_list(l);
  EXPECT_EQ(l.long_names, (std::vector<std::string>{"a", "alpha", "B", "b", "Beta"}));
  EXPECT_EQ(l.track_keys, (std::vector<std::string>{"k2", "k4", "k3", "k0", "k1"}));
}

// A home folder and a data folder in a temporary directory.
class TrackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({dir.file("home"), dir.file("data")});
    data("t/dirt.png", "picture");
    track_reset();
    messages_reset();
  }
  void TearDown() override {
    if (track_loaded()) unload_track();
    track_reset();
    terrain_module_reset();
    ground_types_clear();
    messages_reset();
    roost_forget_billboards();
    index_free();
  }
  void data(const std::string& rel, const std::string& bytes) { dir.write("data/" + rel, bytes); }
  void home(const std::string& rel, const std::string& bytes) { dir.write("home/" + rel, bytes); }
  test::TempDir dir;
};

TEST_F(TrackFiles, ScanListsVariantsOnceSortedByLongName) {
  data("tracks/zeta/terrain.hf.gz", "x");
  data("tracks/zeta/desc", "Zeta Ridge\r\nsecond line\r\n");
  data("tracks/scr/terrain.hf.scram", "x");  // no desc: listed under its key
  data("tracks/alpha/terrain.hf", "x");
  data("tracks/alpha/desc", "alpha");
  data("tracks/Alpha2/terrain.hf", "x");
  data("tracks/Alpha2/desc", "ALPHA\n");
  data("tracks/beta/terrain.hf", "x");
  data("tracks/beta/terrain.hf.gz", "x");
  data("tracks/beta/desc", "Beta");
  home("tracks/beta/terrain.hf.gz", "x");  // the same track again in the home folder
  data("tracks/blank/terrain.hf", "x");
  data("tracks/blank/desc", "\nname on the second line\n");
  data("tracks/other/terrain.png", "x");

  ASSERT_EQ(scan_tracks(), 1);
  const TrackList& l = track_list();
  ASSERT_EQ(l.long_names.size(), 6u);
  EXPECT_EQ(l.long_names[0].size(), 5u);  // "alpha" and "ALPHA" side by side
  EXPECT_EQ(l.long_names[1].size(), 5u);
  EXPECT_NE(l.track_keys[0], l.track_keys[1]);
  EXPECT_EQ(std::vector<std::string>(l.long_names.begin() + 2, l.long_names.end()),
            (std::vector<std::string>{"Beta", "tracks/blank", "tracks/scr", "Zeta Ridge"}));
  EXPECT_EQ(l.track_keys[2], "tracks/beta");
  EXPECT_EQ(l.track_keys[5], "tracks/zeta");
  EXPECT_EQ(track_long_name("tracks/zeta"), "Zeta Ridge");
  EXPECT_EQ(track_long_name("tracks/nowhere"), "tracks/nowhere");
}

TEST_F(TrackFiles, ScanWithoutTracks) {
  data("readme.txt", "no tracks here");
  EXPECT_EQ(scan_tracks(), 0);
  EXPECT_EQ(track_count(), 0);
}

class TrackLoad : public TrackFiles {
 protected:
  void SetUp() override {
    TrackFiles::SetUp();
    data("tracks/hill/terrain.hf", height_field);
    data("tracks/hill/shading.ppm", "P6\n129 129\n255\n" + std::string(129 * 129 * 3, char(200)));
    data("tracks/hill/tilemap", std::string(64 * 64, char(0)));
    data("tracks/hill/tileinfo", "texture @t/dirt.png\naddtile\n");
    data("tracks/hill/timing_gates", "gates");
    data("tracks/hill/statues", "statues");
    data("tracks/hill/lighting", "sun_vector [ 1 2 1 ]\n");
    data("tracks/hill/cameras", "cams");
    data("tracks/hill/billboards", "boards");
    data("tracks/hill/desc", "Hill");
    data("shapes/rock.shp", "rock shape");
    data("shapes/tree.shp", "tree shape");
    data("models/rock.jm", "rock model");
  }
  // The smallest ground: 64 x 64 tiles, raw samples all 0 (flat at height 0).
  const std::string height_field = "6 4.0 0 100\n:" + std::string(129 * 129 * 2, char(0));
  Ripemd160Digest load_hash() {
    set_current_track("tracks/hill");
    EXPECT_EQ(load_track(), 1);
    Ripemd160Digest h = track_hash();
    unload_track();
    return h;
  }
};

TEST_F(TrackLoad, LoadsTheGroundAndHashesTheContent) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("tracks/hill");
  ASSERT_EQ(load_track(), 1);
  EXPECT_TRUE(track_loaded());
  EXPECT_EQ(current_track_long_name(), "Hill");
  EXPECT_TRUE(terrain().loaded());
  EXPECT_EQ(terrain().ground_type_count, 1);
  ASSERT_EQ(ground_types().size(), 1u);
  // terrain.hf, tilemap, tileinfo (no terrain.png or texturelist), timing_gates,
  // statues.
  std::string content =
      height_field + std::string(64 * 64, char(0)) + "texture @t/dirt.png\naddtile\n" + "gates" + "statues";
  EXPECT_EQ(ripemd160_hex(track_hash()), ripemd160_hex(ripemd160(content)));

  unload_track();
  EXPECT_FALSE(track_loaded());
  EXPECT_FALSE(terrain().loaded());
  EXPECT_TRUE(ground_types().empty());
}

TEST_F(TrackLoad, HashFollowsGroundAndShapesNotLooks) {
  const Ripemd160Digest base = load_hash();
  struct Change {
    std::string file;
    bool changes_hash;
  } changes[] = {
      {"tracks/hill/lighting", false}, {"tracks/hill/cameras", false},    {"tracks/hill/billboards", false},
      {"tracks/hill/flaggers", false}, {"models/rock.jm", false},         {"tracks/hill/desc", false},
      {"tracks/hill/tilemap", true},   {"tracks/hill/terrain.hf", true},  {"tracks/hill/timing_gates", true},
      {"tracks/hill/statues", true},   {"tracks/hill/terrain.png", true}, {"tracks/hill/tileinfo", true},
  };
  for (const Change& c : changes) {
    std::string path = dir.file("data/" + c.file);
    std::string old = test::TempDir::read(path);
    dir.write("data/" + c.file, old + "!");
    Ripemd160Digest h = load_hash();
    EXPECT_EQ(h != base, c.changes_hash) << c.file;
    if (old.empty())
      std::remove(path.c_str());
    else
      dir.write("data/" + c.file, old);
  }
  EXPECT_EQ(load_hash(), base);
  // The home folder's copy of a file is the one hashed.
  home("tracks/hill/tilemap", std::string(64 * 64, char(0)) + "!");
  EXPECT_NE(load_hash(), base);
}

TEST_F(TrackLoad, NamesOutsideTheGameFoldersAreRefused) {
  // A real shape just outside the data folder, where a hostile name points.
  dir.write("secret.shp", "1\n0 1 0 1 0.6 5000 500\n");
  const std::string names[] = {dir.file("secret.shp"),     "../secret.shp",
                               "@../secret.shp",           "@tracks/../../secret.shp",
                               "../../../../etc/hostname", "/etc/hostname"};
  for (const std::string& name : names) {
    data("tracks/hill/statues", "[80 0 80] 0 null null " + name + "\n");
    messages_reset();
    set_current_track("tracks/hill");
    ASSERT_EQ(load_track(), 1) << name;
    ASSERT_EQ(statue_count(), 1) << name;
    EXPECT_EQ(statues()[0].shape, nullptr) << name;
    EXPECT_EQ(test::messages_shown().back(),
              "Refused '" + name + "' (named in '@tracks/hill/statues'): outside the game's folders");
    unload_track();
  }
  // Named from inside, the same shape counts: it was the name that was refused.
  dir.write("data/secret.shp", test::TempDir::read(dir.file("secret.shp")));
  data("tracks/hill/statues", "[80 0 80] 0 null null secret.shp\n");
  set_current_track("tracks/hill");
  ASSERT_EQ(load_track(), 1);
  EXPECT_NE(statues()[0].shape, nullptr);
}

TEST_F(TrackLoad, TrackFilesThatInflateWithoutEndAreRefused) {
  // 65 MiB of zeros behind the height field: more than any field's file.
  home("tracks/hill/terrain.hf.gz", test::gzip(height_field, size_t{65} << 20));
  set_current_track("tracks/hill");
  EXPECT_EQ(load_track(), 0);
  EXPECT_FALSE(track_loaded());
  EXPECT_FALSE(terrain().loaded());
  EXPECT_STREQ(message_line(0), "'@tracks/hill/terrain.hf' is too large for a track file");
}

TEST_F(TrackLoad, MissingHeightFieldFailsCleanly) {
  data("tracks/flat/tilemap", "tiles");
  data("tracks/flat/desc", "Flat");
  ASSERT_EQ(scan_tracks(), 1);  // no height field: not even listed
  set_current_track("tracks/flat");
  EXPECT_EQ(load_track(), 0);
  EXPECT_FALSE(track_loaded());
  EXPECT_FALSE(terrain().loaded());
  EXPECT_EQ(current_track_key(), "");
  EXPECT_EQ(current_track_long_name(), "");
  EXPECT_STREQ(message_line(0), "Can't open '@tracks/flat/terrain.hf'");
}

TEST_F(TrackLoad, RoostOnTheLoadedGround) {
  data("tracks/hill/tileinfo", "roost count=3 slip_threshold=0\naddtile\n");
  set_current_track("tracks/hill");
  ASSERT_EQ(load_track(), 1);
  RoostWheel w;
  w.contact = true;
  w.point = {100, 0, 100};
  w.centre = {100, 1, 100};
  w.normal = {0, 1, 0};
  w.axle = {1, 0, 0};
  w.velocity = {0, 0, -5};
  w.angular_velocity = {-15, 0, 0};
  w.surface_velocity = {0, 0, 10};
  std::mt19937 rng(7);
  EXPECT_EQ(emit_roost(w, 100, kRoostRearSpread, 0, rng), 3);
  // Dirt thrown up comes down on the flat ground and returns to the pool.
  for (int t = 0; t < 512 && roost_live_count() > 0; ++t) step_roost_particles();
  EXPECT_EQ(roost_live_count(), 0);
}

TEST_F(TrackLoad, LoadOnlyWhenNeeded) {
  EXPECT_TRUE(track_load_needed("tracks/hill", false));  // nothing loaded
  set_current_track("tracks/hill");
  ASSERT_EQ(load_track(), 1);
  EXPECT_FALSE(track_load_needed("tracks/hill", false));
  EXPECT_TRUE(track_load_needed("tracks/hill", true));  // online races always reload
  EXPECT_TRUE(track_load_needed("tracks/other", false));
  track_request_reload();
  EXPECT_TRUE(track_load_needed("tracks/hill", false));
  EXPECT_FALSE(track_load_needed("tracks/hill", false));  // the request was used
}

TEST_F(TrackLoad, TrackInfoFile) {
  save_track_info();  // nothing loaded: nothing written
  EXPECT_TRUE(test::messages_shown().empty());
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("tracks/hill");
  ASSERT_EQ(load_track(), 1);
  messages_reset();  // what the load had to say about the junk files
  save_track_info();
  std::string bytes = test::TempDir::read(dir.file("home/tracks/hill.trackinfo"));
  EXPECT_EQ(bytes, "dir=tracks/hill\nlongname=Hill\nfirstlap=0\nnormallap=0\ngatecount=0\nhash=" +
                       ripemd160_hex(track_hash()) + "\n");
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Track info saved to tracks/hill.trackinfo"});
  EXPECT_EQ(format_track_info("k", "K", 0, 1, 2, Ripemd160Digest{}),
            "dir=k\nlongname=K\nfirstlap=0\nnormallap=1\ngatecount=2\nhash=" + std::string(40, '0') + "\n");
}

TEST_F(TrackFiles, GroundTypesFromTileinfoOrTexturelist) {
  data("tracks/a/tileinfo", "texture @t/dirt.png\naddtile\nwobble\naddtile\n");
  data("tracks/b/texturelist", "dirt.png\ngrass.png\n");
  EXPECT_EQ(load_ground_types("@tracks/a"), 2);
  EXPECT_EQ(test::messages_shown(),
            std::vector<std::string>{"tileinfo warning: Unknown identifier 'wobble'\n"});
  EXPECT_EQ(load_ground_types("@tracks/b"), 2);
  EXPECT_EQ(ground_types()[1].short_name, "grass.png");
  messages_reset();
  EXPECT_EQ(load_ground_types("@tracks/c"), -1);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Can't open '@tracks/c/texturelist'"});
  EXPECT_TRUE(ground_types().empty());
}

}  // namespace
}  // namespace rv
