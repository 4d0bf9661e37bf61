#pragma once
// The loaded track's ground: a square grid of vertex heights with per-vertex
// shading and sunlight and a coarser tile map, the height and normal queries the
// wheel contact, robots, scenery and erosion use, and terrain_set_height, the
// single way heights change (it keeps shading, normals and render caches in step).
//
// One Terrain exists (terrain()); the functions take it explicitly so that the
// data generator, tests and benchmarks can build their own with terrain_create.
// No GL here: the renderer reads what it needs from the Terrain.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/vec.h"
#include "track/decals.h"
#include "track/terrain_grid.h"

namespace rv {

// A fixed number of bits, all clear or all set at once.
struct TerrainBits {
  std::vector<uint64_t> words;
  int64_t count = 0;

  void assign(int64_t n, bool value) {
    count = n;
    words.assign(static_cast<size_t>((n + 63) / 64), value ? ~uint64_t{0} : 0);
  }
  bool empty() const { return count == 0; }
  bool test(int64_t i) const { return (words[static_cast<size_t>(i >> 6)] >> (i & 63)) & 1; }
  void set(int64_t i) { words[static_cast<size_t>(i >> 6)] |= uint64_t{1} << (i & 63); }
  void clear(int64_t i) { words[static_cast<size_t>(i >> 6)] &= ~(uint64_t{1} << (i & 63)); }
  void release() {
    words = {};
    count = 0;
  }
};

// Bits of Terrain::modified.
constexpr int kTerrainModified = 1;        // changed since the last save (cleared by the editor's save)
constexpr int kTerrainModifiedEditor = 2;  // read and cleared by the track editor
constexpr int kTerrainModifiedAll = 7;

// A rectangle of vertices, bounds included.
struct TerrainRect {
  int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
};
// Changed areas kept for the terrain drawing at most; more are merged.
constexpr size_t kTerrainChangedRectsMax = 64;

struct Terrain {
  // Grid. Vertex (col, row) is at x = col*spacing, z = row*spacing; arrays
  // indexed row*verts + col.
  int size_log2 = 0;     // k: Q = 2^k tiles per side
  int verts = 0;         // R = 2Q + 1
  float spacing = 0;     // s
  float tile_size = 0;   // 2s
  float world_size = 0;  // s*(R - 1)
  float min_height = 0;  // widened by every height change; recomputed on save
  float max_height = 0;
  // min_height as loaded: packed rider states place heights over a range
  // from it, the same for the riders that pack them and for the replays and
  // clients that unpack them however the ruts have deepened meanwhile.
  float loaded_min_height = 0;
  std::vector<float> heights;         // R*R live heights
  std::vector<float> loaded_heights;  // R*R heights as loaded; never changed (erosion's reference)

  std::vector<uint8_t> shading;   // R*R*3, RGB at half intensity (128 = 1.0)
  std::vector<uint8_t> sunlight;  // R*R, 255 fully lit
  std::vector<uint8_t> tilemap;   // Q*Q ground type indices, each below ground_type_count

  // Filled by the ground-type reader (tileinfo/texturelist); the table of types
  // itself belongs to that module.
  int ground_type_count = 0;

  std::vector<Vec3> triangle_normals;  // 2*(R-1)^2 unit normals, valid where the dirty bit is clear
  TerrainBits triangle_normal_dirty;
  TerrainBits shade_dirty;  // R*R: shading must be recomputed

  // Only with shader terrain rendering: per vertex (q(n.x), sunlight, q(n.z)).
  bool shader_terrain = false;
  std::vector<uint8_t> normal_map;
  TerrainBits normal_map_dirty;

  int modified = 0;          // kTerrainModified* bits; 7 after any height change
  bool edit_locked = false;  // set for online races: height changes are refused
  // Bumped by every height change; the renderer's error buffers compare against it.
  uint64_t change_counter = 0;
  // Areas whose heights changed (erosion, the editor) that the terrain drawing
  // has not taken yet. Overlapping areas are merged, so the list stays short
  // however long nothing takes it.
  std::vector<TerrainRect> changed_rects;

  // Decals painted on the ground and the cells listing them (track/decals.h);
  // the terrain renderer takes the stale areas to compose them again.
  std::vector<Decal> decals;
  DecalCells decal_cells;
  std::vector<GroundArea> decal_stale_areas;

  int render_method = 0;  // as asked for by the caller of terrain_load
  // Which load filled this Terrain (0: none): the renderer sets itself up again
  // when it changes.
  uint64_t load_serial = 0;

  bool loaded() const { return verts > 0; }
  int tiles_per_side() const { return verts > 0 ? (verts - 1) / 2 : 0; }
  int64_t vertex_count() const { return int64_t{verts} * verts; }
  int64_t triangle_count() const { return verts > 1 ? 2 * int64_t{verts - 1} * (verts - 1) : 0; }
  float height(int col, int row) const { return heights[static_cast<size_t>(row) * verts + col]; }
};

// Sun direction (unit, towards the sun), sun colour and ambient colour used to
// shade vertices.
struct TerrainLight {
  Vec3 sun_vector;
  Vec3 sun_color;
  Vec3 ambient;
};
// (1, 1, 1) normalised, white, half grey: the track lighting's defaults.
TerrainLight terrain_default_light();

// The track's lighting for the vertex shading of the next loads (the scenery's
// lighting file sets it; terrain_default_light() until then).
void terrain_set_light(const TerrainLight& light);

// How the renderer will draw the ground: its method, and whether it lights the
// ground with shader programs (then the ground keeps a normal map).
struct TerrainRenderOptions {
  int method = 0;
  bool shader_terrain = false;
};

// How the track loads prepare the ground for the renderer (the program sets it
// once it knows the graphics driver; none until then).
void terrain_set_render_options(const TerrainRenderOptions& render);
const TerrainRenderOptions& terrain_render_options();

// The one loaded ground.
Terrain& terrain();
// Empties terrain() and restores the default light (start-up and tests).
void terrain_module_reset();

// ---- loading, building, saving ----

// Loads "terrain.hf" and the other ground files of track_dir (no trailing
// slash; a game-file name such as "@tracks/x" or a plain path). 1 on success; 0 with a message, leaving t
// empty.
int terrain_load(Terrain& t, const std::string& track_dir, const TerrainRenderOptions& render = {});
// Frees everything; t is empty and unlocked.
void terrain_unload(Terrain& t);
// Finishes a save of track_dir's ground that was cut off before its new
// heights picture was renamed into place (the header names the waiting
// picture), or clears away a waiting picture that the header does not name.
// The track load calls it before reading or hashing anything.
void terrain_settle_save(const std::string& track_dir);

// Builds a field in memory: 2^size_log2 tiles per side, vertex (col, row) at
// height(col*spacing, row*spacing); the height range is that of the samples,
// shading is computed from the lighting, sunlight is full, every tile is 0 and
// ground_type_count 0 (the caller's ground types). Goes through the same
// set-up as terrain_load from the heights on. 1 on
// success; 0 for a size or spacing that a header would refuse, or a non-finite height.
int terrain_create(Terrain& t, int size_log2, float spacing,
                   const std::function<float(float x, float z)>& height,
                   const TerrainRenderOptions& render = {});

// Writes the ground files into track_dir (for a game-file name such as
// "@tracks/x" that is the home folder's copy of the track): the heights
// picture, "terrain.hf" (header only), "shading.ppm", "shadingx2.ppm",
// "tilemap" and decals, each through a temporary name. The header records the
// picture's size and digest, and the pair is replaced so that a save cut off
// anywhere leaves the old pair or the new one: the new picture is written and
// checked beside the old as "terrain.png.new", then the header that names it,
// and only then is it renamed into place (terrain_settle_save finishes that
// step after a kill, and the loader reads the waiting picture meanwhile).
// 1 on success, 0 with a message.
int terrain_save(Terrain& t, const std::string& track_dir);

// ---- queries ----

// Height of the triangulated surface; points outside continue the edge heights.
float terrain_height_at(const Terrain& t, float x, float z);
// Ground height smoothed over a disc of radius r around (x, z): vertices inside
// weigh 1, those in a band one spacing wide beyond fade to 0. Keeps cameras
// clear of bumps they cannot see. Points outside take the edge heights.
float terrain_average_height(const Terrain& t, float x, float z, float r);
// Face normal of the triangle under (x, z), not normalised, y >= 0.
Vec3 terrain_face_normal_at(const Terrain& t, float x, float z);
// Unit normal of grid triangle `index`, recomputed when its dirty bit is set.
Vec3 terrain_triangle_normal(Terrain& t, int64_t index);
// Unit vertex normal: the normalised sum of the adjacent triangles' normals.
Vec3 terrain_vertex_normal(Terrain& t, int col, int row);
// Ground type index of the tile under (x, z) (clamped to the field).
int terrain_tile_at(const Terrain& t, float x, float z);

struct VertexShade {
  uint8_t rgb[3];
};
// Shading colour of a vertex from its normal, sunlight and the track lighting.
VertexShade terrain_vertex_shade(Terrain& t, int col, int row);

// ---- changes ----

// The only writer of heights. Ignored outside the grid, on a locked terrain
// and for a non-finite h.
void terrain_set_height(Terrain& t, int col, int row, float h);
// Recomputes the shading (and normal-map bytes) of every vertex marked dirty.
void terrain_reshade_dirty(Terrain& t);
// Records that the heights of vertices col0..col1 x row0..row1 changed, clamped
// to the grid, for the terrain drawing to refresh its textures and levels of
// detail there. Nothing is recorded for a rectangle wholly outside the grid.
void terrain_mark_changed(Terrain& t, int col0, int row0, int col1, int row1);
// The changed areas recorded since the last call; the list is emptied.
std::vector<TerrainRect> terrain_take_changed(Terrain& t);

// ---- files ----
// Every ground file goes through this pair, on the game-file layer: "@" names
// are resolved against the base folders (with their ".gz" and ".scram"
// variants) and written into the home folder; other names are ordinary paths.

// The whole file; false when it cannot be opened or holds more than max_bytes
// (reading stops there).
bool terrain_file_read(const std::string& name, std::string* out, int64_t max_bytes);
// Writes through a temporary file renamed into place; false (and the old file
// untouched) on any failure.
bool terrain_file_write(const std::string& name, const std::string& bytes);

}  // namespace rv
