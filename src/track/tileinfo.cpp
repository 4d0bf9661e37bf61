#include "track/tileinfo.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "files/files.h"
#include "files/named_file.h"
#include "sys/loading.h"
#include "sys/messages.h"

namespace rv {

namespace {

constexpr float kSecondsPerTic = 1.0f / 128.0f;
constexpr float kMinRollResistSpeed = 1.0f / 1048576.0f;  // 2^-20
constexpr float kMaxFrictionSlip = 1048575.0f;

std::vector<GroundType> g_ground_types;

const float kErosionDefaults[kErosionValues] = {
    1.0f, 50.0f, 150.0f, 2.0f, 4.0f, 0.125f, 2.0f, -0.5f, 0.5f, 10.0f, 15.0f, 0.0f,
    5.0f, 1.0f,  1.5f,   0.0f, 0.0f, 0.0f,   0.0f, 0.0f,  0.0f, 0.0f,  0.0f,  0.0f,  // limit depths
    1.0f, 0.0f,  0.0f,   0.0f, 0.0f, 0.0f,   0.0f, 0.0f,                             // first values
    1.0f, 0.0f,  0.0f,   0.0f, 0.0f, 0.0f,   0.0f, 0.0f,                             // second values
    1.0f, 1.0f,  1.0f,   1.0f};

// Single-number erosion keys, in stored order.
const char* const kErosionKeys[] = {
    "erode_depth",      "erode_lower",           "erode_upper",        "erode_displacement",
    "erode_radius",     "erode_inner_depth",     "erode_inner_radius", "erode_min_slope",
    "erode_max_slope",  "erode_off_speed",       "erode_on_speed",     "erode_slip_lower",
    "erode_slip_upper", "erode_slip_base_scale", "erode_slip_scale",   "erode_downhill_scale"};
struct TailKey {
  const char* key;
  int index;
};
const TailKey kErosionTailKeys[] = {{"erode_project_to_ground", kErodeProjectToGround},
                                    {"erode_lateral_scale", kErodeLateralScale},
                                    {"erode_front_scale", kErodeFrontScale}};

std::string cut(std::string_view s, size_t n) {
  return std::string(s.substr(0, n));
}

// Reads up to n numbers the way "%f %f ..." would: each may be preceded by white
// space, the rest of the text is ignored. Infinities and NaNs count as unread so
// that no non-finite value reaches the physics. Returns how many were read.
int scan_floats(const std::string& text, int n, float* out) {
  const char* p = text.c_str();
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v) || std::fabs(v) > 3.0e38) return i;
    out[i] = static_cast<float>(v);
    p = end;
  }
  return n;
}

// Low 8 bits of the truncated value, as colour and fade bytes are stored.
uint8_t low_byte(double v) {
  if (!std::isfinite(v)) return 0;
  if (v > 9.0e18) v = 9.0e18;
  if (v < -9.0e18) v = -9.0e18;
  return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(v)) & 0xff);
}

float clamp_radius(float r) {
  return r < 0.0f ? 0.0f : (r > kErodeRadiusMax ? kErodeRadiusMax : r);
}

// The ground type being declared between two "addtile" lines.
struct Scratch {
  GroundType type;
  bool name_given = false;
  int friction_count = 0;
  int roll_resist_count = 0;
  int roost_count = 0;
  int limit_count = 0;
};

// Splits a roost line into tokens at white space; double-quoted parts may hold
// white space and lose their quotes.
std::vector<std::string> roost_tokens(std::string_view value) {
  std::vector<std::string> tokens;
  std::string cur;
  bool in_token = false, quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
      in_token = true;
      continue;
    }
    bool sep = !quoted && (c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b');
    if (sep) {
      if (in_token) tokens.push_back(std::move(cur));
      cur.clear();
      in_token = false;
    } else {
      cur += c;
      in_token = true;
    }
  }
  if (in_token) tokens.push_back(std::move(cur));
  return tokens;
}

void parse_roost(RoostRecord& r, std::string_view value, TileTextureLoader loader,
                 std::vector<std::string>& warnings) {
  for (const std::string& tok : roost_tokens(value)) {
    size_t eq = tok.find('=');
    std::string key = eq == std::string::npos ? tok : tok.substr(0, eq);
    std::string arg = eq == std::string::npos ? std::string() : tok.substr(eq + 1);
    if (eq != std::string::npos && key == "texture") {
      r.texture = loader ? loader(arg.c_str()) : 0;
      continue;
    }
    static const char* const kKeys[] = {
        "count", "dig",  "slip_threshold", "slow_angle", "fast_angle", "slow_speed", "fast_speed",
        "size",  "grow", "drag",           "vscale",     "randomize",  "r",          "g",
        "b",     "a",    "fade_r",         "fade_g",     "fade_b",     "fade_a",     "splash"};
    bool known = false;
    if (eq != std::string::npos) {
      for (const char* k : kKeys) known = known || key == k;
    }
    if (!known) {
      char line[128];
      std::snprintf(line, sizeof line, "tileinfo warning: unknown roost parameter '%.40s'\n", tok.c_str());
      warnings.emplace_back(line);
      continue;
    }
    char* end = nullptr;
    double v = std::strtod(arg.c_str(), &end);
    if (end == arg.c_str() || !std::isfinite(v) || std::fabs(v) > 3.0e38) {
      v = 0.0;
      warnings.push_back("tileinfo warning: bad " + key + "\n");
    }
    float f = static_cast<float>(v);
    if (key == "count")
      r.count = f < 0.0f ? 0.0f : (f > kRoostCountMax ? kRoostCountMax : f);
    else if (key == "dig")
      r.dig = f;
    else if (key == "slip_threshold")
      r.slip_threshold = f;
    else if (key == "slow_angle")
      r.slow_angle = f;
    else if (key == "fast_angle")
      r.fast_angle = f;
    else if (key == "slow_speed")
      r.slow_speed = f;
    else if (key == "fast_speed")
      r.fast_speed = f;
    else if (key == "size")
      r.size = f;
    else if (key == "grow")
      r.grow = f;
    else if (key == "drag")
      r.drag = f;
    else if (key == "vscale")
      r.vscale = f;
    else if (key == "randomize")
      r.randomize = f;
    else if (key == "r")
      r.r = low_byte(v);
    else if (key == "g")
      r.g = low_byte(v);
    else if (key == "b")
      r.b = low_byte(v);
    else if (key == "a")
      r.a = low_byte(v);
    else if (key == "fade_r")
      r.fade_r = static_cast<int8_t>(low_byte(v * kSecondsPerTic));
    else if (key == "fade_g")
      r.fade_g = static_cast<int8_t>(low_byte(v * kSecondsPerTic));
    else if (key == "fade_b")
      r.fade_b = static_cast<int8_t>(low_byte(v * kSecondsPerTic));
    else if (key == "fade_a")
      r.fade_a = static_cast<int8_t>(low_byte(v * kSecondsPerTic));
    else if (key == "splash" && v != 0.0)
      r.kind = kRoostSplash;
  }
}

std::string short_name_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) return path.substr(slash + 1);
  if (!path.empty() && path[0] == '@') return path.substr(1);
  return path;
}

void commit(Scratch& s, std::vector<GroundType>& out) {
  GroundType t = s.type;
  if (!s.name_given) t.tile_name = cut(t.tile_texture_path, kTileNameMax);
  // Exchange sorts keep the order the file gives for equal speeds.
  for (int i = 0; i + 1 < s.friction_count; ++i)
    for (int j = i + 1; j < s.friction_count; ++j)
      if (t.friction_points[i].slip_speed > t.friction_points[j].slip_speed)
        std::swap(t.friction_points[i], t.friction_points[j]);
  for (int i = 0; i + 1 < s.roll_resist_count; ++i)
    for (int j = i + 1; j < s.roll_resist_count; ++j)
      if (t.roll_resist_points[i].speed > t.roll_resist_points[j].speed)
        std::swap(t.roll_resist_points[i], t.roll_resist_points[j]);
  if (s.limit_count == 0) {
    t.erosion[kErodeLimitDepths] = 0.0f;
    t.erosion[kErodeLimitFirst] = 1.0f;
    t.erosion[kErodeLimitSecond] = 1.0f;
    t.erosion[kErodeLimitCount] = 1.0f;
  } else {
    t.erosion[kErodeLimitCount] = static_cast<float>(s.limit_count);
  }
  t.short_name = short_name_of(t.tile_texture_path);
  out.push_back(std::move(t));
}

void reset_scratch(Scratch& s, unsigned roost_texture) {
  s = Scratch{};
  for (RoostRecord& r : s.type.roost_types) r.texture = roost_texture;
}

void tileinfo_line(Scratch& s, const std::string& key, const std::string& value, TileTextureLoader loader,
                   unsigned roost_texture, GroundTypeTable& table) {
  std::vector<std::string>& warn = table.warnings;
  GroundType& t = s.type;
  if (key == "name") {
    t.tile_name = cut(value, kTileNameMax);
    s.name_given = true;
  } else if (key == "texture") {
    t.tile_texture = loader ? loader(value.c_str()) : 0;
    t.tile_texture_path = value;
  } else if (key == "friction") {
    float v[2];
    if (s.friction_count >= kFrictionPoints) {
      warn.emplace_back("tileinfo warning: too many friction points\n");
    } else if (scan_floats(value, 2, v) != 2) {
      warn.emplace_back("tileinfo warning: bad friction parameters\n");
    } else {
      t.friction_points[s.friction_count++] = {v[0] < 0.0f ? 0.0f : v[0],
                                               v[1] > kMaxFrictionSlip ? kMaxFrictionSlip : v[1]};
    }
  } else if (key == "slip_function") {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || errno == ERANGE || v < 0 || v > 2)
      warn.emplace_back("tileinfo warning: bad slip_function\n");
    else
      t.slip_function = static_cast<int>(v);
  } else if (key == "roll_resist") {
    float v[3];
    if (s.roll_resist_count >= kRollResistPoints) {
      warn.emplace_back("tileinfo warning: too many roll_resist points\n");
    } else if (scan_floats(value, 3, v) != 3) {
      warn.emplace_back("tileinfo warning: bad roll_resist parameters\n");
    } else {
      t.roll_resist_points[s.roll_resist_count++] = {
          v[0] <= 0.0f ? 0.0f : v[0], v[1] < 0.0f ? 0.0f : v[1],
          v[2] <= kMinRollResistSpeed ? kMinRollResistSpeed : v[2]};
    }
  } else if (key == "roost") {
    if (s.roost_count >= kRoostTypes) {
      warn.emplace_back("tileinfo warning: too many roost types\n");
    } else {
      RoostRecord& r = t.roost_types[s.roost_count++];
      r.kind = kRoostSpin;
      parse_roost(r, value, loader, warn);
    }
  } else if (key == "erode_limit") {
    float v[3];
    if (s.limit_count >= kErosionLimits) {
      warn.emplace_back("tileinfo warning: too many erode limits\n");
    } else if (scan_floats(value, 3, v) != 3) {
      warn.emplace_back("tileinfo warning: bad erode_limit\n");
    } else {
      int n = s.limit_count;
      t.erosion[kErodeLimitDepths + n] = v[0];
      t.erosion[kErodeLimitFirst + n] = v[1];
      t.erosion[kErodeLimitSecond + n] = v[2];
      // Depths must rise; a limit that does not is left in its slot for the next
      // one to overwrite.
      if (n == 0 || v[0] > t.erosion[kErodeLimitDepths + n - 1])
        s.limit_count++;
      else
        warn.emplace_back("tileinfo warning: erode_limit depth <= prev depth\n");
    }
  } else if (key == "addtile") {
    commit(s, table.types);
    reset_scratch(s, roost_texture);
  } else {
    int index = -1;
    for (int i = 0; i < 16; ++i)
      if (key == kErosionKeys[i]) index = i;
    for (const TailKey& k : kErosionTailKeys)
      if (key == k.key) index = k.index;
    if (index < 0) {
      char line[1024];
      std::snprintf(line, sizeof line, "tileinfo warning: Unknown identifier '%.950s'\n", key.c_str());
      warn.emplace_back(line);
      return;
    }
    float v;
    if (scan_floats(value, 1, &v) != 1) {
      warn.push_back("tileinfo warning: bad " + key + "\n");
      return;
    }
    // Radii set how many grid vertices one erosion point loops over.
    if (index == kErodeRadius || index == kErodeInnerRadius) v = clamp_radius(v);
    t.erosion[index] = v;
  }
}

bool is_line_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits text the way a 1024-byte line reader does: pieces end after a line
// feed or after 1023 characters, whichever comes first.
template <typename F>
void for_each_chunk(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    if (end - pos > 1023) end = pos + 1023;
    if (!f(text.substr(pos, end - pos))) return;
    pos = end;
  }
}

}  // namespace

GroundType::GroundType() {
  for (int i = 0; i < kFrictionPoints; ++i) friction_points[i] = {1.0f, i == 0 ? 1.0f : kNoFrictionPoint};
  for (int i = 0; i < kRollResistPoints; ++i) roll_resist_points[i] = {5.0f, 15.0f, i == 0 ? 1.0f : 0.0f};
  for (int i = 0; i < kErosionValues; ++i) erosion[i] = kErosionDefaults[i];
}

GroundTypeTable parse_tileinfo(std::string_view text, TileTextureLoader loader) {
  GroundTypeTable table;
  unsigned roost_texture = loader ? loader("@roost.png") : 0;
  Scratch s;
  reset_scratch(s, roost_texture);
  size_t dropped = 0, lines = 0;
  for_each_chunk(text, [&](std::string_view line) {
    if (table.types.size() >= static_cast<size_t>(kMaxGroundTypes)) return false;
    // 256 fully described ground types take some 13000 lines; millions of
    // lines are no tileinfo, and reading them would stall the load.
    if (lines == static_cast<size_t>(kTileinfoLinesMax)) {
      table.warnings.emplace_back("tileinfo warning: too many lines, the rest is ignored\n");
      return false;
    }
    // Each tick lets the window system run; once a line is more than needed.
    if (lines++ % 256 == 0) loading_tick();
    size_t p = 0;
    while (p < line.size() && is_line_space(line[p])) ++p;
    // A NUL ends the line as it would for a C string.
    size_t nul = line.find('\0', p);
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    if (p >= line.size()) return true;
    size_t k = p;
    while (k < line.size() && !is_line_space(line[k])) ++k;
    std::string key(line.substr(p, k - p));
    size_t v = k;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    size_t ve = v;
    while (ve < line.size() && line[ve] != '\r' && line[ve] != '\n') ++ve;
    tileinfo_line(s, key, std::string(line.substr(v, ve - v)), loader, roost_texture, table);
    // A file of nothing but bad lines would otherwise fill the console, the
    // log and the memory with millions of warnings.
    if (table.warnings.size() > static_cast<size_t>(kTileinfoWarningsMax)) {
      dropped += table.warnings.size() - kTileinfoWarningsMax;
      table.warnings.resize(kTileinfoWarningsMax);
    }
    return true;
  });
  if (dropped > 0) {
    char line[96];
    std::snprintf(line, sizeof line, "tileinfo warning: %zu more warnings not shown\n", dropped);
    table.warnings.emplace_back(line);
  }
  compute_tile_codes(table.types);
  return table;
}

GroundTypeTable parse_texturelist(std::string_view text, TileTextureLoader loader) {
  GroundTypeTable table;
  unsigned roost_texture = loader ? loader("@roost.png") : 0;
  for_each_chunk(text, [&](std::string_view line) {
    if (table.types.size() >= static_cast<size_t>(kMaxGroundTypes)) return false;
    size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r' || line[p] == '\n' ||
                               line[p] == '\f' || line[p] == '\v'))
      ++p;
    if (p >= line.size()) return true;
    std::string rest(line.substr(p));
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
    float f = 1.0f, low = 5.0f, high = 15.0f;
    std::string name = rest;
    {
      // Three leading numbers are friction and rolling resistance; the name follows.
      const char* q = rest.c_str();
      double v[3];
      int got = 0;
      for (; got < 3; ++got) {
        char* end = nullptr;
        v[got] = std::strtod(q, &end);
        if (end == q || !std::isfinite(v[got]) || std::fabs(v[got]) > 3.0e38) break;
        q = end;
      }
      if (got == 3) {
        while (*q == ' ' || *q == '\t') ++q;
        name = q;
        f = v[0] < 0 ? 0.0f : static_cast<float>(v[0]);
        low = v[1] <= 0 ? 0.0f : static_cast<float>(v[1]);
        high = v[2] < 0 ? 0.0f : static_cast<float>(v[2]);
      }
    }
    GroundType t;
    for (FrictionPoint& fp : t.friction_points) fp.coefficient = f;
    for (RollResistPoint& rp : t.roll_resist_points) {
      rp.low = low;
      rp.high = high;
    }
    for (RoostRecord& r : t.roost_types) r.texture = roost_texture;
    t.roost_types[0].kind = kRoostSpin;
    t.tile_texture_path = "@" + name;
    t.tile_texture = loader ? loader(t.tile_texture_path.c_str()) : 0;
    t.short_name = short_name_of(name);
    t.tile_name = cut(t.short_name, kTileNameMax);
    table.types.push_back(std::move(t));
    return true;
  });
  compute_tile_codes(table.types);
  return table;
}

std::vector<GroundType> read_tileinfo(std::string_view text) {
  GroundTypeTable t = parse_tileinfo(text, nullptr);
  for (const std::string& w : t.warnings) show_message(w.c_str());
  return std::move(t.types);
}

std::vector<GroundType> read_texturelist(std::string_view text) {
  GroundTypeTable t = parse_texturelist(text, nullptr);
  for (const std::string& w : t.warnings) show_message(w.c_str());
  return std::move(t.types);
}

const std::vector<GroundType>& ground_types() {
  return g_ground_types;
}

void ground_types_clear() {
  g_ground_types.clear();
}

namespace {

// The tiles' pictures as names inside the game's folders, on behalf of file.
int ground_types_named_by(std::vector<GroundType> types, const std::string& file) {
  for (GroundType& t : types)
    if (!resolve_named_file(t.tile_texture_path, file, &t.tile_texture_path, NamedFileCheck::kWarnIfMissing))
      t.tile_texture_path.clear();
  g_ground_types = std::move(types);
  return static_cast<int>(g_ground_types.size());
}

}  // namespace

int load_ground_types(const std::string& track_dir) {
  g_ground_types.clear();
  std::string tileinfo = track_dir + "/tileinfo";
  if (std::optional<std::string> text = file_to_string(tileinfo.c_str()))
    return ground_types_named_by(read_tileinfo(*text), tileinfo);
  std::string texturelist = track_dir + "/texturelist";
  std::optional<std::string> text = file_to_string(texturelist.c_str());
  if (!text) {
    char line[1024];
    std::snprintf(line, sizeof line, "Can't open '%.950s'", texturelist.c_str());
    show_message(line);
    return -1;
  }
  return ground_types_named_by(read_texturelist(*text), texturelist);
}

namespace {

// First type whose short name is `stem` followed by "." and an extension.
int find_stem(const std::vector<GroundType>& types, std::string_view stem) {
  for (size_t i = 0; i < types.size(); ++i) {
    const std::string& n = types[i].short_name;
    if (n.size() > stem.size() + 1 && n.compare(0, stem.size(), stem) == 0 && n[stem.size()] == '.')
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int32_t tile_code_for(const std::vector<GroundType>& types, int index) {
  const int32_t plain = (index << 16) | (index << 8);
  std::string_view s = types[index].short_name;
  size_t dash = s.find('-');
  if (dash == std::string_view::npos) return plain;
  int j = find_stem(types, s.substr(0, dash));
  if (j < 0) return plain;
  std::string_view rest = s.substr(dash + 1);
  if (rest.size() >= 4 && rest.compare(0, 3, "alt") == 0 && rest[3] >= '0' && rest[3] <= '9')
    return (j << 16) | (j << 8);
  size_t dash2 = rest.find('-');
  if (dash2 == std::string_view::npos) return -256;
  int k = find_stem(types, rest.substr(0, dash2));
  if (k < 0) return -256;
  std::string_view corners = rest.substr(dash2 + 1);
  int mask = 0;
  for (int b = 0; b < 4; ++b) {
    if (b >= static_cast<int>(corners.size()) || (corners[b] != '0' && corners[b] != '1'))
      return (j << 16) | (k << 8);
    mask = (mask << 1) | (corners[b] - '0');
  }
  return (j << 16) | (k << 8) | mask;
}

void compute_tile_codes(std::vector<GroundType>& types) {
  for (size_t i = 0; i < types.size(); ++i) types[i].tile_code = tile_code_for(types, static_cast<int>(i));
}

}  // namespace rv
