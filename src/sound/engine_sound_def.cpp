#include "sound/engine_sound_def.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "files/files.h"
#include "files/named_file.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBuiltinLength = 1024;
constexpr size_t kMaxLine = 1023;

// Default pipes of the built-ins, also what a "pipe" line leaves out.
constexpr float kFourPipe[3] = {5.0f, 0.918207f, -0.85f};
constexpr float kTwoPipe[3] = {1.75f, 0.3f, -0.75f};

// One cycle of each built-in engine, at x = i / 1023.
SampleData builtin_wave(bool four_stroke) {
  SampleData w(kBuiltinLength);
  for (int i = 0; i < kBuiltinLength; ++i) {
    const double x = i / double(kBuiltinLength - 1);
    double v = 0;
    if (four_stroke) v = (std::fabs(std::sin(3 * kPi * x + 0.5246)) - 0.5) * 0.5;
    if (x < 0.25) v += std::sin((four_stroke ? 16 : 8) * kPi * x) * (1 - 4 * x);
    w[size_t(i)] = float(v);
  }
  return w;
}

// One row (rpm 0) and two columns: load 0 plays the cycle at a quarter, load 1 in full.
SoundTable builtin_table(const char* name, bool four_stroke) {
  SoundTable t;
  t.name = name;
  t.rows = 1;
  t.cols = 2;
  const SampleData wave = builtin_wave(four_stroke);
  SampleData quiet = wave;
  for (float& s : quiet) s *= 0.25f;
  SoundCell c0, c1;
  c0.samples = std::make_shared<const SampleData>(std::move(quiet));
  c1.samples = std::make_shared<const SampleData>(wave);
  c1.col_load = 1.0f;
  t.cells = {c0, c1};
  return t;
}

const SoundTable& four_stroke_table() {
  static const SoundTable t = builtin_table("default_four_stroke", true);
  return t;
}
const SoundTable& two_stroke_table() {
  static const SoundTable t = builtin_table("default_two_stroke", false);
  return t;
}

EngineSoundDef make_builtin(const SoundTable& table, float firings_per_rev, float low, float high,
                            const float pipe[3]) {
  EngineSoundDef d;
  d.table = &table;
  d.firings_per_rev = firings_per_rev;
  d.low_torque = low;
  d.high_torque = high;
  d.min_rpm = 1000;
  pipe_taps(d.taps, pipe[0], pipe[1], pipe[2], 0, kPipeTaps - 1);
  return d;
}

// ---- line parsing

std::string_view trim_left(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::string_view trim(std::string_view s) {
  s = trim_left(s);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The keyword at the start of s, followed by white space or the end; consumed.
bool take_keyword(std::string_view& s, std::string_view word) {
  if (s.substr(0, word.size()) != word) return false;
  if (s.size() > word.size() && !std::isspace(static_cast<unsigned char>(s[word.size()]))) return false;
  s.remove_prefix(word.size());
  return true;
}

// The next white-space separated token of s; consumed.
std::string_view take_token(std::string_view& s) {
  s = trim_left(s);
  size_t n = 0;
  while (n < s.size() && !std::isspace(static_cast<unsigned char>(s[n]))) ++n;
  std::string_view t = s.substr(0, n);
  s.remove_prefix(n);
  return t;
}

bool parse_float(std::string_view token, float* out) {
  if (token.empty() || token.size() > 64) return false;
  const std::string text(token);
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parse_int(std::string_view token, int* out) {
  if (token.empty() || token.size() > 32) return false;
  const std::string text(token);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = int(v);
  return true;
}

// The numbers that follow, up to max; stops at the first token that is not one.
std::vector<float> take_floats(std::string_view s, size_t max) {
  std::vector<float> out;
  float v;
  while (out.size() < max && parse_float(take_token(s), &v)) out.push_back(v);
  return out;
}

bool take_one_float(std::string_view s, float* out) {
  return parse_float(take_token(s), out);
}

// Pipe line: length, spread, gain as numbers, first and last tap as integers;
// what is missing takes the default pipe's value.
void apply_pipe_line(EngineSoundDef& def, std::string_view s) {
  float v[3] = {kFourPipe[0], kFourPipe[1], kFourPipe[2]};
  int taps[2] = {0, kPipeTaps - 1};
  int i = 0;
  for (; i < 3; ++i)
    if (!parse_float(take_token(s), &v[i])) break;
  if (i == 3)
    for (int& t : taps)
      if (!parse_int(take_token(s), &t)) break;
  pipe_taps(def.taps, v[0], v[1], v[2], taps[0], taps[1]);
}

int non_negative_mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return int(r < 0 ? r + m : r);
}

// Whitespace-separated tokens of a table file.
struct Tokens {
  std::string_view rest;
  std::string_view next() { return take_token(rest); }
};

std::map<std::string, std::unique_ptr<SoundTable>>& table_cache() {
  static std::map<std::string, std::unique_ptr<SoundTable>> cache;
  return cache;
}

std::map<std::string, std::shared_ptr<const SampleData>>& sample_cache() {
  static std::map<std::string, std::shared_ptr<const SampleData>> cache;
  return cache;
}

std::map<std::string, EngineSoundDef>& def_cache() {
  static std::map<std::string, EngineSoundDef> cache;
  return cache;
}

const char* class_default_file(const char* engine_class) {
  static const char* const kFiles[][2] = {{"50", "@default50.braap"},
                                          {"125", "@default125.braap"},
                                          {"250f", "@default250f.braap"},
                                          {"250", "@default250.braap"},
                                          {"450f", "@default450f.braap"}};
  if (!engine_class) return nullptr;
  for (const auto& f : kFiles)
    if (!std::strcmp(engine_class, f[0])) return f[1];
  return nullptr;
}

}  // namespace

const EngineSoundDef& builtin_four_stroke() {
  static const EngineSoundDef d = make_builtin(four_stroke_table(), 0.5f, -2.5f, 2.5f, kFourPipe);
  return d;
}

const EngineSoundDef& builtin_two_stroke() {
  static const EngineSoundDef d = make_builtin(two_stroke_table(), 1.0f, -3.5f, 3.5f, kTwoPipe);
  return d;
}

const EngineSoundDef& builtin_fifty() {
  static const EngineSoundDef d = make_builtin(two_stroke_table(), 1.0f, -3.5f, 1.5f, kTwoPipe);
  return d;
}

const EngineSoundDef& builtin_for_class(const char* engine_class) {
  if (engine_class && !std::strcmp(engine_class, "50")) return builtin_fifty();
  const size_t n = engine_class ? std::strlen(engine_class) : 0;
  if (n > 0 && engine_class[n - 1] == 'f') return builtin_four_stroke();
  return builtin_two_stroke();
}

std::vector<std::string> braap_candidates(const char* bike_graphics, const char* engine_class) {
  std::vector<std::string> out;
  if (bike_graphics && *bike_graphics) {
    const std::string name = bike_graphics;
    const size_t slash = name.rfind('/');
    const size_t file = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= file) out.push_back(name.substr(0, dot) + ".braap");
    const size_t dash = name.rfind('-');
    if (dash != std::string::npos && dash >= file) out.push_back(name.substr(0, dash) + ".braap");
  }
  if (const char* f = class_default_file(engine_class)) out.push_back(f);
  return out;
}

void pipe_taps(std::array<PipeTap, kPipeTaps>& taps, float length, float spread, float gain, int first,
               int last) {
  first = std::clamp(first, 0, kPipeTaps - 1);
  last = last < first ? first : std::min(last, kPipeTaps - 1);
  const double m = std::min(length, spread);
  const int n = last - first + 1;
  const double r = last - first;
  for (int i = first; i <= last; ++i) {
    double pipe_length = length;
    if (n > 1) {
      const double d = i - first;
      pipe_length = length - m * (d + d * d / (r * r)) / n;
    }
    // There and back at the speed of sound. A delay of 0 would read the far end
    // of the history, so a pipe is always at least one sample long.
    const double delay = pipe_length * 2 * kSynthRate / kSpeedOfSound;
    taps[size_t(i)].delay = delay >= 1 ? int(std::min(delay, double(kMaxPipeDelay))) : 1;
    taps[size_t(i)].gain = gain / float(n);
  }
}

bool engine_sound_def_line(EngineSoundDef& def, std::string_view line, const TableLoader& load_table) {
  line = line.substr(0, kMaxLine);
  if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::string_view s = trim_left(line);
  float v;
  if (take_keyword(s, "pipe")) {
    apply_pipe_line(def, s);
    return true;
  }
  if (take_keyword(s, "minrpm")) {
    if (!take_one_float(s, &v)) return false;
    def.min_rpm = v;
    return true;
  }
  if (take_keyword(s, "lowtorque")) {
    if (!take_one_float(s, &v)) return false;
    def.low_torque = v;
    return true;
  }
  if (take_keyword(s, "hightorque")) {
    if (!take_one_float(s, &v)) return false;
    def.high_torque = v;
    return true;
  }
  if (take_keyword(s, "bias")) {
    def.bias = take_floats(s, kMaxSpeedList);
    if (def.bias.empty()) def.bias = {0.0f};
    return true;
  }
  if (take_keyword(s, "scale")) {
    def.scale = take_floats(s, kMaxSpeedList);
    if (def.scale.empty()) def.scale = {1.0f};
    return true;
  }
  if (take_keyword(s, "soundtable")) {
    const std::string path(trim(s));
    if (path.empty()) return false;
    if (const SoundTable* t = load_table ? load_table(path) : nullptr)
      def.table = t;
    else
      log("Error reading '%.512s'\n", path.c_str());
    return true;
  }
  return false;
}

void engine_sound_def_read(EngineSoundDef& def, std::string_view text, const TableLoader& load_table) {
  // A file describes its own pipe, or has none.
  pipe_taps(def.taps, 1, 1, 0, 0, kPipeTaps - 1);
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    engine_sound_def_line(def, text.substr(0, eol), load_table);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
  }
}

SampleData samples_from_raw16(std::string_view bytes) {
  SampleData out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto lo = static_cast<uint8_t>(bytes[2 * i]), hi = static_cast<uint8_t>(bytes[2 * i + 1]);
    out[i] = float(int16_t(uint16_t(lo | hi << 8))) / 32768.0f;
  }
  return out;
}

std::unique_ptr<SoundTable> sound_table_parse(std::string_view text, const std::string& name,
                                              const SampleLoader& load_sample) {
  const char* path = name.c_str();
  Tokens in{text};
  auto t = std::make_unique<SoundTable>();
  t->name = name;
  if (in.next() != "SOUNDTABLE" || !parse_int(in.next(), &t->rows) || !parse_int(in.next(), &t->cols)) {
    log("'%.512s' is not a sound table\n", path);
    return nullptr;
  }
  if (t->rows < 1 || t->cols < 1 || t->rows > kMaxTableSide || t->cols > kMaxTableSide ||
      int64_t(t->rows) * t->cols > kMaxTableCells) {
    log("'%.512s': a sound table of %d x %d cells can't be played\n", path, t->rows, t->cols);
    return nullptr;
  }
  std::vector<float> rpm(size_t(t->rows)), load(size_t(t->cols));
  for (float& v : rpm)
    if (!parse_float(in.next(), &v)) {
      log("'%.512s': bad row rpm\n", path);
      return nullptr;
    }
  for (float& v : load)
    if (!parse_float(in.next(), &v)) {
      log("'%.512s': bad column load\n", path);
      return nullptr;
    }
  t->cells.resize(size_t(t->rows) * size_t(t->cols));
  for (int r = 0; r < t->rows; ++r)
    for (int c = 0; c < t->cols; ++c) {
      SoundCell& cell = t->cells[size_t(r) * size_t(t->cols) + size_t(c)];
      cell.row_rpm = rpm[size_t(r)];
      cell.col_load = load[size_t(c)];
      std::vector<int> remap;
      for (;;) {
        int e;
        if (remap.size() >= kMaxRemapEntries || !parse_int(in.next(), &e)) {
          log("(%d, %d) Bad remap entry\n", r, c);
          return nullptr;
        }
        if (e == -1) break;
        remap.push_back(e);
      }
      float cycles = 0;
      const bool have_cycles = parse_float(in.next(), &cycles);
      // Each cycle is stretched to a firing period: a cell needs at least one.
      if (!have_cycles || cycles < 1 || cycles > float(INT32_MAX)) {
        log("(%d, %d) Bad cycle count\n", r, c);
        return nullptr;
      }
      cell.cycles = int(cycles);
      for (int e : remap) cell.remap.push_back(non_negative_mod(e, cell.cycles));
      const std::string_view file = in.next();
      cell.samples = file.empty() || file.size() > 1023 ? nullptr : load_sample(std::string(file));
      if (!cell.samples || cell.samples->empty()) {
        log("(%d, %d) Error reading '%.512s'\n", r, c, std::string(file).c_str());
        return nullptr;
      }
    }
  return t;
}

std::shared_ptr<const SampleData> sample_file_get(const std::string& path) {
  auto& cache = sample_cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::shared_ptr<const SampleData> data;
  if (std::optional<std::string> bytes = file_to_string(path.c_str()))
    data = std::make_shared<const SampleData>(samples_from_raw16(*bytes));
  cache[path] = data;
  return data;
}

const SoundTable* sound_table_get(const std::string& path) {
  auto& cache = table_cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second.get();
  std::unique_ptr<SoundTable> table;
  // The sample files a table names are read only from the game's folders.
  auto sample = [&path](const std::string& file) -> std::shared_ptr<const SampleData> {
    std::string name;
    return resolve_named_file(file, path, &name) ? sample_file_get(name) : nullptr;
  };
  if (std::optional<std::string> text = file_to_string(path.c_str()))
    table = sound_table_parse(*text, path, sample);
  // A table that failed stays failed: every rider on that engine would report it again.
  return (cache[path] = std::move(table)).get();
}

EngineSoundDef engine_sound_choose(const char* engine_class, const char* bike_graphics) {
  // Every rider on the same bike gets the same definition: the files are
  // looked for and read once.
  const std::string key =
      std::string(engine_class ? engine_class : "") + '\n' + (bike_graphics ? bike_graphics : "");
  auto& cache = def_cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  EngineSoundDef def = builtin_for_class(engine_class);
  for (const std::string& name : braap_candidates(bike_graphics, engine_class)) {
    std::optional<std::string> text = file_to_string(name.c_str());
    if (!text) continue;
    // So is the table a definition names.
    engine_sound_def_read(def, *text, [&name](const std::string& file) -> const SoundTable* {
      std::string table;
      return resolve_named_file(file, name, &table) ? sound_table_get(table) : nullptr;
    });
    break;
  }
  return cache[key] = def;
}

void engine_sound_defs_reset() {
  def_cache().clear();
  table_cache().clear();
  sample_cache().clear();
}

}  // namespace rv
