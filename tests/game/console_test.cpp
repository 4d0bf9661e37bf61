// The console without a window: how lines match the commands, what the
// commands with arguments clamp and say, the keyframe list and its files, the
// chat throttle, the names files may have, and the input line's history.
#include "game/console.h"

#include <gtest/gtest.h>

#include <string>

#include "files/files.h"
#include "files/settings.h"
#include "game/controls.h"
#include "game/mainloop.h"
#include "race/telemetry.h"
#include "support/temp_dir.h"
#include "sys/messages.h"

namespace rv {
namespace {

constexpr int32_t kEnter = 13, kUp = 1001, kDown = 1002;

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_reset();
    messages_reset();
    app_reset();
    console_reset();
    console_set_hooks({});
    console_set_views(&views);
    set_base_folders({home.path()});
    set_fixed_key_code(kFixedEnter, kEnter);
    set_fixed_key_code(kFixedUp, kUp);
    set_fixed_key_code(kFixedDown, kDown);
  }
  void TearDown() override {
    console_set_views(nullptr);
    console_reset();
    index_free();
    messages_reset();
  }
  // The newest message line.
  std::string said() const { return message_line(0); }
  void type(const std::string& text) {
    for (char c : text) console_handle_key(static_cast<unsigned char>(c));
  }
  test::TempDir home;
  ViewState views;
};

TEST_F(Console, LinesMatchExactlyByWordOrByPrefix) {
  struct Case {
    const char* line;
    int accepted;
    const char* message;  // the newest line afterwards; null: none shown
  } cases[] = {
      {"/togglefps", 1, "FPS display ON"},
      {"\\togglefps", 1, "FPS display OFF"},
      {"/togglefps ", 0, nullptr},  // an exact command takes nothing after it
      {"/ togglespy", 0, nullptr},
      {"/  messagelines 8", 1, "Maximum showing messages is now 8"},
      {"/messagelines8", 0, nullptr},  // a word command needs white space after it
      {"/fov 500", 1, "fov set"},
      {"/fov", 1, "Usage: fov <degrees>"},
      {"/mapscale 20", 1, "Map scale set to 8.000000"},
      {"/mapscale", 1, "Map scale set to 8.000000"},  // no number: the old value
      {"/log e 25", 1, "Logging 0x1, spacing 25.000000"},
      {"/log", 1, "Logging 0x0, spacing 10.000000"},
      {"/bbopt12", 1, "Billboard optimization window is now 12"},
      {"/nosuchcommand", 0, nullptr},
      {"/camangle 10 20", 0, nullptr},  // no rider to aim at
  };
  for (const Case& c : cases) {
    messages_clear();
    EXPECT_EQ(console_execute(c.line), c.accepted) << c.line;
    EXPECT_EQ(said(), c.message ? c.message : "") << c.line;
  }
  EXPECT_EQ(settings().fov.value, 170);
  EXPECT_EQ(console_execute("/fov90"), 1);  // the arguments follow the word at once
  EXPECT_EQ(settings().fov.value, 90);
  EXPECT_EQ(settings().billboard_optimize_lookahead, 12);
  EXPECT_FLOAT_EQ(settings().map_scale, 8);
  EXPECT_EQ(message_lines, 8);
  // Label logging: each "e" of the flags word sets the tyre bit, others nothing.
  EXPECT_EQ(label_flags_of("xe"), kLabelTyres);
  EXPECT_EQ(label_flags_of("abc"), 0u);
  EXPECT_EQ(label_flags_of(" e"), 0u);
}

TEST_F(Console, VisibleMessageLinesStayWithinTheRing) {
  EXPECT_EQ(console_execute("/messagelines 5000"), 1);
  EXPECT_EQ(message_lines, kMessageRingLines);
  EXPECT_EQ(console_execute("/messagelines -3"), 1);
  EXPECT_EQ(message_lines, 0);
  EXPECT_EQ(console_execute("/messagelines lots"), 1);  // no number: unchanged
  EXPECT_EQ(message_lines, 0);
}

TEST_F(Console, DeleteKeyTakesTheNearerOfTheTwoAroundTheTic) {
  std::vector<Keyframe> keys(2);
  keys[0].tic = 100;
  keys[1].tic = 300;
  EXPECT_EQ(keyframe_to_delete(keys, 180), 0);
  EXPECT_EQ(keyframe_to_delete(keys, 220), 1);
  EXPECT_EQ(keyframe_to_delete(keys, 200), 0);  // as near: the earlier
  EXPECT_EQ(keyframe_to_delete(keys, 50), 0);   // before all: the first
  EXPECT_EQ(keyframe_to_delete(keys, 900), 1);  // after all: the last
  keys.resize(1);
  EXPECT_EQ(keyframe_to_delete(keys, 100), -1);  // fewer than two: all go
}

TEST_F(Console, KeycamFilesKeepTicOrderAndStopAtAShortLine) {
  home.write("keycam/path", "1 2 3 0 0 0 1 90 300\n4 5 6 0 0 0 1 80 100\n7 8 9 0 0 0 1 70 100\n");
  EXPECT_EQ(console_execute("/readkeys path"), 1);
  EXPECT_EQ(said(), "Camera keys updated");
  ASSERT_EQ(views.keyframes.size(), 3u);
  // Sorted by tic, the file's order kept among equal tics.
  EXPECT_EQ(views.keyframes[0].tic, 100);
  EXPECT_FLOAT_EQ(views.keyframes[0].position.x, 4);
  EXPECT_FLOAT_EQ(views.keyframes[1].position.x, 7);
  EXPECT_EQ(views.keyframes[2].tic, 300);
  // Saved and read back the same.
  EXPECT_EQ(console_execute("/writekeys copy"), 1);
  EXPECT_EQ(said(), "Camera keys saved");
  views.keyframes.clear();
  EXPECT_EQ(keyframes_load("copy"), 1);
  EXPECT_EQ(views.keyframes.size(), 3u);
  // A line of eight numbers ends the reading: the keyframes before it stay.
  home.write("keycam/short", "1 2 3 0 0 0 1 90 10\n1 2 3 0 0 0 1 90\n1 2 3 0 0 0 1 90 30\n");
  EXPECT_EQ(console_execute("/readkeys short"), 1);
  EXPECT_EQ(said(), "Error reading camera keys");
  ASSERT_EQ(views.keyframes.size(), 1u);
  EXPECT_EQ(views.keyframes[0].tic, 10);
  // A file that is not there leaves the list as it was.
  EXPECT_EQ(console_execute("/readkeys missing"), 1);
  EXPECT_EQ(said(), "Error reading camera keys");
  EXPECT_EQ(views.keyframes.size(), 1u);
}

TEST_F(Console, FileNamesStayInTheirFolders) {
  for (const char* line : {"/writesetup ../escape", "/readsetup a/b", "/readsetup a\\b", "/writesetup",
                           "/writekeys ..", "/readkeys /etc/x"}) {
    messages_clear();
    EXPECT_EQ(console_execute(line), 0) << line;
    EXPECT_NE(said().find("may not be empty"), std::string::npos) << line;
  }
  for (const char* name : {"my file.txt", "../x", "a/b", "..", "x..y"})
    EXPECT_FALSE(console_send_name_ok(name)) << name;
  EXPECT_TRUE(console_send_name_ok("track_1.zip"));
  EXPECT_EQ(console_execute("/sendfile my file.txt"), 1);
  EXPECT_EQ(said(), "Filename may only contain alphanumeric characters, '_' or '.'");
  // A file that is there: pending, but there is no server to send it to.
  home.write("outgoing/lap.rvdemo", "demo");
  EXPECT_EQ(console_execute("/sendfile lap.rvdemo"), 1);
  EXPECT_EQ(said(), "Sending file");
  EXPECT_EQ(message_line(1), std::string("Not connected to server"));
  EXPECT_EQ(console().pending_file, "namefile lap.rvdemo");
  EXPECT_NE(console_transfer_file(), nullptr);
  EXPECT_EQ(console_execute("/sendfile nothere"), 1);
  EXPECT_EQ(said(), "Can't open file");
  EXPECT_EQ(message_line(1), std::string("Stopping previous transfer"));
  EXPECT_EQ(console_transfer_file(), nullptr);
}

TEST_F(Console, SetupsRoundTripThroughTheirFiles) {
  number_set(settings().setup.leveling, 33);
  EXPECT_EQ(console_execute("/writesetup mine"), 1);
  EXPECT_EQ(said(), "Setup written");
  number_set(settings().setup.leveling, 70);
  EXPECT_EQ(console_execute("/readsetup  mine "), 1);
  EXPECT_EQ(said(), "Setup updated");
  EXPECT_EQ(settings().setup.leveling.value, 33);
  EXPECT_EQ(console_execute("/readsetup other"), 1);
  EXPECT_EQ(said(), "Error reading setup");
}

TEST_F(Console, ChatWaitsTwoSecondsBetweenLines) {
  app().app_clock = 10;
  EXPECT_EQ(console_execute("hello"), 1);
  EXPECT_EQ(said(), "Not connected to server");
  app().app_clock = 11.5;
  EXPECT_EQ(console_execute("again"), 0);
  EXPECT_EQ(said(), "No one likes a spammer");
  app().app_clock = 12.5;
  EXPECT_EQ(console_execute(""), 1);  // an empty line is chat too
  // Connected: the text goes to the server.
  static std::string sent;
  ConsoleHooks h;
  h.connected = [] { return true; };
  h.send_chat = [](const char* t) { sent = t; };
  console_set_hooks(h);
  app().app_clock = 20;
  EXPECT_EQ(console_execute("gg"), 1);
  EXPECT_EQ(sent, "gg");
}

TEST_F(Console, HistoryKeepsAHundredLinesAndRecallsThem) {
  for (int i = 0; i < 100; ++i) {
    type("/togglefps");
    console_handle_key(kEnter);
  }
  EXPECT_EQ(console().history.size(), size_t(kConsoleHistory));
  type("/randdump");
  console_handle_key(kEnter);
  EXPECT_EQ(console().history.size(), size_t(kConsoleHistory));  // the oldest fell off
  EXPECT_EQ(console().history[1], "/randdump");
  EXPECT_EQ(console().history[0], "");
  // A refused line stays in the input line.
  type("/nosuch");
  console_handle_key(kEnter);
  EXPECT_EQ(console().history[0], "/nosuch");
  // Up recalls the last line; Enter runs what is shown.
  console_handle_key(kUp);
  EXPECT_EQ(console().position, 1);
  EXPECT_EQ(console().cursor, 9);
  console_handle_key(kDown);
  EXPECT_EQ(console().position, 0);
  EXPECT_EQ(console().history[0], "/nosuch");
}

TEST_F(Console, ToggleGraphAndKeycamSwitchTheirOwners) {
  const bool graph = suspension_telemetry();
  EXPECT_EQ(console_execute("/togglegraph"), 1);
  EXPECT_EQ(suspension_telemetry(), !graph);
  EXPECT_EQ(console_execute("/togglegraph"), 1);
  EXPECT_EQ(console_execute("/togglekeycam"), 1);
  EXPECT_TRUE(views.keycam);
  EXPECT_EQ(said(), "Keycam mode ON");
  EXPECT_EQ(console_execute("/addkey"), 1);
  EXPECT_EQ(console_execute("/addkey"), 1);
  EXPECT_EQ(views.keyframes.size(), 2u);
  EXPECT_EQ(console_execute("/listkeys"), 1);
  EXPECT_NE(said().find("pos = {"), std::string::npos);
  EXPECT_EQ(console_execute("/clearkeys"), 1);
  EXPECT_TRUE(views.keyframes.empty());
}

}  // namespace
}  // namespace rv
