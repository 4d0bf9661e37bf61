#pragma once
// Engine sound definitions: how one engine sounds, read from a ".braap" file or
// taken from the built-ins, and the sound tables of recorded engine cycles they
// name.
//
// An engine is heard as a train of firings. At each firing, recorded cycles
// chosen by engine speed (table rows) and load (table columns) start to play,
// stretched to the firing period, and the sum feeds back through up to 16
// delayed taps that stand for the exhaust pipe's reflections (engine_synth.h).
//
// Sound tables and sample files are cached by path for the program's life; the
// built-in definitions are made once.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

constexpr int kSynthRate = 44100;          // samples per second
constexpr float kSpeedOfSound = 1140.63f;  // ft/s
constexpr int kPipeTaps = 16;
constexpr int kMaxPipeDelay = 32767;  // samples; the synthesis history is 32768 long
constexpr int kMaxSpeedList = 100;    // bias and scale values
constexpr int kMaxTableSide = 256;    // rows or columns of a sound table
constexpr int kMaxTableCells = 4096;
constexpr size_t kMaxRemapEntries = 65536;  // per cell

using SampleData = std::vector<float>;

struct SoundCell {
  std::shared_ptr<const SampleData> samples;  // several consecutive engine cycles
  int cycles = 1;                             // how many, at least 1
  std::vector<int> remap;                     // cycle order, each in 0..cycles-1; empty: in turn
  float row_rpm = 0;
  float col_load = 0;
};

struct SoundTable {
  std::string name;  // file path, or "default_four_stroke" / "default_two_stroke"
  int rows = 0, cols = 0;
  std::vector<SoundCell> cells;  // rows x cols, row-major
  const SoundCell& cell(int row, int col) const { return cells[size_t(row) * size_t(cols) + size_t(col)]; }
};

struct PipeTap {
  int delay = 1;  // samples, 1..32767
  float gain = 0;
};

struct EngineSoundDef {
  const SoundTable* table = nullptr;
  float firings_per_rev = 1;
  float low_torque = -3.5f, high_torque = 3.5f;  // lbf·ft: no load .. full load
  float min_rpm = 1000;
  std::array<PipeTap, kPipeTaps> taps{};
  // Per-firing speed variation: firing k runs at (rpm + bias[k]) * scale[k],
  // each list taken in turn.
  std::vector<float> bias{0.0f};
  std::vector<float> scale{1.0f};
};

// The built-in definitions and tables.
const EngineSoundDef& builtin_four_stroke();
const EngineSoundDef& builtin_two_stroke();
const EngineSoundDef& builtin_fifty();
// The built-in for an engine class: "50", a class ending in "f" (four-strokes),
// anything else (two-strokes, and no class at all).
const EngineSoundDef& builtin_for_class(const char* engine_class);

// The definition files to try for a bike, in order: with a bike graphics name,
// its file part with the extension replaced by ".braap", then cut at its last
// "-" ("bikes/yz250f-red.png": "bikes/yz250f-red.braap", "bikes/yz250f.braap");
// then the class default ("@default125.braap" and the like), if the class has one.
std::vector<std::string> braap_candidates(const char* bike_graphics, const char* engine_class);

// Sets taps first..last as a pipe of length L and spread S (feet) with total
// gain G: the taps spread from L down to L - min(L, S), each with G / n.
void pipe_taps(std::array<PipeTap, kPipeTaps>& taps, float length, float spread, float gain, int first,
               int last);

// Applies one line of a definition file. False when the line matches no form
// (comments and blank lines included). A "soundtable" line loads its table
// through load_table; a table that cannot be read is reported and the old one kept.
using TableLoader = std::function<const SoundTable*(const std::string& path)>;
bool engine_sound_def_line(EngineSoundDef& def, std::string_view line, const TableLoader& load_table);
// A whole definition file over def: first no pipe at all, then every line.
void engine_sound_def_read(EngineSoundDef& def, std::string_view text, const TableLoader& load_table);

// Parses a sound table file; samples come from load_sample (by path, null when
// it cannot be read). Null, with a log line, when anything is wrong.
using SampleLoader = std::function<std::shared_ptr<const SampleData>(const std::string& path)>;
std::unique_ptr<SoundTable> sound_table_parse(std::string_view text, const std::string& name,
                                              const SampleLoader& load_sample);
// Raw 16-bit little-endian signed mono as floats (value / 32768); a trailing
// odd byte is dropped.
SampleData samples_from_raw16(std::string_view bytes);

// The game files: a table or a sample file by path, loaded once and kept.
// Null when it cannot be read (the table's reasons are logged).
const SoundTable* sound_table_get(const std::string& path);
std::shared_ptr<const SampleData> sample_file_get(const std::string& path);

// The definition for a bike: the built-in of its class, then the first
// definition file of braap_candidates that opens. Made once per class and name.
EngineSoundDef engine_sound_choose(const char* engine_class, const char* bike_graphics);

// Forgets the cached definitions, tables and samples (tests, shutdown); no
// engine sound may still use them.
void engine_sound_defs_reset();

}  // namespace rv
