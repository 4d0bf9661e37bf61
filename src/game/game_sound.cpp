// Start-up, loop and shutdown work of the sound: the audio output (the device,
// or the read-back output when recording), the sound stage, the recording, and
// freeing the voices before the output closes.
#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/ode_vec.h"
#include "common/tic.h"
#include "files/files.h"
#include "files/settings.h"
#include "files/stream.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/startup.h"
#include "platform/audio.h"
#include "race/race.h"
#include "sound/engine_sound_def.h"
#include "sound/sound.h"
#include "sys/log.h"

namespace rv {
namespace game {
namespace {

// A recording is one block of 690 stereo frames per tic: 88320 frames per second.
constexpr int kRecordRate = 88320;
constexpr int kRecordFramesPerTic = int(kTic * kRecordRate);

Stream* g_record = nullptr;

}  // namespace

// --record-audio writes the mix to a file instead of playing it; --nosound, or
// a device that cannot be opened, leaves the game silent.
int open_audio(StartupContext* ctx) {
  const std::string& path = ctx->options.record_audio;
  if (path.empty()) {
    if (!ctx->options.nosound) audio_open_device();
    return -1;
  }
  g_record = stream_open(path.c_str(), "wb");
  if (!g_record) {
    log("Can't write the audio recording '%.900s'\n", path.c_str());
    return -1;
  }
  if (!audio_open_readback(kRecordRate, kRecordFramesPerTic)) {
    stream_close(g_record);
    g_record = nullptr;
  }
  return -1;
}

// The voices go before the output closes.
void close_audio(StartupContext*) {
  sound_free_all();
  if (audio_output()) audio_close();
  engine_sound_defs_reset();
  if (g_record && !stream_close(g_record)) log("Writing the audio recording failed\n");
  g_record = nullptr;
}

}  // namespace game

// ---- the loop's stages ----

void game_mix_sound(float volume) {
  sound_mix(volume);
}

void game_record_audio_tic() {
  using game::g_record;
  AudioOutput* out = audio_output();
  if (!g_record || !out) return;
  sound_top_up();
  size_t size = 0;
  const uint8_t* block = out->read_back(&size);
  if (!block) return;
  if (stream_write(g_record, block, size) != size) {
    log("Can't write the audio recording; recording stopped\n");
    stream_close(g_record);
    g_record = nullptr;
  }
}

}  // namespace rv
