#include "track/track_cameras.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "track/scenery_text.h"
#include "track/terrain.h"

namespace rv {

namespace {

TrackCameras g_cameras;

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The "gate" line's checkpoint indices, until an item is not an integer in 0..255.
void gate_line(std::string_view rest, TrackCameras& out, int next_camera) {
  size_t pos = 0;
  for (;;) {
    while (pos < rest.size() && is_space(rest[pos])) ++pos;
    size_t start = pos;
    if (pos < rest.size() && (rest[pos] == '+' || rest[pos] == '-')) ++pos;
    const size_t digits = pos;
    while (pos < rest.size() && rest[pos] >= '0' && rest[pos] <= '9') ++pos;
    if (pos == digits) return;
    long long v = 0;
    const char* b = rest.data() + start + (rest[start] == '+' ? 1 : 0);
    auto r = std::from_chars(b, rest.data() + pos, v);
    if (r.ec != std::errc() || v < 0 || v >= kGateCameraEntries) return;
    out.gate_camera[size_t(v)] = next_camera;
  }
}

}  // namespace

TrackCameras parse_cameras(std::string_view text) {
  TrackCameras out;
  TrackCamera pending;
  for (std::string_view line : text_lines(text)) {
    float x, h, z, v;
    if (scan_text(line, "addcamera %f %f %f", &x, &h, &z) == 3) {
      if (!all_finite({x, h, z})) break;
      pending.position = {x, 0, z};
      pending.height = h;
      out.cameras.push_back(pending);
      pending = TrackCamera{};
    } else if (scan_text(line, "fov %f", &v) == 1) {
      if (!std::isfinite(v)) break;
      pending.fov = std::clamp(std::fabs(v), kCameraFovMin, kCameraFovMax);
    } else if (scan_text(line, "autofovsize %f", &v) == 1) {
      if (!std::isfinite(v)) break;
      pending.autofovsize = std::fabs(v);
    } else {
      size_t p = 0;
      while (p < line.size() && is_space(line[p])) ++p;
      std::string_view rest = line.substr(p);
      if (rest.substr(0, 4) == "gate" && (rest.size() == 4 || is_space(rest[4])))
        gate_line(rest.substr(4), out, int(out.cameras.size()));
    }
  }
  // A "gate" line after the last camera names one that never came.
  for (int& c : out.gate_camera)
    if (c >= int(out.cameras.size())) c = -1;
  return out;
}

int read_cameras(const std::string* text) {
  g_cameras = text ? parse_cameras(*text) : TrackCameras{};
  const Terrain& t = terrain();
  for (TrackCamera& c : g_cameras.cameras)
    c.position.y = (t.loaded() ? terrain_height_at(t, c.position.x, c.position.z) : 0) + c.height;
  return int(g_cameras.cameras.size());
}

const std::vector<TrackCamera>& track_cameras() {
  return g_cameras.cameras;
}

std::vector<TrackCamera>& track_cameras_mut() {
  return g_cameras.cameras;
}

int gate_camera(int checkpoint) {
  if (checkpoint < 0 || checkpoint >= kGateCameraEntries) return -1;
  return g_cameras.gate_camera[size_t(checkpoint)];
}

void track_cameras_reset() {
  g_cameras = TrackCameras{};
}

}  // namespace rv
