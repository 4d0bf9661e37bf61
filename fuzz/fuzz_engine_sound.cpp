// Engine sound definitions (".braap") and the sound tables they name, from
// untrusted bytes: the input is a definition, then (after a line "--table--")
// the table its "soundtable" line gets. Whatever they say, the definition
// stays in its ranges and the synthesiser driven by it makes finite samples.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "sound/engine_sound_def.h"
#include "sound/engine_synth.h"
#include "sys/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find("--table--\n");
  const std::string_view braap = input.substr(0, cut);
  const std::string_view table_text = cut == std::string_view::npos ? "" : input.substr(cut + 10);

  // Every sample file the table names holds a few cycles of a plain wave.
  auto sample = [](const std::string& path) -> std::shared_ptr<const rv::SampleData> {
    if (path.empty() || path[0] == 'x') return nullptr;  // one that cannot be read
    auto s = std::make_shared<rv::SampleData>(size_t(64 + path.size() % 64));
    for (size_t i = 0; i < s->size(); ++i) (*s)[i] = float(std::sin(double(i)));
    return s;
  };
  std::unique_ptr<rv::SoundTable> table = rv::sound_table_parse(table_text, "fuzz.soundtable", sample);
  if (table) {
    if (table->rows < 1 || table->cols < 1 || table->rows > rv::kMaxTableSide ||
        table->cols > rv::kMaxTableSide || int64_t(table->cells.size()) != int64_t(table->rows) * table->cols)
      abort();
    for (const rv::SoundCell& c : table->cells) {
      if (!c.samples || c.samples->empty() || c.cycles < 1) abort();
      for (int e : c.remap)
        if (e < 0 || e >= c.cycles) abort();
    }
  }

  rv::EngineSoundDef def = rv::builtin_for_class("250f");
  rv::engine_sound_def_read(def, braap, [&](const std::string&) { return table.get(); });
  for (const rv::PipeTap& t : def.taps)
    if (t.delay < 1 || t.delay > rv::kMaxPipeDelay || !std::isfinite(t.gain)) abort();
  if (!def.table || def.bias.empty() || def.scale.empty()) abort();

  // A blip through the engine's range, then a hold: every sample finite.
  rv::EngineSynth synth;
  rv::engine_synth_init(synth, def);
  float out[256];
  const float rpms[] = {def.min_rpm, 4000, 11000, 16000};
  for (float rpm : rpms) {
    rv::engine_synth_run(synth, rpm, 2.5f, out, 256);
    for (float v : out)
      if (!std::isfinite(v)) abort();
  }
  return 0;
}
