// The generated default data's bike, wheel, rider and head pictures, through
// the game's own texture loader: every picture a bike row or a robot rider asks
// for becomes a texture, links included, and the bike pictures carry their
// number plate colours.
#include <gtest/gtest.h>

#include <string>

#include "bike/bike_model.h"
#include "files/files.h"
#include "files/settings.h"
#include "race/identities.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

class GeneratedTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_for_tests();
    log(("VEXO_LOGFILE=" + home_.file("log.txt")).c_str());
    std::string data = RV_BINARY_DIR;
    data += "/bin";
    set_base_folders({home_.path(), data});
    file_index();
    messages_reset();
    textures_reset();
    detail_values().texture_compression = 0;
    detail_values().model_texture_skip = 0;
    window_ = test::gl_window_open(32, 32);
    ASSERT_NE(window_, nullptr) << last_error();
  }
  void TearDown() override {
    textures_purge(true);
    test::gl_window_close(window_);
    index_free();
    messages_reset();
    log_reset_for_tests();
  }
  test::TempDir home_;
  Window* window_ = nullptr;
};

TEST_F(GeneratedTextures, EveryRowAndRobotGetsItsPictures) {
  for (int i = 0; i < kBikeModelCount; ++i) {
    const BikeModel& m = bike_models()[i];
    const std::string bike = m.bike_texture, stem = bike.substr(0, bike.size() - 4);
    for (const std::string& name :
         {bike, stem + "_norm.png", stem + "_spec.png", std::string(m.wheel_texture),
          std::string(m.head_texture), std::string(m.rider_texture)})
      EXPECT_NE(texture_get(name.c_str()), 0u) << m.name << ": " << name;
    // The plate colours travel with the bike picture.
    const char* info = texture_info(texture_get(m.bike_texture));
    ASSERT_NE(info, nullptr) << m.name;
    EXPECT_NE(std::string(info).find("[numberbackground:"), std::string::npos) << m.name;
    EXPECT_NE(std::string(info).find("[numberforeground:"), std::string::npos) << m.name;
  }
  for (int i = 0; i < kIdentityCount; ++i) {
    const RobotIdentity& id = robot_identity(i);
    for (const std::string& name : {id.body_texture, id.head_texture, id.bike_texture, id.wheels_texture}) {
      if (name.empty()) continue;
      EXPECT_NE(texture_get(name.c_str()), 0u) << id.number << ": " << name;
    }
  }
  for (const char* name : {"@startgate.ppm", "@haybale.png", "@tent.png", "@banner.png", "@tree.png",
                           "@tree2.png", "@flagger.png", "@spectators.png", "@wheels_norm.png"})
    EXPECT_NE(texture_get(name), 0u) << name;
}

}  // namespace
}  // namespace rv
