// engine-sweep: the engine synthesiser run through a scripted ride (idle, a
// blip, full throttle through the gears, closing the throttle) on the
// definition a bike of a class gets from a data folder, written as a WAVE file
// of 16-bit mono at 44100 samples per second, for listening to and looking at
// the data.
#include "engine_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/stream.h"
#include "platform/audio.h"
#include "sound/engine_synth.h"

namespace rv::datagen {
namespace {

struct EngineState {
  float rpm, torque;
};

// The ride, second by second: idle, a blip, four gears flat out, then off the
// throttle down to idle. Torques are fractions of the definition's load range.
EngineState ride(double t, float top_rpm) {
  const float idle = 1500, shift_drop = 0.72f;
  if (t < 1.5) return {idle, -1};
  if (t < 2.3) {  // a blip of the throttle
    const double u = (t - 1.5) / 0.8;
    return {idle + float(std::sin(u * 3.14159265) * (top_rpm * 0.5 - idle)), u < 0.5 ? 1.0f : -1.0f};
  }
  if (t < 3.0) return {idle, -1};
  const double gear_time = 1.3;
  if (t < 3.0 + 4 * gear_time) {
    const int gear = int((t - 3.0) / gear_time);
    const double u = (t - 3.0 - gear * gear_time) / gear_time;
    const float from = gear == 0 ? idle * 2 : top_rpm * shift_drop;
    return {from + float(std::pow(u, 0.8)) * (top_rpm - from), 1};
  }
  const double u = std::min(1.0, (t - 3.0 - 4 * gear_time) / 2.5);
  return {top_rpm + float(u) * (idle - top_rpm), -1};
}

}  // namespace

int engine_sweep(const std::string& data_dir, const std::string& engine_class, const std::string& out_path) {
  set_base_folders({data_dir});
  file_index();
  const EngineSoundDef def = engine_sound_choose(engine_class.c_str(), nullptr);
  const bool four_stroke = def.firings_per_rev < 1;
  const float top = engine_class == "450f" ? 9500 : engine_class == "250" ? 9000 : 11500;
  EngineSynth synth;
  engine_synth_init(synth, def);
  const double seconds = 11.5;
  const int frame = kSynthRate / 60;
  std::vector<float> block(static_cast<size_t>(frame));
  std::string bytes;
  for (int f = 0; f * frame < seconds * kSynthRate; ++f) {
    const EngineState e = ride(double(f) / 60, top);
    const float torque = e.torque > 0 ? def.high_torque : def.low_torque;
    engine_synth_run(synth, e.rpm, torque, block.data(), frame);
    for (float v : block) {
      const auto s = int16_t(std::clamp(std::lround(v * 32767.0f), -32767L, 32767L));
      bytes += char(uint16_t(s) & 0xFF);
      bytes += char(uint16_t(s) >> 8);
    }
  }
  const auto header = wav_header(kSynthRate, 1, 16, uint32_t(bytes.size()));
  bytes.insert(0, reinterpret_cast<const char*>(header.data()), header.size());
  Stream* s = stream_open_replace_path(out_path.c_str());
  if (!s || stream_write(s, bytes.data(), bytes.size()) != bytes.size() || !stream_close(s)) {
    std::fprintf(stderr, "rutvane-data: cannot write %s\n", out_path.c_str());
    return 1;
  }
  std::printf("%s: %s engine (%s), %s, %.1f s at %d Hz\n", out_path.c_str(), engine_class.c_str(),
              def.table ? def.table->name.c_str() : "no table", four_stroke ? "four-stroke" : "two-stroke",
              seconds, kSynthRate);
  return 0;
}

}  // namespace rv::datagen
