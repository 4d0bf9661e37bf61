#include "files/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "files/files.h"
#include "files/settings.h"
#include "files/setup_file.h"
#include "files/stream.h"
#include "support/temp_dir.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

const char* const kBikes[] = {"crf250(2008)", "kx250f(2008)", "rmz250(2008)",
                              "yz250f(2008)", "yz250f(2017)", "kx450f(2019)"};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
    log("VEXO_LOGFILE=%s", dir.file("lastlog.txt").c_str());
    messages_reset();
    settings_reset();
    // What start-up does before the file is read.
    settings_set_bike_names(kBikes, 6);
    choice_set_text(settings().setup.bike, kDefaultBike);
    apply_stability(settings().setup.stability.value);
    graphics_preset_apply(0);
  }
  void TearDown() override {
    settings_reset();
    log(nullptr);
    log_reset_for_tests();
  }
  test::TempDir dir;
};

std::string golden() {
  return test::TempDir::read(std::string(RV_SOURCE_DIR) + "/tests/files/data/config_defaults.txt");
}

TEST_F(ConfigTest, DefaultsWriteTheExpectedFile) {
  std::string expected = golden();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(config_format(), expected);
}

TEST_F(ConfigTest, WriteThenReadGivesTheSameSettings) {
  Settings& s = settings();
  s.xres = 1024;
  s.spy = 1;
  text_set(s.track, "dunes");
  choice_set_text(s.skill, "Expert");
  number_set(s.minutes, 12);
  choice_set_text(s.slot[0], "Robot (4 stroke)");
  choice_set_text(s.slot[19], "Empty");
  settings_set_video_modes({"800x600", "1024x768"});
  choice_set_text(s.video_mode, "1024x768");
  text_set(s.server_name, "race.example:8888");
  text_set(s.server_name_hist[0], "race.example:8888");
  choice_set_text(s.render_texture, "Shaders/Copy");
  number_set(s.first_person_height, 0.40625);
  choice_set_text(s.playback_mode, "Race Against");
  message_lines = 12;
  s.map_scale = 0.25f;
  choice_set_text(s.setup.bike, "kx450f(2019)");
  text_set(s.setup.name, "  Spaced  Name ");
  number_set(s.setup.stability, 37);
  apply_stability(37);
  number_set(s.setup.restricted_lock, 3.375);  // saved value overrides the preset
  number_set(s.setup.rider_mass_distribution, 0.41);
  choice_set_text(s.setup.stop_wheelies, "Front Only");
  ASSERT_TRUE(binding_parse(s.throttle_key, "(0.062500,0.937500)Joystick1.axis[1]"));
  ASSERT_TRUE(binding_parse(s.dab_key, "(k)left shift"));

  std::string first = config_format();
  EXPECT_NE(first.find("throttle_key=(0.062500,0.937500)Joystick1.axis[1]\n"), std::string::npos);

  settings_reset();
  settings_set_bike_names(kBikes, 6);
  settings_set_video_modes({"800x600", "1024x768"});
  config_parse(first);
  EXPECT_EQ(config_format(), first);
  EXPECT_EQ(s.setup.restricted_lock.value, 3.375);
  EXPECT_EQ(s.setup.name.value, "  Spaced  Name ");
  EXPECT_EQ(s.throttle_key.lo, 0.0625f);
  EXPECT_EQ(s.throttle_key.hi, 0.9375f);
  EXPECT_STREQ(s.throttle_key.axis_name, "Joystick1.axis[1]");
  EXPECT_EQ(s.throttle_key.key_name, nullptr);
}

TEST_F(ConfigTest, EmptyBindingIsNotWrittenSoItsDefaultComesBack) {
  binding_clear(settings().console_key);
  std::string text = config_format();
  EXPECT_EQ(text.find("console_key="), std::string::npos);
  settings_reset();
  config_parse(text);
  EXPECT_STREQ(settings().console_key.key_name, "t");
}

// One line (or a few) of file text and what it must leave behind.
struct Case {
  const char* name;
  std::string text;
  std::function<bool(const Settings&)> check;
};

TEST_F(ConfigTest, ParsingEdgeCases) {
  const std::string long_junk(kConfigLineMax, 'j');
  const Case cases[] = {
      {"number clamped", "fov=200\n", [](const Settings& s) { return s.fov.value == 170; }},
      {"number below range", "fov=-5\n", [](const Settings& s) { return s.fov.value == 10; }},
      {"unreadable number", "fov=abc\n", [](const Settings& s) { return s.fov.value == 110; }},
      {"number with trailing text", "fov=95deg\n", [](const Settings& s) { return s.fov.value == 95; }},
      {"non-finite number", "fov=nan\nlaps=inf\n",
       [](const Settings& s) { return s.fov.value == 110 && s.laps.value == 5; }},
      {"space before the equals sign", "laps =7\n", [](const Settings& s) { return s.laps.value == 5; }},
      {"keys are case-sensitive", "FOV=20\n", [](const Settings& s) { return s.fov.value == 110; }},
      {"no equals sign", "fov 20\n", [](const Settings& s) { return s.fov.value == 110; }},
      {"CRLF line end", "name=Kim\r\n", [](const Settings& s) { return s.setup.name.value == "Kim"; }},
      {"other white space kept", "name= Kim \t\n",
       [](const Settings& s) { return s.setup.name.value == " Kim \t"; }},
      {"value holds an equals sign", "server_name=a=b\n",
       [](const Settings& s) { return s.server_name.value == "a=b"; }},
      {"last line without newline", "laps=9", [](const Settings& s) { return s.laps.value == 9; }},
      {"later line wins", "laps=9\nlaps=3\n", [](const Settings& s) { return s.laps.value == 3; }},
      {"old bike name", "bike=crf250\n",
       [](const Settings& s) { return std::strcmp(choice_text(s.setup.bike), "crf250(2008)") == 0; }},
      {"unknown bike", "bike=moped\n",
       [](const Settings& s) { return std::strcmp(choice_text(s.setup.bike), "yz250f(2017)") == 0; }},
      {"choice by exact item", "skill=expert\nrecord=Yes\n",
       [](const Settings& s) { return s.skill.selected == 0 && s.record.selected == 1; }},
      {"stability 0", "stability=0\n",
       [](const Settings& s) {
         return s.setup.restricted_lock.value == 45 && s.setup.roll_damping.value == 40 &&
                s.setup.roll_limit_angle.value == 90;
       }},
      {"stability 50", "stability=50\n",
       [](const Settings& s) {
         return s.setup.restricted_lock.value == 7.5 && s.setup.roll_damping.value == 65;
       }},
      {"saved aid overrides stability", "stability=0\nrestricted_lock=3\n",
       [](const Settings& s) {
         return s.setup.restricted_lock.value == 3 && s.setup.roll_damping.value == 40;
       }},
      {"use_fbo=No", "use_fbo=No\n",
       [](const Settings& s) { return std::strcmp(choice_text(s.render_texture), "Hardware/Copy") == 0; }},
      {"use_fbo=Yes", "render_texture=Software\nuse_fbo=Yes\n",
       [](const Settings& s) { return std::strcmp(choice_text(s.render_texture), "Hardware/Direct") == 0; }},
      {"use_fbo unknown item", "use_fbo=maybe\n",
       [](const Settings& s) { return s.render_texture.selected == 0; }},
      {"map_scale high", "map_scale=20\n", [](const Settings& s) { return s.map_scale == 8.0f; }},
      {"map_scale low", "map_scale=0\n", [](const Settings& s) { return s.map_scale == 0.125f; }},
      {"unreadable integer", "xres=wide\n", [](const Settings& s) { return s.xres == 640; }},
      {"integer overflow", "xres=99999999999\n", [](const Settings& s) { return s.xres == 640; }},
      {"message_lines past the ring", "message_lines=5000\n",
       [](const Settings&) { return message_lines == 1000; }},
      {"negative message_lines", "message_lines=-3\n", [](const Settings&) { return message_lines == 0; }},
      {"text cut to its maximum", "number=12345\n",
       [](const Settings& s) { return s.setup.number.value == "123"; }},
      // As long as the longest server name: a name connected to is never lost.
      {"history entry of 127 kept", "server_name_hist03=" + std::string(127, 'h') + "\n",
       [](const Settings& s) { return s.server_name_hist[3].value.size() == 127; }},
      {"history entry of 128 ignored", "server_name_hist03=" + std::string(128, 'h') + "\n",
       [](const Settings& s) { return s.server_name_hist[3].value.empty(); }},
      {"ignored old key", "ground_texture_distance=5\n", [](const Settings&) { return true; }},
      {"a long line is read in pieces", long_junk + "fov=20\n",
       [](const Settings& s) { return s.fov.value == 20; }},
      {"a piece ends at a NUL byte",
       std::string("fov=2\0"
                   "0\n",
                   8),
       [](const Settings& s) { return s.fov.value == 10; }},
      {"bare key name", "throttle_key=q\n",
       [](const Settings& s) { return std::strcmp(s.throttle_key.key_name, "q") == 0; }},
      {"axis with an empty range keeps the default", "throttle_key=(0.5,0.5)Joystick1.axis[1]\n",
       [](const Settings& s) {
         return std::strcmp(s.throttle_key.key_name, "x") == 0 && s.throttle_key.axis_name == nullptr;
       }},
  };
  for (const Case& c : cases) {
    settings_reset();
    settings_set_bike_names(kBikes, 6);
    choice_set_text(settings().setup.bike, kDefaultBike);
    config_parse(c.text);
    EXPECT_TRUE(c.check(settings())) << c.name;
  }
}

TEST_F(ConfigTest, UseFboIsNeverWritten) {
  config_parse("use_fbo=No\n");
  std::string text = config_format();
  EXPECT_EQ(text.find("use_fbo"), std::string::npos);
  EXPECT_NE(text.find("render_texture=Hardware/Copy\n"), std::string::npos);
}

TEST_F(ConfigTest, TrackIsWrittenFromTheTrackChoiceOnceItHasItems) {
  config_parse("track=dunes\n");
  EXPECT_NE(config_format().find("track=dunes\n"), std::string::npos);
  choice_set_items(settings().track_choice, {"hills", "rabbithill"});
  choice_set_text(settings().track_choice, "rabbithill");
  EXPECT_NE(config_format().find("track=rabbithill\n"), std::string::npos);
}

TEST_F(ConfigTest, SetupApplyTakesOnlySetupKeys) {
  EXPECT_EQ(setup_apply("rider_yspring", "75"), 1);
  EXPECT_EQ(settings().setup.rider_yspring.value, 75);
  EXPECT_EQ(setup_apply("rider_yspring", "junk"), 1);  // taken, value unchanged
  EXPECT_EQ(settings().setup.rider_yspring.value, 75);
  EXPECT_EQ(setup_apply("fov", "50"), 0);
  EXPECT_EQ(setup_apply("Rider_yspring", "50"), 0);
}

TEST_F(ConfigTest, SetupBlockWritesToAStream) {
  std::string path = dir.file("my.setup");
  Stream* s = stream_open_path(path.c_str(), "wb");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(setup_write(s));
  ASSERT_TRUE(stream_close(s));
  std::string text = test::TempDir::read(path);
  std::string all = golden();
  size_t from = all.find("bike="), to = all.find("video_mode=");
  EXPECT_EQ(text, all.substr(from, to - from));
}

TEST_F(ConfigTest, FileInTheHomeFolder) {
  set_base_folders({dir.file("home")});
  config_read();  // no file yet: defaults stay, nothing said
  EXPECT_EQ(settings().fov.value, 110);

  number_set(settings().fov, 90);
  ASSERT_TRUE(config_write());
  EXPECT_EQ(test::TempDir::read(dir.file("home/config")), config_format());
  // Only the file itself is left: the temporary name was renamed away.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.file("home"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  settings_reset();
  config_read();
  EXPECT_EQ(settings().fov.value, 90);
  index_free();
}

TEST_F(ConfigTest, UnwritableHomeIsReportedOnlyInTheLog) {
  // The home folder's path is taken by a plain file, so nothing can be created there.
  dir.write("home", "not a folder");
  set_base_folders({dir.file("home")});
  EXPECT_FALSE(config_write());
  EXPECT_EQ(test::TempDir::read(dir.file("home")), "not a folder");
  EXPECT_EQ(message_line(0), std::string());
  EXPECT_NE(test::TempDir::read(dir.file("lastlog.txt")).find("Can't write @config"), std::string::npos);
  index_free();
}

}  // namespace
}  // namespace rv
