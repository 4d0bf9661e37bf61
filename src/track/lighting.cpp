#include "track/lighting.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "files/named_file.h"
#include "sys/messages.h"
#include "track/scenery_text.h"

namespace rv {

namespace {

TrackLighting g_lighting;

const char* const kSkyKeys[kSkyFaces] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
const char* const kSkyDefaults[kSkyFaces] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                             "@sky-u.ppm"};
const char* const kEnvironmentDefault = "@sky-env.ppm";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// " [ %f %f %f ] ": the numbers matched replace v's, the others stay. False when
// a matched number is not finite.
bool scan_vector(std::string_view value, Vec3* v) {
  float f[3] = {v->x, v->y, v->z};
  int n = scan_text(value, " [ %f %f %f ] ", &f[0], &f[1], &f[2]);
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  *v = {f[0], f[1], f[2]};
  return true;
}

// Unit length in double, so that large finite components cannot overflow; a
// zero vector points straight up.
Vec3 unit_or_up(Vec3 v) {
  Vec3d d = normalized(to_d(v));
  return d.x == 0 && d.y == 0 && d.z == 0 ? Vec3{0, 1, 0} : to_f(d);
}

std::string message(const char* format, std::string_view key) {
  char text[1024];
  std::string k(key);
  std::snprintf(text, sizeof text, format, k.c_str());
  return text;
}

// One line's key and value. False ends the reading with *error set.
bool apply_line(TrackLighting& l, FlareLight& pending, std::string_view key, std::string_view value,
                std::string* error) {
  auto bad_number = [&] {
    *error = message("Error reading lighting: Bad number for '%.900s'\n", key);
    return false;
  };
  if (key == "sun_vector") return scan_vector(value, &l.sun_vector) || bad_number();
  if (key == "sun_color") return scan_vector(value, &l.sun_color) || bad_number();
  if (key == "ambient") return scan_vector(value, &l.ambient) || bad_number();
  if (key == "global_ambient") return scan_vector(value, &l.global_ambient) || bad_number();
  for (int face = 0; face < kSkyFaces; ++face) {
    if (key == kSkyKeys[face]) {
      l.sky[size_t(face)] = std::string(value);
      return true;
    }
  }
  if (key == "sky_env") {
    l.environment = std::string(value);
    return true;
  }
  if (key == "flare_element") {
    FlareElement e;
    char name[kSceneryNameMax + 1] = "";
    int n = scan_text(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &e.a, &e.b, &e.color.x, &e.color.y,
                      &e.color.z, &e.half_size, name);
    if (n != 7) return true;
    if (!all_finite({e.a, e.b, e.color.x, e.color.y, e.color.z, e.half_size})) return bad_number();
    if (pending.elements.size() >= size_t(kFlareMaxElements)) return true;
    e.texture = name;
    pending.elements.push_back(std::move(e));
    return true;
  }
  if (key == "flare_point" || key == "flare_vector") {
    if (!scan_vector(value, &pending.anchor)) return bad_number();
    pending.kind = key == "flare_point" ? kFlarePoint : kFlareDirection;
    if (l.flares.size() < size_t(kFlareMaxLights)) l.flares.push_back(std::move(pending));
    pending = FlareLight{};
    return true;
  }
  if (key == "fog") {
    float c[3], density;
    if (scan_text(value, " [ %f %f %f ] %f ", &c[0], &c[1], &c[2], &density) != 4) return true;
    if (!all_finite({c[0], c[1], c[2], density})) return bad_number();
    l.fog_color = {c[0], c[1], c[2], l.fog_color[3]};
    l.fog_density = density;
    return true;
  }
  if (key == "dynamic_lighting") {
    int v = 0;
    if (scan_text(value, "%d", &v) != 1) v = 0;
    l.dynamic_lighting = v > 0 ? 1 : 0;
    return true;
  }
  if (key == "near_plane" || key == "far_plane") {
    float v;
    if (scan_text(value, "%f", &v) != 1) return true;
    if (!std::isfinite(v)) return bad_number();
    (key == "near_plane" ? l.near_plane : l.far_plane) = v;
    return true;
  }
  *error = message("Error reading lighting: Unknown identifier '%.950s'\n", key);
  return false;
}

}  // namespace

LightingFile parse_lighting(std::string_view text) {
  LightingFile out;
  TrackLighting& l = out.lighting;
  l.flares.reserve(16);
  FlareLight pending;
  for (std::string_view line : text_lines(text)) {
    size_t start = 0;
    while (start < line.size() && is_blank(line[start])) ++start;
    line.remove_prefix(start);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    if (line.empty()) continue;
    size_t key_end = 0;
    while (key_end < line.size() && !is_blank(line[key_end])) ++key_end;
    std::string_view key = line.substr(0, key_end);
    std::string_view value = line.substr(key_end);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    if (!apply_line(l, pending, key, value, &out.error)) break;
  }

  l.near_plane = std::clamp(l.near_plane, kNearPlaneMin, kNearPlaneMax);
  if (l.far_plane < l.near_plane) l.far_plane = l.near_plane;
  if (l.far_plane > kFarPlaneMax) l.far_plane = kFarPlaneMax;
  l.sun_vector = unit_or_up(l.sun_vector);
  for (int face = 0; face < kSkyFaces; ++face)
    if (l.sky[size_t(face)].empty()) l.sky[size_t(face)] = kSkyDefaults[face];
  if (l.environment.empty()) l.environment = kEnvironmentDefault;
  return out;
}

void read_lighting(const std::string* text, std::string_view file) {
  if (!text) {
    lighting_reset();
    return;
  }
  LightingFile parsed = parse_lighting(*text);
  TrackLighting& l = parsed.lighting;
  // Our own defaults may be missing without the file being at fault.
  auto resolve = [&](std::string& name, const char* fallback) {
    const NamedFileCheck check =
        name == fallback ? NamedFileCheck::kNameOnly : NamedFileCheck::kWarnIfMissing;
    if (!resolve_named_file(name, file, &name, check)) name.clear();
  };
  for (int face = 0; face < kSkyFaces; ++face) resolve(l.sky[size_t(face)], kSkyDefaults[face]);
  resolve(l.environment, kEnvironmentDefault);
  for (FlareLight& light : l.flares)
    for (FlareElement& e : light.elements) resolve(e.texture, "");
  g_lighting = std::move(l);
  terrain_set_light(track_terrain_light());
  if (!parsed.error.empty()) show_message(parsed.error.c_str());
}

const TrackLighting& track_lighting() {
  return g_lighting;
}

TrackLighting& track_lighting_mut() {
  return g_lighting;
}

TerrainLight track_terrain_light() {
  return {g_lighting.sun_vector, g_lighting.sun_color, g_lighting.ambient};
}

void lighting_reset() {
  g_lighting = TrackLighting{};
  g_lighting.flares.reserve(16);
  terrain_set_light(track_terrain_light());
}

}  // namespace rv
