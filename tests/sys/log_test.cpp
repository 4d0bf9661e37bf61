/*
 * Tests the log: how a request or the environment opens its file, the append and truncate modes,
 * the timestamp prefix on each line, option parsing from VEXO_OPTIONS, and the alias table. SetUp
 * clears the three environment variables and resets the log. TearDown closes the file with
 * log(nullptr) and runs SetUp again, so nothing carries over into the next test.
 */
#include "sys/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace rv {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VEXO_LOGFILE");
    unsetenv("VEXO_LOGFILE_FLAGS");
    unsetenv("VEXO_OPTIONS");
    log_reset_for_tests();
  }
  void TearDown() override {
    log(nullptr);
    SetUp();
  }
  // The log text with every "[h:mm:ss.hh] " prefix removed.
  static std::string body(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
      size_t close = text.find("] ", i);
      size_t nl = text.find('\n', i);
      // A prefix is stripped only when the line starts with '[' and its first "] " comes before
      // the newline, so "[0:00:01.25] hello\n" becomes "hello\n" and a bracket later in the line
      // is kept.
      if (text[i] == '[' && close != std::string::npos && close < nl) i = close + 2;
      size_t end = nl == std::string::npos ? text.size() : nl + 1;
      out += text.substr(i, end - i);
      i = end;
    }
    return out;
  }
  test::TempDir dir;
};

TEST_F(LogTest, ConfigurationRequestOpensFileAndWritesBanner) {
  std::string path = dir.file("lastlog.txt");
  log("VEXO_LOGFILE=%s", path.c_str());
  log("hello %d\n", 7);
  // The test expects a line starting with byte 0x13 not to reach the file, and nothing written
  // after log(nullptr) closes the file.
  log("\x13 silent\n");
  log(nullptr);
  log("after close\n");
  std::string text = test::TempDir::read(path);
  EXPECT_EQ(body(text), "Logfile \"" + path + "\" opened\nVEXO 0.31\nhello 7\n");
  EXPECT_EQ(text.compare(0, 1, "["), 0);
  EXPECT_NE(text.find(":"), std::string::npos);
}

TEST_F(LogTest, EnvironmentPathWinsAndModesFollowPrefixes) {
  std::string path = dir.write("env.txt", "old\n");
  struct Case {
    std::string env, flags;
    bool keeps_old;
  } cases[] = {{">>" + path, "", true}, {">" + path, "", false}, {">>" + path, "w", false}};
  for (const Case& c : cases) {
    dir.write("env.txt", "old\n");
    log_reset_for_tests();
    setenv("VEXO_LOGFILE", c.env.c_str(), 1);
    if (!c.flags.empty())
      setenv("VEXO_LOGFILE_FLAGS", c.flags.c_str(), 1);
    else
      unsetenv("VEXO_LOGFILE_FLAGS");
    // While VEXO_LOGFILE is set this request is overridden, so ignored.txt must receive nothing.
    log("VEXO_LOGFILE=%s", dir.file("ignored.txt").c_str());
    log("x\n");
    log(nullptr);
    std::string text = test::TempDir::read(path);
    EXPECT_EQ(text.rfind("old\n", 0) == 0, c.keeps_old) << c.env << " flags " << c.flags;
    EXPECT_NE(text.find("x\n"), std::string::npos);
  }
  EXPECT_TRUE(test::TempDir::read(dir.file("ignored.txt")).empty());
}

TEST_F(LogTest, VexoOptions) {
  std::string path = dir.file("log.txt");
  setenv("VEXO_LOGFILE", path.c_str(), 1);
  setenv("VEXO_OPTIONS", "[sound-rate:abc][dsnd:maybe][threaded:on][sound-channels:-4]", 1);
  // An unparsable value falls back to the default and logs a warning. A negative number is kept as
  // given, and an option that is absent returns its default without any log line.
  EXPECT_EQ(vexo_option_int("sound-rate", 22050), 22050);
  EXPECT_EQ(vexo_option_flag("dsnd", 1), 1);
  EXPECT_EQ(vexo_option_flag("threaded", 0), 1);
  EXPECT_EQ(vexo_option_int("sound-channels", 16), -4);
  EXPECT_EQ(vexo_option_int("sound-mixahead", 125), 125);
  log(nullptr);
  std::string text = body(test::TempDir::read(path));
  EXPECT_NE(text.find("unrecognized setting for sound-rate\n"), std::string::npos);
  EXPECT_NE(text.find("unrecognized setting for dsnd\n"), std::string::npos);
  EXPECT_EQ(text.find("sound-mixahead"), std::string::npos);
}

TEST_F(LogTest, SecondAliasIsRefused) {
  EXPECT_EQ(alias_add("Joy0Axis1", "Throttle"), 1);
  EXPECT_EQ(alias_add("Joy0Axis1", "Brake"), 0);
  EXPECT_STREQ(alias_lookup("Joy0Axis1"), "Throttle");
  EXPECT_STREQ(alias_lookup("Other"), "Other");
}

}  // namespace
}  // namespace rv
