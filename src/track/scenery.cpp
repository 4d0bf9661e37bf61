#include "track/scenery.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "files/files.h"
#include "files/named_file.h"
#include "sys/messages.h"
#include "track/crowd.h"
#include "track/scenery_text.h"
#include "track/terrain.h"
#include "track/track.h"

namespace rv {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr size_t kInitialCapacity = 16;

struct State {
  std::vector<Billboard> billboards;
  std::vector<Statue> statues;
  GateBoard gate;
  LapBoard lap;
  std::vector<Flagger> flaggers;
  std::array<std::vector<int>, kSceneryGridSide * kSceneryGridSide> grid;
  // For the crowd limit: every statue, and the billboards the files made.
  CrowdSquares statue_crowd{kStatueCrowdMax}, billboard_crowd{kBillboardCrowdMax};
};

State g;

std::vector<int>& grid_cell(int row, int col) {
  return g.grid[size_t(row * kSceneryGridSide + col)];
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string name_or_empty(const char* s) {
  return s ? std::string(s) : std::string();
}

std::string none_if_null(const char* s) {
  return std::string_view(s) == "null" ? std::string() : std::string(s);
}

// Appends to a list that may not grow past limit: the new index, or -1.
template <typename T>
int append(std::vector<T>& list, T&& item, int limit) {
  if (list.size() >= size_t(limit)) return -1;
  try {
    list.push_back(std::move(item));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return int(list.size() - 1);
}

std::string format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_line(const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < int(sizeof buf)) return std::string(buf, size_t(n < 0 ? 0 : n));
  std::string out(size_t(n) + 1, '\0');
  va_start(ap, format);
  std::vsnprintf(out.data(), out.size(), format, ap);
  va_end(ap);
  out.resize(size_t(n));
  return out;
}

// Writes a file of the current track into the home folder.
int write_track_file(const char* file, const std::string& bytes) {
  std::string name = "@" + current_track_key() + "/" + file;
  Stream* s = current_track_key().empty() ? nullptr : stream_open_replace(name.c_str());
  bool ok = s && stream_write(s, bytes.data(), bytes.size()) == bytes.size();
  if (s && !ok) stream_abandon(s);
  if (ok) ok = stream_close(s);
  if (!ok) {
    std::string line = std::string("Can't open '") + file + "'\n";
    show_message(line.c_str());
    return 0;
  }
  return 1;
}

const Terrain& ground() {
  return terrain();
}

bool billboard_room_at(float x, float z) {
  return g.billboard_crowd.room_at(x, z, [](int i, float* px, float* pz) {
    *px = g.billboards[size_t(i)].position.x;
    *pz = g.billboards[size_t(i)].position.z;
  });
}

// A billboard a file asked for: -1 when the list is full, -2 (and nothing
// made) where the crowd limit leaves no room.
int add_file_billboard(float x, float height, float z, float size, float aspect, const char* texture) {
  if (!billboard_room_at(x, z)) return -2;
  const int index = add_billboard(x, height, z, size, aspect, texture);
  if (index >= 0) g.billboard_crowd.add(index, x, z);
  return index;
}

// A picture field of a scenery file (maybe tinted) with its name resolved
// inside the game's folders; empty when it names nothing that may be read.
std::string picture_field(const std::string& field, std::string_view file) {
  const TintedName t = parse_tinted_name(field);
  std::string name;
  if (!resolve_named_file(t.name, file, &name, NamedFileCheck::kWarnIfMissing)) return std::string();
  return format_tinted_name(name, t.color);
}

}  // namespace

// ---- Pure parts -------------------------------------------------------------

TintedName parse_tinted_name(std::string_view field) {
  TintedName out;
  bool tinted = field.size() > 7 && field[0] == '#' && field[7] == '#';
  unsigned v = 0;
  for (size_t i = 1; tinted && i < 7; ++i) {
    int d = hex_digit(field[i]);
    if (d < 0) tinted = false;
    v = v * 16 + unsigned(d);
  }
  if (!tinted) {
    out.name = std::string(field);
    return out;
  }
  out.color = {uint8_t((v >> 16) & 255), uint8_t((v >> 8) & 255), uint8_t(v & 255), 255};
  out.name = std::string(field.substr(8));
  return out;
}

std::string format_tinted_name(const std::string& name, const std::array<uint8_t, 4>& color) {
  const bool white = color[0] == 255 && color[1] == 255 && color[2] == 255;
  // A white picture whose own name starts like a tint keeps a white tint in
  // front, or reading it back would take its name for a colour.
  if (white && parse_tinted_name(name).name == name) return name;
  return format_line("#%02x%02x%02x#%s", color[0], color[1], color[2], name.c_str());
}

std::vector<BillboardLine> parse_billboards(std::string_view text) {
  std::vector<BillboardLine> out;
  RecordScanner in(text);
  in.skip_space();
  BillboardLine b;
  char name[kSceneryNameMax + 1];
  while (out.size() < size_t(kMaxBillboards) &&
         in.scan("[ %f %f %f ] %f %f %1023s ", &b.x, &b.height, &b.z, &b.size, &b.aspect, name) == 6 &&
         all_finite({b.x, b.height, b.z, b.size, b.aspect})) {
    b.texture = name;
    out.push_back(b);
  }
  return out;
}

std::vector<StatueLine> parse_statues(std::string_view text) {
  std::vector<StatueLine> out;
  RecordScanner in(text);
  in.skip_space();
  StatueLine s;
  char model[kSceneryNameMax + 1], texture[kSceneryNameMax + 1], shape[kSceneryNameMax + 1];
  while (out.size() < size_t(kMaxStatues) &&
         in.scan("[ %f %f %f ] %f %1023s %1023s %1023s ", &s.x, &s.height, &s.z, &s.heading, model, texture,
                 shape) == 7 &&
         all_finite({s.x, s.height, s.z, s.heading})) {
    s.model = none_if_null(model);
    s.texture = none_if_null(texture);
    s.shape = none_if_null(shape);
    out.push_back(s);
  }
  return out;
}

FlaggersFile parse_flaggers(std::string_view text, int checkpoint_count) {
  FlaggersFile out;
  RecordScanner in(text);
  char name[kSceneryNameMax + 1];
  // Up to n textures; false when the input ran out first.
  auto textures = [&](BoardProp& prop, int n) {
    for (int i = 0; i < n; ++i) {
      if (in.scan(" %1023s ", name) != 1) return false;
      prop.textures.emplace_back(name);
    }
    return true;
  };

  float v[9];
  if (in.scan(" [ %f %f %f ] [ %f %f %f ] %f %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
              &v[8]) != 9 ||
      !all_finite({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]}))
    return out;
  out.has_gate = true;
  out.gate.board = {v[0], v[1], v[2], v[6], v[7], {}};
  out.gate.end = {v[3], v[4], v[5]};
  out.gate.travel_time = v[8];
  if (!textures(out.gate.board, 5)) return out;

  if (in.scan(" [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5 ||
      !all_finite({v[0], v[1], v[2], v[3], v[4]}))
    return out;
  out.has_lap = true;
  out.lap = {v[0], v[1], v[2], v[3], v[4], {}};
  if (!textures(out.lap, 4)) return out;

  for (;;) {
    FlaggerLine f;
    int cp[4];
    if (in.scan(" [ %f %f %f ] %f %f %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &cp[0], &cp[1], &cp[2],
                &cp[3]) != 9 ||
        !all_finite({v[0], v[1], v[2], v[3], v[4]}))
      return out;
    f.prop = {v[0], v[1], v[2], v[3], v[4], {}};
    for (int i = 0; i < 4; ++i)
      f.checkpoints[size_t(i)] = std::clamp(cp[i], -1, std::max(checkpoint_count, 0) - 1);
    const bool whole = textures(f.prop, 2);
    if (!f.prop.textures.empty()) out.flaggers.push_back(std::move(f));
    if (!whole || out.flaggers.size() >= size_t(kMaxBillboards)) return out;
  }
}

std::array<float, 9> statue_rotation(const Terrain& t, float x, float z, float heading) {
  if (heading >= kStatueFacingHeading) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double a = heading;
  Vec3d r{std::cos(a), 0, -std::sin(a)};
  Vec3d u{0, 1, 0};
  if (a > -kTwoPi) {
    const double h0 = terrain_height_at(t, x, z);
    const double hx = terrain_height_at(t, x + 1, z);
    const double hz = terrain_height_at(t, x, z + 1);
    u = normalized(Vec3d{-(hx - h0), 1, -(hz - h0)});
  }
  const Vec3d b = normalized(cross(r, u));
  r = cross(u, b);
  return {float(r.x), float(r.y), float(r.z), float(u.x), float(u.y),
          float(u.z), float(b.x), float(b.y), float(b.z)};
}

float statue_facing_distance(float heading) {
  if (!(heading >= kStatueFacingHeading)) return 0;
  const float d = std::exp2(heading);
  return std::isfinite(d) ? d : 3.0e38f;
}

std::array<float, 9> swung_about_right(const std::array<float, 9>& m, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  std::array<float, 9> out;
  for (int i = 0; i < 3; ++i) {
    const float m0 = m[size_t(i * 3)], m1 = m[size_t(i * 3 + 1)], m2 = m[size_t(i * 3 + 2)];
    out[size_t(i * 3)] = m0;
    out[size_t(i * 3 + 1)] = m1 * c - m2 * s;
    out[size_t(i * 3 + 2)] = m1 * s + m2 * c;
  }
  return out;
}

std::vector<std::string> statue_map_candidates(const std::string& texture, const std::string& model,
                                               const char* suffix) {
  std::vector<std::string> out;
  const std::string sfx = suffix;
  auto ends_with = [&](const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return texture.size() >= n && texture.compare(texture.size() - n, n, tail) == 0;
  };
  auto from_last = [&](const std::string& name, char c, const char* const(&endings)[3]) {
    const size_t at = name.rfind(c);
    if (at == std::string::npos) return;
    for (const char* e : endings) out.push_back(name.substr(0, at) + sfx + e);
  };
  static const char* const kRepeat[3] = {"-repeat.seq", "-repeat.png", "-repeat.ppm"};
  static const char* const kPlain[3] = {".seq", ".png", ".ppm"};
  if (ends_with("-repeat.png") || ends_with("-repeat.ppm") || ends_with("-repeat.seq"))
    from_last(texture, '-', kRepeat);
  else
    from_last(texture, '.', kPlain);
  from_last(model, '.', kPlain);
  return out;
}

int scenery_grid_cell(float c, float world_size) {
  if (!(world_size > 0)) return 0;
  const double v = std::floor((double(c) / world_size - 0.125) * 4.0 / 3.0 * kSceneryGridSide);
  if (!(v >= 0)) return 0;  // NaN too
  return v >= kSceneryGridSide - 1 ? kSceneryGridSide - 1 : int(v);
}

std::string format_billboards(const std::vector<Billboard>& list, int first) {
  std::string out;
  for (size_t i = size_t(std::max(first, 0)); i < list.size(); ++i) {
    const Billboard& b = list[i];
    if (b.texture.empty()) continue;
    out += format_line("[%f %f %f] %f %f ", b.position.x, b.height, b.position.z, b.size, b.aspect);
    out += format_tinted_name(b.texture, b.color) + "\n";
  }
  return out;
}

std::string format_statues(const std::vector<Statue>& list, int first) {
  std::string out;
  auto name = [](const std::string& n) { return n.empty() ? "null" : n.c_str(); };
  for (size_t i = size_t(std::max(first, 0)); i < list.size(); ++i) {
    const Statue& s = list[i];
    out += format_line("[%f %f %f] %f %s %s %s\n", s.position.x, s.height, s.position.z, s.heading,
                       name(s.model), name(s.texture), name(s.shape_name));
  }
  return out;
}

// ---- The loaded track's lists ----------------------------------------------

void scenery_clear() {
  g.billboards = {};
  std::vector<Statue>().swap(g.statues);
  g.flaggers = {};
  g.billboards.reserve(kInitialCapacity);
  g.statues.reserve(kInitialCapacity);
  g.flaggers.reserve(kInitialCapacity);
  g.gate = GateBoard{};
  g.lap = LapBoard{};
  for (std::vector<int>& cell : g.grid) {
    cell = {};
    cell.reserve(kInitialCapacity);
  }
  g.statue_crowd.clear();
  g.billboard_crowd.clear();
}

int add_billboard(float x, float height, float z, float size, float aspect, const char* texture) {
  if (!all_finite({x, height, z, size, aspect})) return -1;
  Billboard b;
  TintedName t = parse_tinted_name(texture ? texture : "");
  b.texture = std::move(t.name);
  b.color = t.color;
  b.position = {x, terrain_height_at(ground(), x, z) + height, z};
  b.height = height;
  b.size = size;
  b.aspect = aspect;
  return append(g.billboards, std::move(b), kMaxBillboards);
}

bool statue_room_at(float x, float z) {
  return g.statue_crowd.room_at(x, z, [](int i, float* px, float* pz) {
    *px = g.statues[size_t(i)].position.x;
    *pz = g.statues[size_t(i)].position.z;
  });
}

int add_statue(float x, float height, float z, float heading, const char* model, const char* texture,
               const char* shape) {
  if (!all_finite({x, height, z, heading}) || g.statues.size() >= size_t(kMaxStatues) ||
      !statue_room_at(x, z))
    return -1;
  Statue s;
  s.model = name_or_empty(model);
  s.texture = name_or_empty(texture);
  s.shape_name = name_or_empty(shape);
  s.facing_distance = statue_facing_distance(heading);
  if (!s.shape_name.empty()) {
    s.shape = shape_cache_get(s.shape_name.c_str());
    // Budgeted by the shape's name: a file may name a missing shape for
    // every one of its statues.
    if (!s.shape) file_warningf(s.shape_name, "Warning: missing shape file %.900s", s.shape_name.c_str());
  }
  s.position = {x, 0, z};
  s.height = height;
  s.heading = heading;
  place_statue(s);
  const int index = append(g.statues, std::move(s), kMaxStatues);
  if (index >= 0) g.statue_crowd.add(index, x, z);
  return index;
}

void place_statue(Statue& s) {
  s.position.y = terrain_height_at(ground(), s.position.x, s.position.z) + s.height;
  s.rotation = statue_rotation(ground(), s.position.x, s.position.z, s.heading);
}

void turn_statue(int index, float angle) {
  Statue* s = statue_at(index);
  if (!s) return;
  s->rotation = swung_about_right(statue_rotation(ground(), s->position.x, s->position.z, s->heading), angle);
}

bool statue_set_bone_count(Statue& s, int n) {
  s.pose = StatuePose{};
  if (n < 0 || n > kStatueMaxBones) return false;
  s.pose.centres.assign(size_t(n), Vec3{});
  s.pose.translations.assign(size_t(n), Vec3{});
  s.pose.rotations.assign(size_t(n), {1, 0, 0, 0, 1, 0, 0, 0, 1});
  return true;
}

void read_flaggers(const std::string* text, int checkpoint_count, std::string_view file) {
  g.gate = GateBoard{};
  g.lap = LapBoard{};
  g.flaggers.clear();
  if (!text) return;
  FlaggersFile f = parse_flaggers(*text, checkpoint_count);
  for (BoardProp* p : {&f.gate.board, &f.lap})
    for (std::string& t : p->textures) t = picture_field(t, file);
  for (FlaggerLine& line : f.flaggers)
    for (std::string& t : line.prop.textures) t = picture_field(t, file);
  // The prop's billboard, made with its first texture (-1 without one, or
  // where the crowd limit leaves no room).
  int crowded = 0;
  auto billboard_of = [&crowded](const BoardProp& p) {
    if (p.textures.empty()) return -1;
    const int index = add_file_billboard(p.x, p.height, p.z, p.size, p.aspect, p.textures[0].c_str());
    crowded += index == -2 ? 1 : 0;
    return index < 0 ? -1 : index;
  };
  // Its first texture as the billboard holds it (any tint taken off).
  auto textures_of = [](const BoardProp& p, int billboard, std::string* out, size_t n) {
    for (size_t i = 0; i < n && i < p.textures.size(); ++i) out[i] = p.textures[i];
    if (const Billboard* b = billboard_at(billboard)) out[0] = b->texture;
  };
  if (f.has_gate) {
    g.gate.start = {f.gate.board.x, f.gate.board.height, f.gate.board.z};
    g.gate.end = f.gate.end;
    g.gate.travel_time = f.gate.travel_time;
    g.gate.billboard = billboard_of(f.gate.board);
    textures_of(f.gate.board, g.gate.billboard, g.gate.textures.data(), g.gate.textures.size());
  }
  if (f.has_lap) {
    g.lap.billboard = billboard_of(f.lap);
    textures_of(f.lap, g.lap.billboard, g.lap.textures.data(), g.lap.textures.size());
  }
  for (const FlaggerLine& line : f.flaggers) {
    Flagger fl;
    fl.billboard = billboard_of(line.prop);
    if (line.prop.textures.size() < 2 || fl.billboard < 0) continue;
    fl.idle_texture = g.billboards[size_t(fl.billboard)].texture;
    fl.waving_texture = line.prop.textures[1];
    fl.checkpoints = line.checkpoints;
    if (append(g.flaggers, std::move(fl), kMaxBillboards) < 0) break;
  }
  warn_crowded(crowded, "billboards", kBillboardCrowdMax, file);
}

void read_billboards(const std::string* text, std::string_view file) {
  if (!text) return;
  int crowded = 0;
  for (const BillboardLine& b : parse_billboards(*text)) {
    const std::string picture = picture_field(b.texture, file);
    const int index = add_file_billboard(b.x, b.height, b.z, b.size, b.aspect, picture.c_str());
    if (index == -1) break;
    crowded += index == -2 ? 1 : 0;
  }
  warn_crowded(crowded, "billboards", kBillboardCrowdMax, file);
}

void read_statues(const std::string* text, std::string_view file) {
  if (!text) return;
  auto name = [](const std::string& n) { return n.empty() ? nullptr : n.c_str(); };
  std::string model, texture, shape;
  int crowded = 0;
  for (const StatueLine& s : parse_statues(*text)) {
    if (!statue_room_at(s.x, s.z)) {
      ++crowded;
      continue;
    }
    if (!resolve_named_file(s.model, file, &model, NamedFileCheck::kWarnIfMissing)) model.clear();
    if (!resolve_named_file(s.texture, file, &texture, NamedFileCheck::kWarnIfMissing)) texture.clear();
    // A missing shape has its own warning when the statue is made.
    if (!resolve_named_file(s.shape, file, &shape)) shape.clear();
    if (add_statue(s.x, s.height, s.z, s.heading, name(model), name(texture), name(shape)) < 0) break;
  }
  warn_crowded(crowded, "statues", kStatueCrowdMax, file);
}

void warn_crowded(int crowded, const char* what, int max, std::string_view file) {
  if (crowded > 0)
    file_warningf(file, "Warning: %d %s of '%.200s' left out: each would stand among %d others within %g ft",
                  crowded, what, std::string(file).c_str(), max, double{kSceneryCrowdReach});
}

void scenery_grid_build() {
  for (std::vector<int>& cell : g.grid) cell.clear();
  for (int i = 0; i < int(g.statues.size()); ++i) scenery_grid_add(i);
}

void scenery_grid_add(int index) {
  const Statue* s = statue_at(index);
  if (!s || !s->shape) return;
  const float w = ground().world_size, c = s->shape->bounding_radius;
  const int col0 = scenery_grid_cell(s->position.x - c, w), col1 = scenery_grid_cell(s->position.x + c, w);
  const int row0 = scenery_grid_cell(s->position.z - c, w), row1 = scenery_grid_cell(s->position.z + c, w);
  for (int row = row0; row <= row1; ++row)
    for (int col = col0; col <= col1; ++col) grid_cell(row, col).push_back(index);
}

const std::vector<int>& scenery_near(float x, float z) {
  const float w = ground().world_size, d = kSceneryNearReach;
  const int col0 = scenery_grid_cell(x - d, w), col1 = scenery_grid_cell(x + d, w);
  const int row0 = scenery_grid_cell(z - d, w), row1 = scenery_grid_cell(z + d, w);
  if (col0 == col1 && row0 == row1) return grid_cell(row0, col0);
  // The merge of several cells, one per thread: riders look on several.
  thread_local std::vector<int> merged, scratch;
  merged.clear();
  for (int row = row0; row <= row1; ++row) {
    for (int col = col0; col <= col1; ++col) {
      const std::vector<int>& cell = grid_cell(row, col);
      if (cell.empty()) continue;
      scratch.clear();
      std::set_union(merged.begin(), merged.end(), cell.begin(), cell.end(), std::back_inserter(scratch));
      std::swap(merged, scratch);
    }
  }
  return merged;
}

int write_billboards() {
  return write_track_file("billboards", format_billboards(g.billboards, track_first_own_billboard()));
}

int write_statues() {
  return write_track_file("statues", format_statues(g.statues, track_first_own_statue()));
}

const std::vector<Billboard>& billboards() {
  return g.billboards;
}
const std::vector<Statue>& statues() {
  return g.statues;
}
Billboard* billboard_at(int index) {
  return index >= 0 && size_t(index) < g.billboards.size() ? &g.billboards[size_t(index)] : nullptr;
}
Statue* statue_at(int index) {
  return index >= 0 && size_t(index) < g.statues.size() ? &g.statues[size_t(index)] : nullptr;
}
int billboard_count() {
  return int(g.billboards.size());
}
int statue_count() {
  return int(g.statues.size());
}
const GateBoard& gate_board() {
  return g.gate;
}
const LapBoard& lap_board() {
  return g.lap;
}
const std::vector<Flagger>& flaggers() {
  return g.flaggers;
}

std::vector<std::string> statue_shape_files() {
  std::vector<std::string> out;
  out.reserve(g.statues.size());
  for (const Statue& s : g.statues) out.push_back(s.shape ? s.shape_name : std::string());
  return out;
}

}  // namespace rv
