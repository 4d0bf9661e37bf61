#include "track/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/files.h"
#include "files/named_file.h"
#include "files/stream.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/crowd.h"
#include "track/scenery.h"

namespace rv {

namespace {

struct State {
  TimingGates gates;
};

State g_timing;

constexpr float kPi = 3.14159265358979323846f;
const char* const kDefaultModel = "@startgate.jm";
const char* const kDefaultTexture = "@startgate.ppm";
const char* const kDefaultShape = "@startgate.shp";
constexpr int kMaxWord = 80;
constexpr int kMaxLine = 1024;  // 1023 characters and the terminator

bool finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

std::string name_or_none(const char* name) {
  return std::strcmp(name, "null") == 0 ? std::string() : name;
}

std::string read_word(Stream* s) {
  char word[kMaxWord + 1];
  return stream_scan(s, " %80s", word) == 1 ? std::string(word) : std::string();
}

// Lap-list entries: negative values become checkpoint 0, the rest name an
// existing checkpoint, keeping the "not a line divider" mark.
int clamp_entry(long long v, int checkpoint_count) {
  if (v < 0) return 0;
  int mark = v > kNotLineDivider - 1 ? kNotLineDivider : 0;
  long long n = std::min<long long>(v % kNotLineDivider, std::max(checkpoint_count - 1, 0));
  return mark + static_cast<int>(n);
}

// Reads up to kMaxLapListEntries integers into the sequence; the count read.
int read_lap_list(Stream* s, TimingGates& g) {
  int n = 0;
  long long v;
  while (n < kMaxLapListEntries && stream_scan(s, " %lld", &v) == 1) {
    g.sequence.push_back(clamp_entry(v, g.checkpoint_count()));
    ++n;
  }
  return n;
}

int real_entries(const std::vector<int>& seq, size_t from, size_t count) {
  int real = 0;
  for (size_t i = from; i < from + count; ++i)
    if (seq[i] < kNotLineDivider) ++real;
  return real;
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char buffer[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buffer) {
    out.append(buffer, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, format);
  std::vsnprintf(big.data(), big.size(), format, ap);
  va_end(ap);
  big.resize(static_cast<size_t>(n));
  out += big;
}

const char* or_null(const std::string& name) {
  return name.empty() ? "null" : name.c_str();
}

}  // namespace

// ---- Reading and writing --------------------------------------------------

float wrap_heading(float heading) {
  if (heading >= -kPi && heading <= kPi) return heading;
  double t = (static_cast<double>(heading) + kPi) / (2 * static_cast<double>(kPi));
  return static_cast<float>((t - std::floor(t)) * 2 * static_cast<double>(kPi) - kPi);
}

Vec3 gate_statue_position(const StartGate& gate) {
  float s = std::sin(gate.heading), c = std::cos(gate.heading);
  return {gate.position.x - 3 * s, gate.position.y, gate.position.z - 3 * c};
}

// A bike turned by a faces (-sin a, -cos a); a statue with heading a is drawn
// turned by -a and faces (sin a, -cos a). Negating the heading lines them up.
float gate_statue_heading(float gate_heading) {
  return -gate_heading;
}

TimingGates parse_timing_gates(const std::string& text) {
  TimingGates g;
  Stream* s = stream_open_memory(text.data(), text.size());
  if (!s) return g;

  std::string word = read_word(s);
  if (word == "startinggate:") {
    word.clear();
    stream_scan(s, " ");  // the gates may follow on the same line or the next
    char line[kMaxLine];
    int64_t line_start = stream_tell(s);
    while (stream_gets(s, line, sizeof line)) {
      StartGate gate;
      float x, y, z, heading;
      char model[kMaxLine], texture[kMaxLine], shape[kMaxLine];
      int n = std::sscanf(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &x, &y, &z, &heading, model, texture,
                          shape);
      if (n < 4 || !finite({x, y, z, heading})) {
        // The line that ends the gates may open the checkpoints, which may
        // follow on that same line.
        if (stream_seek(s, line_start)) word = read_word(s);
        break;
      }
      line_start = stream_tell(s);
      if (static_cast<int>(g.start_gates.size()) >= kMaxStartGates) continue;
      gate.position = {x, y, z};
      gate.heading = wrap_heading(heading);
      gate.model = n >= 5 ? name_or_none(model) : kDefaultModel;
      gate.texture = n >= 6 ? name_or_none(texture) : kDefaultTexture;
      gate.shape = n >= 7 ? name_or_none(shape) : kDefaultShape;
      g.start_gates.push_back(std::move(gate));
    }
  }

  if (word == "checkpoints:") {
    while (g.checkpoint_count() < kMaxCheckpoints) {
      Checkpoint c;
      float r, cx, cy, cz, dx, dy, dz;
      if (stream_scan(s, " %f [ %f %f %f ] [ %f %f %f ]", &r, &cx, &cy, &cz, &dx, &dy, &dz) != 7) break;
      if (!finite({r, cx, cy, cz, dx, dy, dz})) break;
      c.radius = r;
      c.centre = {cx, cy, cz};
      c.direction = {dx, dy, dz};
      g.checkpoints.push_back(c);
    }
  }

  int first = 0, normal = 0;
  if (read_word(s) == "firstlap:") first = read_lap_list(s, g);
  if (read_word(s) == "normallap:") normal = read_lap_list(s, g);
  stream_close(s);

  g.first_lap_length = first;
  g.normal_lap_length = normal;
  g.first_lap_real = real_entries(g.sequence, 0, static_cast<size_t>(first));
  g.normal_lap_real = real_entries(g.sequence, static_cast<size_t>(first), static_cast<size_t>(normal));
  bool on =
      !g.checkpoints.empty() && first > 2 && normal > 2 && g.first_lap_real > 2 && g.normal_lap_real > 2;
  if (!on) {
    g.checkpoints.clear();
    g.sequence.clear();
    g.first_lap_length = g.normal_lap_length = g.first_lap_real = g.normal_lap_real = 0;
  }
  return g;
}

std::string format_timing_gates(const TimingGates& g) {
  std::string out;
  if (!g.start_gates.empty()) {
    out += "startinggate:\n";
    for (const StartGate& gate : g.start_gates) {
      appendf(out, "[%f %f %f]", gate.position.x, gate.position.y, gate.position.z);
      appendf(out, " %f", gate.heading);
      if (gate.model == kDefaultModel && gate.texture == kDefaultTexture && gate.shape == kDefaultShape)
        out += "\n";
      else
        appendf(out, " %s %s %s\n", or_null(gate.model), or_null(gate.texture), or_null(gate.shape));
    }
  }
  if (g.timing_on()) {
    out += "checkpoints:\n";
    for (const Checkpoint& c : g.checkpoints) {
      appendf(out, "%f ", c.radius);
      appendf(out, "[%f %f %f]", c.centre.x, c.centre.y, c.centre.z);
      out += " ";
      appendf(out, "[%f %f %f]", c.direction.x, c.direction.y, c.direction.z);
      out += "\n";
    }
  }
  auto list = [&](const char* name, int from, int count) {
    out += name;
    for (int i = from; i < from + count; ++i) appendf(out, "%d ", g.sequence[static_cast<size_t>(i)]);
    out += "\n";
  };
  if (g.first_lap_length > 0) list("firstlap:\n", 0, g.first_lap_length);
  if (g.normal_lap_length > 0) list("normallap:\n", g.first_lap_length, g.normal_lap_length);
  return out;
}

void read_timing_gates(const std::string* text, std::string_view file) {
  g_timing.gates = text ? parse_timing_gates(*text) : TimingGates{};
  TimingGates& g = g_timing.gates;
  // Each starting gate has its gate statue, standing where the riders face it.
  int crowded = 0;
  for (StartGate& gate : g.start_gates) {
    Vec3 at = gate_statue_position(gate);
    // Our own default gate may be missing without the file being at fault.
    for (std::string* n : {&gate.model, &gate.texture}) {
      const bool own = *n == kDefaultModel || *n == kDefaultTexture;
      if (!resolve_named_file(*n, file, n, own ? NamedFileCheck::kNameOnly : NamedFileCheck::kWarnIfMissing))
        n->clear();
    }
    if (!resolve_named_file(gate.shape, file, &gate.shape)) gate.shape.clear();
    auto name = [](const std::string& n) { return n.empty() ? nullptr : n.c_str(); };
    crowded += statue_room_at(at.x, at.z) ? 0 : 1;
    gate.statue = add_statue(at.x, at.y, at.z, gate_statue_heading(gate.heading), name(gate.model),
                             name(gate.texture), name(gate.shape));
  }
  warn_crowded(crowded, "statues", kStatueCrowdMax, file);
  if (!g.timing_on()) {
    // A race on it has no laps and no results: its maker should hear of it.
    if (text)
      file_warningf(file, "Warning: no timing in '%.200s': races on this track have no laps",
                    std::string(file).c_str());
    return;
  }
  if (log_verbosity() >= 1)
    log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", g.checkpoint_count(),
        g.first_lap_length, g.normal_lap_length);
}

void timing_gate_counts(int* first_lap, int* normal_lap, int* total) {
  const TimingGates& g = g_timing.gates;
  if (first_lap) *first_lap = g.first_lap_length;
  if (normal_lap) *normal_lap = g.normal_lap_length;
  if (total) *total = static_cast<int>(g.start_gates.size());
}

int write_timing_gates(const std::string& track_key) {
  std::string name = "@" + track_key + "/timing_gates";
  Stream* s = stream_open_replace(name.c_str());
  if (!s) {
    show_message("Can't open 'timing_gates'\n");
    return 0;
  }
  std::string bytes = format_timing_gates(g_timing.gates);
  if (stream_write(s, bytes.data(), bytes.size()) != bytes.size()) {
    stream_abandon(s);
    show_message("Can't open 'timing_gates'\n");
    return 0;
  }
  if (!stream_close(s)) {
    show_message("Can't open 'timing_gates'\n");
    return 0;
  }
  return 1;
}

const TimingGates& timing_gates() {
  return g_timing.gates;
}

void timing_reset() {
  g_timing = State{};
}

// ---- Lap arithmetic -------------------------------------------------------

int sequence_index(const TimingGates& g, int64_t p) {
  const int64_t F = g.first_lap_length, N = g.normal_lap_length;
  if (p < F || N == 0) return static_cast<int>(std::min<int64_t>(std::max<int64_t>(p, 0), F > 0 ? F - 1 : 0));
  return static_cast<int>(F + (p - F) % N);
}

int checkpoint_at(const TimingGates& g, int64_t p) {
  return g.sequence[static_cast<size_t>(sequence_index(g, p))] % kNotLineDivider;
}

bool is_lap_line(const TimingGates& g, int64_t p) {
  const int64_t F = g.first_lap_length, N = g.normal_lap_length;
  return N > 0 && p - F + 1 >= 0 && (p - F + 1) % N == 0;
}

int laps_completed(const TimingGates& g, int p) {
  const int F = g.first_lap_length, N = g.normal_lap_length;
  if (N == 0 || p < F) return 0;
  return (p - F) / N + 1;
}

int64_t lap_line(const TimingGates& g, int64_t lap) {
  if (lap <= 0) return 0;
  return g.first_lap_length + static_cast<int64_t>(g.normal_lap_length) * (lap - 1) - 1;
}

int gate_in_lap(const TimingGates& g, int p) {
  const int F = g.first_lap_length, N = g.normal_lap_length;
  if (N == 0 || p < F) return p;
  return (p - F) % N + 1;
}

int crossing_tic(const RiderTiming& r, int64_t p) {
  if (p < 0 || p >= static_cast<int64_t>(r.crossings.size())) return -1;
  return r.crossings[static_cast<size_t>(p)];
}

int lap_time_tics(const TimingGates& g, const RiderTiming& r, int lap, int gate_drop_tic) {
  int done = laps_completed(g, r.position);
  if (lap < 0) lap = done;
  if (lap == 0 || lap > done) return 0;
  int end = crossing_tic(r, lap_line(g, lap));
  if (end < 0) return 0;
  if (lap == 1) return end - gate_drop_tic;
  int start = crossing_tic(r, lap_line(g, lap - 1));
  return start < 0 ? 0 : end - start;
}

double lap_time(const TimingGates& g, const RiderTiming& r, int lap, int gate_drop_tic) {
  return lap_time_tics(g, r, lap, gate_drop_tic) * kSecondsPerTic;
}

int best_lap(const TimingGates& g, const RiderTiming& r, int gate_drop_tic) {
  int best = 0, best_tics = 0;
  int done = laps_completed(g, r.position);
  for (int lap = 2; lap <= done; ++lap) {
    int t = lap_time_tics(g, r, lap, gate_drop_tic);
    if (t != 0 && (best == 0 || t < best_tics)) {
      best = lap;
      best_tics = t;
    }
  }
  return best;
}

void set_timing_position(RiderTiming& r, int p) {
  if (p < 0) p = 0;
  if (p < r.position) r.finished = false;
  r.position = p;
  if (r.crossings.size() > static_cast<size_t>(p)) r.crossings.resize(static_cast<size_t>(p));
}

void set_crossing(RiderTiming& r, int index, int tic) {
  if (index < 0) return;
  if (index + 1 < r.position) r.finished = false;
  r.crossings.resize(static_cast<size_t>(index) + 1, -1);
  r.crossings[static_cast<size_t>(index)] = tic;
  r.position = index + 1;
}

// ---- Advancing and finishing ----------------------------------------------

int64_t finish_line(const TimingGates& g, int finish_lap) {
  return finish_lap == 0 ? 0 : lap_line(g, finish_lap);
}

TimingStep update_timing(const TimingGates& g, RiderTiming& r, Vec3 front_wheel, const TimingClock& clock,
                         const RiderTiming* leader) {
  TimingStep step;
  if (!g.timing_on() || r.finished) return step;
  const int u = r.position;
  bool missing = false;
  int crossed = -1;
  for (int i : {-3, -2, 0, 1, 2}) {
    const int64_t p = static_cast<int64_t>(u) + i;
    if (p < 0) continue;
    if (crossing_tic(r, p) < 0) missing = true;
    const Checkpoint& c = g.checkpoints[static_cast<size_t>(checkpoint_at(g, p))];
    float dx = front_wheel.x - c.centre.x, dz = front_wheel.z - c.centre.z;
    bool inside = c.radius * c.radius >= dx * dx + dz * dz && dx * c.direction.x + dz * c.direction.z >= 0;
    if (inside) {
      if (missing || i >= 0) {
        crossed = static_cast<int>(p);
        break;
      }
      continue;
    }
    // A lap line nobody saw this rider cross cannot be skipped.
    if (is_lap_line(g, p) && crossing_tic(r, p) < 0) return step;
  }
  if (crossed < 0) return step;
  return apply_crossing(g, r, crossed, clock, leader);
}

TimingStep apply_crossing(const TimingGates& g, RiderTiming& r, int crossed, const TimingClock& clock,
                          const RiderTiming* leader) {
  TimingStep step;
  if (!g.timing_on() || r.finished || crossed < 0) return step;
  // Crossings from here on belong to a later pass; a rider who went back
  // must ride them again.
  r.crossings.resize(static_cast<size_t>(crossed), -1);
  r.crossings.push_back(clock.tic);
  r.position = crossed + 1;
  step.crossed = crossed;

  if (is_lap_line(g, crossed) && !r.finished) {
    const int64_t q = finish_line(g, clock.finish_lap);
    const RiderTiming* lead = leader ? leader : &r;
    if (lead->position > q || laps_completed(g, r.position) >= clock.finish_lap) {
      r.finished = true;
      step.finished_now = true;
    }
  }
  return step;
}

bool is_finished(const TimingGates& g, RiderTiming& r, const RiderTiming* leader, int finish_lap) {
  if (!g.timing_on()) return false;
  if (r.finished) return true;
  if (!leader) return false;
  const int64_t q = finish_line(g, finish_lap);
  if (leader->position <= q) return false;
  int d = crossing_tic(*leader, q);
  if (d < 0) return false;
  const int F = g.first_lap_length, N = g.normal_lap_length;
  int64_t last_line = r.position >= F ? F + static_cast<int64_t>(N) * ((r.position - F) / N) - 1 : 0;
  int h = crossing_tic(r, last_line);
  if (h >= d) {
    r.finished = true;
    return true;
  }
  return false;
}

}  // namespace rv
