// The default data set through the texture loader: every picture the game asks
// for loads with the verbose setting on, without "Can't open texture" or a
// size warning, and the bike textures hand their plate colours over through the
// texture's info text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bike/bike_resources.h"
#include "files/files.h"
#include "files/settings.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/requested_pictures.h"
#include "support/temp_dir.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

class DefaultDataGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_for_tests();
    log(("VEXO_LOGFILE=" + home_.file("log.txt")).c_str());
    log_set_verbosity(1);
    set_base_folders({home_.path(), std::string(RV_BINARY_DIR) + "/bin"});
    messages_reset();
    textures_reset();
    detail_values().texture_compression = 0;  // the software renderer compresses slowly
    detail_values().model_texture_skip = 0;
    window_ = test::gl_window_open(32, 32);
    ASSERT_NE(window_, nullptr) << last_error();
    file_index();
  }
  void TearDown() override {
    textures_purge(true);
    test::gl_window_close(window_);
    index_free();
    messages_reset();
    log_set_verbosity(0);
    log_reset_for_tests();
  }
  test::TempDir home_;
  Window* window_ = nullptr;
};

TEST_F(DefaultDataGlTest, EveryRequestedPictureLoadsWithoutWarnings) {
  const std::vector<std::string> names = test::requested_pictures();
  ASSERT_GT(names.size(), 60u);
  for (std::string name : names) {
    // Start-up asks for the interface pictures without the level skip.
    if (name == "@tach.png" || name == "@shifter.png" || name == "@pitboard.png" || name == "@title.png")
      name = "!" + name;
    EXPECT_NE(texture_get(name.c_str()), 0u) << name;
  }
  for (int i = 0; i < kMessageRingLines; ++i) {
    const std::string line = message_line(i);
    EXPECT_EQ(line.find("Can't open texture"), std::string::npos) << line;
    EXPECT_EQ(line.find("Non power of 2"), std::string::npos) << line;
    EXPECT_EQ(line.find(" reduced to "), std::string::npos) << line;
  }
}

TEST_F(DefaultDataGlTest, BikeTexturesGivePlateColours) {
  const BikeModel* rows = bike_models();
  for (int i = 0; i < kBikeModelCount; ++i) {
    const unsigned id = texture_get(rows[i].bike_texture);
    ASSERT_NE(id, 0u) << rows[i].bike_texture;
    const char* info = texture_info(id);
    ASSERT_NE(info, nullptr) << rows[i].bike_texture;
    const PlateColour none{{1, 2, 3}};
    PlateColour bg = bike_plate_colour(info, "[numberbackground:", none);
    PlateColour fg = bike_plate_colour(info, "[numberforeground:", none);
    EXPECT_FALSE(std::equal(bg.rgb, bg.rgb + 3, none.rgb)) << info;
    EXPECT_FALSE(std::equal(fg.rgb, fg.rgb + 3, none.rgb)) << info;
  }
}

}  // namespace
}  // namespace rv
