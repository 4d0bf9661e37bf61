#pragma once
// Decals: pictures painted onto the ground texture (start lines, tyre marks),
// read from the track's "decals" file with the height field, and the 8 x 8 decal
// cells that tell the terrain composer which decals touch a piece of ground.
//
// Decals belong to the Terrain. Pictures are kept by game-file name: the
// terrain renderer loads each as an image (Software composition) or a texture
// and leaves out a decal whose picture does not load. Every change of the
// cells queues the ground area under the decal in Terrain::decal_stale_areas,
// which the terrain renderer takes to re-compose those textures.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

struct Terrain;

constexpr int kMaxDecals = 65536;
constexpr int kDecalCellSide = 8;
// No decal is longer or wider than this (feet): far more than any field.
constexpr float kDecalMaxExtent = 8192.0f;

struct Decal {
  std::string texture;  // game-file name of the picture
  float x = 0, z = 0;   // centre on the ground
  float angle = 0;      // radians, about the vertical
  float size = 0;       // length along the decal's own z axis (feet)
  float aspect = 1;     // width / length
  float sin_angle = 0, cos_angle = 1;
};

// A piece of ground whose textures must be composed again.
struct GroundArea {
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

// Index lists of the decals whose bounding box touches each cell, ascending.
using DecalCells = std::array<std::vector<int>, kDecalCellSide * kDecalCellSide>;

struct DecalLine {
  float x = 0, z = 0, angle = 0, size = 0, aspect = 0;
  std::string texture;
};
// Pure: records of "[ x z ] angle size aspect texture" until one does not
// match whole or holds a number that is not finite.
std::vector<DecalLine> parse_decals(std::string_view text);

// A decal from its line: sizes bounded by kDecalMaxExtent, sine and cosine cached.
Decal make_decal(const DecalLine& line);
// The decal's bounding box on the ground.
GroundArea decal_box(const Decal& d);
// The cells a decal's box covers: columns from x, rows from z, each clamped to 0..7.
struct DecalCellRange {
  int col0 = 0, col1 = 0, row0 = 0, row1 = 0;
};
DecalCellRange decal_cell_range(const Decal& d, float world_size);

// The terrain load's reader: replaces t's decals and cells (text null: none).
// file is the game-file name the text came from: each decal's picture is
// resolved on its behalf, and a decal whose picture is refused is dropped.
void read_decals(Terrain& t, const std::string* text, std::string_view file);
// Keep the cells current when decal i is added, removed or moved; each marks
// the ground under the decal stale.
void decal_cells_add(Terrain& t, int i);
void decal_cells_remove(Terrain& t, int i);
// Adds by to every stored index at or above from (the editor inserts or
// deletes inside the list).
void decal_cells_shift(Terrain& t, int from, int by);
// Forgets every decal, cell and stale area.
void decals_clear(Terrain& t);

// The bytes of a "decals" file; the part of terrain_save that writes it when
// t has decals: 1, or 0 with "Can't open 'decals'" shown.
std::string format_decals(const std::vector<Decal>& decals);
int write_decals(const Terrain& t, const std::string& track_dir);

// A decal's normal or specular picture (suffix "_tnorm" or "_tspec"), the
// first that loads wins.
std::vector<std::string> decal_map_candidates(const std::string& texture, const char* suffix);

}  // namespace rv
