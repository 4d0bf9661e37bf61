/*
 * Tests the on-screen message lines against a fake clock: how long a burst stays visible, how
 * lines are cut, logged and kept in a ring, and how clearing works. SetUp points the log at a
 * temporary file before resetting the messages, so logged lines can be read back. It then starts
 * the clock at 100 s.
 */
#include "sys/messages.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

double g_now = 0;
double fake_clock() {
  return g_now;
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
    log("VEXO_LOGFILE=%s", log_path.c_str());
    messages_reset();
    messages_set_clock(fake_clock);
    g_now = 100;
  }
  void TearDown() override {
    messages_reset();
    log(nullptr);
    log_reset_for_tests();
  }
  test::TempDir dir;
  std::string log_path = dir.file("lastlog.txt");
};

TEST_F(MessagesTest, BurstStaysTwoSecondsThenOneLineGoesEveryFive) {
  for (int i = 1; i <= 7; ++i) show_message(("message " + std::to_string(i)).c_str());
  EXPECT_EQ(message_visible_count(), 5);
  EXPECT_STREQ(message_line(0), "message 7");
  EXPECT_STREQ(message_line(4), "message 3");
  struct Step {
    double t;
    int visible;
  } steps[] = {{101.9, 5}, {102.0, 5}, {102.1, 4}, {106.9, 4}, {107.2, 3},
               {112.3, 2}, {117.4, 1}, {122.5, 0}, {200.0, 0}};
  // Lines stay until 2 s after the newest one, then go one every 5 s: the first drop falls between
  // 102.0 and 102.1, and the next between 106.9 and 107.2.
  for (const Step& s : steps) {
    messages_age(s.t);
    EXPECT_EQ(message_visible_count(), s.visible) << s.t;
  }
  // A new message shows again, and waits 2 s from its own time.
  g_now = 300;
  show_message("late");
  EXPECT_EQ(message_visible_count(), 1);
  messages_age();
  EXPECT_EQ(message_visible_count(), 1);
  g_now = 302.5;
  messages_age();
  EXPECT_EQ(message_visible_count(), 0);
}

TEST_F(MessagesTest, LinesAreCutButLoggedWholeAndTheRingWraps) {
  std::string long_text(300, 'x');
  show_message(long_text.c_str());
  EXPECT_EQ(std::string(message_line(0)), std::string(255, 'x'));
  show_message("\033[31mred\033[0m warning");
  show_message("ends in newline\n");
  for (int i = 0; i < 1000; ++i) show_message(std::to_string(i).c_str());
  EXPECT_STREQ(message_line(0), "999");
  EXPECT_STREQ(message_line(999), "0");
  // The ring keeps the newest 1000 lines as indices 0 to 999; any index past that returns an empty
  // string.
  EXPECT_STREQ(message_line(1000), "");
  message_lines = 2;
  EXPECT_EQ(message_visible_count(), 2);
  messages_clear();
  EXPECT_STREQ(message_line(0), "");
  EXPECT_EQ(message_visible_count(), 0);

  log(nullptr);
  std::string text = test::TempDir::read(log_path);
  EXPECT_NE(text.find(long_text + "\n"), std::string::npos);
  // A line holding escape codes is logged with a colour reset appended.
  EXPECT_NE(text.find("\033[31mred\033[0m warning\033[0m\n"), std::string::npos);
  EXPECT_NE(text.find("ends in newline\n["), std::string::npos);  // no blank line
}

}  // namespace
}  // namespace rv
