#include "track/decals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/named_file.h"
#include "sys/messages.h"
#include "track/scenery_text.h"
#include "track/terrain.h"

namespace rv {

namespace {

int cell_of(float v, float world_size) {
  if (!(world_size > 0)) return 0;
  const double c = std::floor(double(v) / world_size * kDecalCellSide);
  if (!(c >= 0)) return 0;
  return c >= kDecalCellSide - 1 ? kDecalCellSide - 1 : int(c);
}

std::vector<int>& cell(Terrain& t, int row, int col) {
  return t.decal_cells[size_t(row * kDecalCellSide + col)];
}

void mark_stale(Terrain& t, const Decal& d) {
  t.decal_stale_areas.push_back(decal_box(d));
}

}  // namespace

std::vector<DecalLine> parse_decals(std::string_view text) {
  std::vector<DecalLine> out;
  RecordScanner in(text);
  in.skip_space();
  DecalLine d;
  char name[kSceneryNameMax + 1];
  while (out.size() < size_t(kMaxDecals) &&
         in.scan("[ %f %f ] %f %f %f %1023s ", &d.x, &d.z, &d.angle, &d.size, &d.aspect, name) == 6 &&
         all_finite({d.x, d.z, d.angle, d.size, d.aspect})) {
    d.texture = name;
    out.push_back(d);
  }
  return out;
}

Decal make_decal(const DecalLine& line) {
  Decal d;
  d.texture = line.texture;
  d.x = line.x;
  d.z = line.z;
  d.angle = line.angle;
  d.size = std::clamp(line.size, -kDecalMaxExtent, kDecalMaxExtent);
  // The width, aspect x size, is bounded as well.
  const float max_aspect = d.size != 0 ? kDecalMaxExtent / std::fabs(d.size) : kDecalMaxExtent;
  d.aspect = std::clamp(line.aspect, -max_aspect, max_aspect);
  d.sin_angle = std::sin(d.angle);
  d.cos_angle = std::cos(d.angle);
  return d;
}

GroundArea decal_box(const Decal& d) {
  const float w = d.aspect * d.size, l = d.size;
  const float hx = std::fabs(w * d.cos_angle) / 2 + std::fabs(l * d.sin_angle) / 2;
  const float hz = std::fabs(l * d.cos_angle) / 2 + std::fabs(w * d.sin_angle) / 2;
  return {d.x - hx, d.z - hz, d.x + hx, d.z + hz};
}

DecalCellRange decal_cell_range(const Decal& d, float world_size) {
  const GroundArea b = decal_box(d);
  return {cell_of(b.x0, world_size), cell_of(b.x1, world_size), cell_of(b.z0, world_size),
          cell_of(b.z1, world_size)};
}

void read_decals(Terrain& t, const std::string* text, std::string_view file) {
  decals_clear(t);
  if (!text) return;
  for (DecalLine& line : parse_decals(*text)) {
    // A decal whose picture may not be read is dropped, as one that does not load.
    if (!resolve_named_file(line.texture, file, &line.texture, NamedFileCheck::kWarnIfMissing)) continue;
    t.decals.push_back(make_decal(line));
  }
  for (int i = 0; i < int(t.decals.size()); ++i) decal_cells_add(t, i);
}

void decal_cells_add(Terrain& t, int i) {
  if (i < 0 || size_t(i) >= t.decals.size()) return;
  const Decal& d = t.decals[size_t(i)];
  const DecalCellRange r = decal_cell_range(d, t.world_size);
  for (int row = r.row0; row <= r.row1; ++row) {
    for (int col = r.col0; col <= r.col1; ++col) {
      std::vector<int>& list = cell(t, row, col);
      auto at = std::lower_bound(list.begin(), list.end(), i);
      if (at == list.end() || *at != i) list.insert(at, i);
    }
  }
  mark_stale(t, d);
}

void decal_cells_remove(Terrain& t, int i) {
  if (i < 0 || size_t(i) >= t.decals.size()) return;
  const Decal& d = t.decals[size_t(i)];
  const DecalCellRange r = decal_cell_range(d, t.world_size);
  for (int row = r.row0; row <= r.row1; ++row) {
    for (int col = r.col0; col <= r.col1; ++col) {
      std::vector<int>& list = cell(t, row, col);
      list.erase(std::remove(list.begin(), list.end(), i), list.end());
    }
  }
  mark_stale(t, d);
}

void decal_cells_shift(Terrain& t, int from, int by) {
  for (std::vector<int>& list : t.decal_cells)
    for (int& i : list)
      if (i >= from) i += by;
}

void decals_clear(Terrain& t) {
  t.decals = {};
  t.decals.reserve(16);
  for (std::vector<int>& list : t.decal_cells) list = {};
  t.decal_stale_areas = {};
}

std::string format_decals(const std::vector<Decal>& decals) {
  std::string out;
  // Five floats of at most 47 characters each in "%f".
  char line[320];
  for (const Decal& d : decals) {
    std::snprintf(line, sizeof line, "[%f %f] %f %f %f ", d.x, d.z, d.angle, d.size, d.aspect);
    out += line;
    out += d.texture + "\n";
  }
  return out;
}

int write_decals(const Terrain& t, const std::string& track_dir) {
  if (t.decals.empty()) return 1;
  if (!terrain_file_write(track_dir + "/decals", format_decals(t.decals))) {
    show_message("Can't open 'decals'");
    return 0;
  }
  return 1;
}

std::vector<std::string> decal_map_candidates(const std::string& texture, const char* suffix) {
  const size_t dot = texture.rfind('.');
  if (dot == std::string::npos) return {};
  const std::string base = texture.substr(0, dot) + suffix;
  return {base + ".png", base + ".ppm"};
}

}  // namespace rv
