/*
 * Tests the bike resource helpers. These derive a variant model name from a custom texture's file
 * name and load the derived model, then an alternative in the texture's folder, through a
 * caller-supplied existence callback, warning when none exists. They also list texture-map
 * candidates in order, parse number-plate colours and numbers from an info string, and map model
 * uses to texture groups. The loader fixture sends the log to a temporary file so its warnings can
 * be matched word for word.
 */
#include "bike/bike_resources.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

// The variant is the text between the first and second "-" of the texture's file part. Folder text
// is ignored, so "my-de-cals/cr125-a-b.png" gives "a". That variant goes before the model's
// extension, replacing any variant the model already has after its own "-". For example,
// "cr125-blue-stripes.png" turns "@cr125_frame.jm" into "@cr125_frame-blue.jm".
TEST(BikeCustomModelName, Derivations) {
  struct Case {
    const char* model;
    const char* texture;
    const char* derived;  // null: no derivation
  } cases[] = {
      {"@cr125_frame.jm", "cr125-blue-stripes.png", "@cr125_frame-blue.jm"},
      {"@cr125_frame.jm", "decals/cr125-red-x.png", "@cr125_frame-red.jm"},
      {"@cr125_frame.jm", "cr125-red.png", nullptr},  // a single "-"
      {"@cr125_frame.jm", "cr125.png", nullptr},
      // Only the texture's file part counts.
      {"@cr125_frame.jm", "my-decals/cr125.png", nullptr},
      {"@cr125_frame.jm", "my-de-cals/cr125-a-b.png", "@cr125_frame-a.jm"},
      // A model that already carries a variant keeps the part before its "-".
      {"@cr125_frame-old.jm", "x-new-y.png", "@cr125_frame-new.jm"},
      // The "." must belong to the file part.
      {"@bikes.v2/frame", "x-new-y.png", nullptr},
      {"@frame", "x-new-y.png", nullptr},
      {"@bikes.v2/frame.jm", "x-new-y.png", "@bikes.v2/frame-new.jm"},
  };
  // out starts as "unchanged" so each case also proves that a failed derivation returns 0 and
  // leaves the output untouched.
  for (const Case& c : cases) {
    std::string out = "unchanged";
    int ok = bike_custom_model_name(c.model, c.texture, &out);
    EXPECT_EQ(ok, c.derived ? 1 : 0) << c.model << " + " << c.texture;
    EXPECT_EQ(out, c.derived ? c.derived : "unchanged") << c.model << " + " << c.texture;
  }
  // The alternative puts the derived model's file part, with "@" and any folder such as "models/"
  // dropped, into the texture's folder. A texture with no folder gives "".
  EXPECT_EQ(bike_custom_model_alternative("@cr125_frame-red.jm", "decals/cr125-red-x.png"),
            "decals/cr125_frame-red.jm");
  EXPECT_EQ(bike_custom_model_alternative("@models/cr125_frame-red.jm", "a/b/cr125-red-x.png"),
            "a/b/cr125_frame-red.jm");
  EXPECT_EQ(bike_custom_model_alternative("@cr125_frame-red.jm", "cr125-red-x.png"), "");
}

class BikeCustomModelLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VEXO_LOGFILE", dir.file("log.txt").c_str(), 1);
    log_reset_for_tests();
  }
  void TearDown() override {
    log(nullptr);
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
  }
  // Wraps bike_load_custom_model with a callback that records every name it is asked about in
  // `tried`. The callback reports a name as present only if the test listed it in `present`.
  std::string load(const char* model, const char* texture, bool warn) {
    return bike_load_custom_model(model, texture, warn, [&](const std::string& name) {
      tried.push_back(name);
      return present.count(name) > 0;
    });
  }
  std::string log_text() {
    log(nullptr);
    return test::TempDir::read(dir.file("log.txt"));
  }
  test::TempDir dir;
  std::set<std::string> present;
  std::vector<std::string> tried;
};

// The derived name is tried first and the texture-folder alternative second. Only the second
// exists here, so it is the name returned.
TEST_F(BikeCustomModelLoad, TriesDerivedThenTextureFolder) {
  present = {"decals/cr125_frame-red.jm"};
  EXPECT_EQ(load("@cr125_frame.jm", "decals/cr125-red-x.png", true), "decals/cr125_frame-red.jm");
  EXPECT_EQ(tried, (std::vector<std::string>{"@cr125_frame-red.jm", "decals/cr125_frame-red.jm"}));

  // A single "-": the row's own model, drawn with the custom texture.
  tried.clear();
  // With a single "-" no variant is derived, so only the row's own model is tried.
  present = {"@cr125_frame.jm"};
  EXPECT_EQ(load("@cr125_frame.jm", "cr125-red.png", true), "@cr125_frame.jm");
  EXPECT_EQ(tried, (std::vector<std::string>{"@cr125_frame.jm"}));

  // With nothing present the loader returns "". Its warning lists every name it tried: both names
  // when the texture has a folder, only the derived name when it has none, and the row's own model
  // when no variant exists. With warn false nothing is logged.
  present.clear();
  EXPECT_EQ(load("@cr125_frame.jm", "decals/cr125-red-x.png", true), "");
  EXPECT_EQ(load("@cr125_frame.jm", "cr125-red-x.png", true), "");
  EXPECT_EQ(load("@cr125_frame.jm", "cr125.png", true), "");
  EXPECT_EQ(load("@rider_body_fp.jm", "rider-red-x.png", false), "");
  std::string text = log_text();
  EXPECT_NE(text.find("] Warning: Can't load @cr125_frame-red.jm or decals/cr125_frame-red.jm\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("] Warning: Can't load @cr125_frame-red.jm\n"), std::string::npos);
  EXPECT_NE(text.find("] Warning: Can't load @cr125_frame.jm\n"), std::string::npos);
  EXPECT_EQ(text.find("rider_body_fp"), std::string::npos) << "warn off";
}

// Each stem gives .seq, .png and .ppm candidates in that order, with the suffix placed before the
// extension. The stems are: the custom texture itself, then that texture with its last "-" part
// removed, then that shorter name with "@" in place of its folder.
TEST(BikeTextureMaps, CandidateOrder) {
  EXPECT_EQ(bike_texture_map_names("decals/cr125-red-x.png", "@cr125.png", "_norm"),
            (std::vector<std::string>{"decals/cr125-red-x_norm.seq", "decals/cr125-red-x_norm.png",
                                      "decals/cr125-red-x_norm.ppm", "decals/cr125-red_norm.seq",
                                      "decals/cr125-red_norm.png", "decals/cr125-red_norm.ppm",
                                      "@cr125-red_norm.seq", "@cr125-red_norm.png", "@cr125-red_norm.ppm"}));
  // A default texture has no variant: only its own maps.
  EXPECT_EQ(bike_texture_map_names("@wheels.png", "@wheels.png", "_spec"),
            (std::vector<std::string>{"@wheels_spec.seq", "@wheels_spec.png", "@wheels_spec.ppm"}));
  // A texture without an extension gets the suffix appended directly. The "." in the folder
  // "dir.v" does not count as an extension.
  EXPECT_EQ(bike_texture_map_names("dir.v/tex", "@wheels.png", "_spec")[0], "dir.v/tex_spec.seq");
}

// Each channel is value × 255, truncated and clamped to 0..255: 2 becomes 255, 0.5 becomes 127, -1
// becomes 0, 0.2 becomes 51, and nan becomes 0. Fewer than three values, a different tag, an empty
// string or null all give the default colour passed in.
TEST(BikeNumberPlate, ColoursAndNumber) {
  struct Case {
    const char* info;
    PlateColour want;
  } cases[] = {
      {"[numberbackground:2,0.5,-1]", {{255, 127, 0}}},
      {"x [numberbackground:0.2,0.4,1.0] y", {{51, 102, 255}}},
      {"[numberbackground:0.5,0.5]", kPlateBackground},
      {"[numberforeground:0,0,0]", kPlateBackground},
      {"[numberbackground:nan,0.5,1]", {{0, 127, 255}}},
      {"", kPlateBackground},
  };
  for (const Case& c : cases) {
    PlateColour got = bike_plate_colour(c.info, "[numberbackground:", kPlateBackground);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.rgb[i], c.want.rgb[i]) << c.info << " channel " << i;
  }
  PlateColour fg = bike_plate_colour("[numberforeground:1,1,0]", "[numberforeground:", kPlateForeground);
  EXPECT_EQ(fg.rgb[0], 255);
  EXPECT_EQ(fg.rgb[2], 0);
  EXPECT_EQ(bike_plate_colour(nullptr, "[numberforeground:", kPlateForeground).rgb[0], 0);

  // The plate number keeps at most 7 characters, and null gives "".
  EXPECT_EQ(bike_plate_number("123456789"), "1234567");
  EXPECT_EQ(bike_plate_number("42"), "42");
  EXPECT_EQ(bike_plate_number(nullptr), "");
}

// Counts the entries of kBikeModelUse by texture group: 6, 2, 3 and 1. Each entry's name is a
// pointer to a BikeModel member, so cr.*name reads that row's model; the first entry is the frame
// model. Each group has its own default texture field.
TEST(BikeModelUses, GroupsAndDefaults) {
  const BikeModel& cr = bike_models()[0];
  int per_group[4] = {};
  for (const BikeModelUse& u : kBikeModelUse) ++per_group[int(u.group)];
  EXPECT_EQ(per_group[int(BikeTextureGroup::Bike)], 6);
  EXPECT_EQ(per_group[int(BikeTextureGroup::Wheel)], 2);
  EXPECT_EQ(per_group[int(BikeTextureGroup::Rider)], 3);
  EXPECT_EQ(per_group[int(BikeTextureGroup::Head)], 1);
  EXPECT_STREQ(cr.*(kBikeModelUse[0].name), "@cr125_frame.jm");
  EXPECT_STREQ(bike_group_default_texture(cr, BikeTextureGroup::Bike), "@cr125.png");
  EXPECT_STREQ(bike_group_default_texture(cr, BikeTextureGroup::Wheel), "@wheels.png");
  EXPECT_STREQ(bike_group_default_texture(cr, BikeTextureGroup::Rider), "@rider_body.png");
  EXPECT_STREQ(bike_group_default_texture(cr, BikeTextureGroup::Head), "@rider_head.png");
}

}  // namespace
}  // namespace rv
