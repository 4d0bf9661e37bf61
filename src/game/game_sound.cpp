// Start-up, loop and shutdown work of the sound: the audio output (the device,
// or the read-back output when recording), the sound stage, the recording, and
// freeing the voices before the output closes.
#include <ode/ode.h>

#include <cstdio>
#include <string>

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

// A recording is what the device would play: a WAVE file of 16-bit stereo
// (8-bit with [sound-bits:8]) at the "sound-rate", one block per race tic.
Stream* g_record = nullptr;
std::string g_record_path;
uint64_t g_record_bytes = 0;
int g_record_rate = 0, g_record_bits = 0;
int g_record_tic = -1;  // the race tic of the last block written

// The header's sizes, once the recording is whole. A file the header cannot be
// mended in keeps the streaming sizes that players read to the end.
void finish_wave_header() {
  if (g_record_bytes > 0xFFFFFFFEu - 36) return;
  const auto h = wav_header(g_record_rate, 2, g_record_bits, uint32_t(g_record_bytes));
  if (FILE* f = std::fopen(g_record_path.c_str(), "r+b")) {
    if (std::fwrite(h.data(), 1, h.size(), f) != h.size()) log("Can't finish the audio recording's header\n");
    std::fclose(f);
  }
}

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
  g_record_path = path[0] == '@' ? home_path(path.c_str()) : path;
  g_record_rate = vexo_option_int("sound-rate", kDefaultSoundRate);
  g_record_bits = sound_bits_option();
  g_record_bytes = 0;
  const auto header = wav_header(g_record_rate, 2, g_record_bits, 0xFFFFFFFFu);
  if (!audio_open_readback(g_record_rate, kTicsPerSecond, g_record_bits) ||
      stream_write(g_record, header.data(), header.size()) != header.size()) {
    if (audio_output()) audio_close();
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
  if (g_record) {
    if (stream_close(g_record))
      finish_wave_header();
    else
      log("Writing the audio recording failed\n");
  }
  g_record = nullptr;
}

}  // namespace game

// ---- the loop's stages ----

void game_mix_sound(float volume) {
  sound_mix(volume);
}

void game_record_audio_tic() {
  using game::finish_wave_header;
  using game::g_record;
  using game::g_record_bits;
  using game::g_record_bytes;
  using game::g_record_rate;
  using game::g_record_tic;
  AudioOutput* out = audio_output();
  if (!g_record || !out) return;
  sound_top_up();
  size_t size = 0;
  const uint8_t* block = out->read_back(&size);
  if (!block) return;
  // Where the race's tics fall in the recording (the log's moments are race
  // tics): said at the first block and wherever the race's clock jumps.
  const int tic = race_exists() ? race_clock().tic : -1;
  if (tic != g_record_tic + 1 && tic >= 0 && log_verbosity() >= 1)
    log("Audio recording at %.3f s: race tic %d\n",
        double(g_record_bytes) / (double(g_record_rate) * 2 * (g_record_bits / 8)), tic);
  g_record_tic = tic;
  if (stream_write(g_record, block, size) != size) {
    log("Can't write the audio recording; recording stopped\n");
    if (stream_close(g_record)) finish_wave_header();
    g_record = nullptr;
    return;
  }
  g_record_bytes += size;
}

}  // namespace rv
