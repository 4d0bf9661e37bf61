#include "platform/audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "support/temp_dir.h"
#include "sys/clock.h"
#include "sys/log.h"

namespace rv {
namespace {

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { use_options(""); }
  void TearDown() override {
    if (audio_output()) audio_close();
    log(nullptr);
    unsetenv("VEXO_OPTIONS");
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
  }
  void use_options(const char* options) {
    log(nullptr);
    setenv("VEXO_OPTIONS", options, 1);
    setenv("VEXO_LOGFILE", log_path.c_str(), 1);
    log_reset_for_tests();
  }
  std::string log_text() { return test::TempDir::read(log_path); }

  test::TempDir dir;
  std::string log_path = dir.file("log.txt");
};

TEST_F(AudioOutputTest, DeviceOutputPlaysOnItsOwnThread) {
  ASSERT_TRUE(audio_open_device());  // SDL's dummy driver in tests
  AudioOutput* out = audio_output();
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(audio_open_device());  // one output at a time
  EXPECT_EQ(out->read_back(nullptr), nullptr);

  const std::vector<uint8_t> ring(32768, 128);
  Voice* v = out->create_sample(ring.data(), 32768, 0);
  ASSERT_NE(v, nullptr);
  out->set_loop(v, true);
  out->play(v);
  int64_t moved = 0;
  for (int i = 0; i < 100 && moved == 0; ++i) {
    sleep_for(0, 20000);
    moved = out->position(v);
  }
  EXPECT_GT(moved, 0) << "the audio thread never mixed";
  out->free_voice(v);
  audio_close();
  EXPECT_EQ(audio_output(), nullptr);
  const std::string text = log_text();
  for (const char* line : {"Opening waveOut audio...", "Waveout rate: 44100", "Waveout channels: 128",
                           "Waveout mixahead: 125", "Waveout bits: 16", "Audio opened!", "Audio already open",
                           "Audio thread begin", "Closing audio", "Audio thread end"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(AudioOutputTest, RefusedSettingsLeaveTheGameSilent) {
  use_options("[sound-rate:0]");
  EXPECT_FALSE(audio_open_device());
  EXPECT_EQ(audio_output(), nullptr);
  use_options("[waveout:no]");
  EXPECT_FALSE(audio_open_device());
  EXPECT_EQ(audio_output(), nullptr);
  EXPECT_FALSE(audio_open_readback(88320, 0));
  EXPECT_EQ(audio_output(), nullptr);
  audio_close();
  EXPECT_NE(log_text().find("Can't close audio, not open"), std::string::npos);
}

}  // namespace
}  // namespace rv
