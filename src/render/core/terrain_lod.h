#pragma once
// The ground's view-dependent mesh, without GL: a quadtree over the height grid
// whose nodes carry a precomputed error (a squared horizontal distance within
// which the node must be split), the per-frame split marking from the camera,
// and the triangle fans that cover the field without cracks.
//
// Node (d, a, b) of level d = 0..k covers the vertex columns a*n .. (a+1)*n and
// rows b*n .. (b+1)*n with n = 2^(k+1-d); level k nodes are single tiles. A
// split node is drawn at least at its own resolution: a fan around its centre.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rv {

// What the mesh code reads of a height field.
struct LodGrid {
  const float* heights = nullptr;  // verts * verts, row-major (row follows z)
  int size_log2 = 0;               // k: 2^k tiles per side
  int verts = 0;                   // 2^(k+1) + 1
  float spacing = 0;
  float world_size = 0;
  float min_height = 0, max_height = 0;

  float height(int col, int row) const { return heights[static_cast<int64_t>(row) * verts + col]; }
};

inline int64_t lod_level_offset(int d) {
  return ((int64_t{1} << (2 * d)) - 1) / 3;
}
inline int64_t lod_node_index(int d, int a, int b) {
  return lod_level_offset(d) + a + (static_cast<int64_t>(b) << d);
}
inline int64_t lod_node_count(int k) {
  return lod_level_offset(k + 1);
}

// Node errors in two buffers: the front one is drawn with while the back one is
// recomputed a budget at a time after the heights change.
struct LodErrors {
  int k = -1;
  double epsilon = 1;  // the terrain detail factor
  std::vector<float> front, back;
  uint64_t front_counter = 0;  // the height change counter the front buffer belongs to

  // The walk in progress (walking false: none). It resumes exactly where it
  // stopped, inside a node included.
  bool walking = false;
  uint64_t walk_counter = 0;
  int d = 0, a = 0, b = 0;
  int64_t sample = -1;  // samples of node (d, a, b) examined; -1: node not begun
  float deviation = 0;  // the largest deviation found in it so far
};

// Work units of a walk: 10 per node and one per height sample.
constexpr int64_t kLodNodeCost = 10;
// The per-frame budget of the walk.
constexpr int64_t kLodFrameBudget = 8000;

// Sizes the buffers for grid and computes every error with no budget; the front
// buffer then belongs to counter.
void lod_errors_init(LodErrors& e, const LodGrid& grid, double epsilon, uint64_t counter);
// Continues (or, when the front buffer does not belong to counter, starts) the
// walk for at most budget units (budget <= 0: no limit). True when the front
// buffer belongs to counter after the call.
bool lod_compute_errors(LodErrors& e, const LodGrid& grid, uint64_t counter, int64_t budget);
// Drops a walk in progress (the next call starts afresh).
void lod_errors_restart(LodErrors& e);

// The largest deviation of a node's heights from the two triangles of its
// square (diagonal as the grid's checkerboard has it at that node), and the
// error of a node from its deviation alone.
float lod_node_deviation(const LodGrid& grid, int d, int a, int b);
double lod_error_from_deviation(const LodGrid& grid, double epsilon, int d, float deviation);

// ---- Texture windows, as far as the mesh needs them

constexpr int kGroundWindowLevels = 6;  // window texture levels 0..5
constexpr int kGroundBlockTiles = 64;   // a block texture covers 64 x 64 tiles

// The highest window level a field of 2^k tiles can hold: its window (4 cells
// of 2^l tiles) must fit inside the field. -1 when none fits.
int ground_window_top_level(int k);
// Origin of the level-l window in level-l cells for the camera's vertex column
// cx (rows likewise), kept inside a field of 2^k tiles.
int ground_window_origin(int cx, int l, int k);

// Which ground textures exist and are ready, as the mesh chooses them.
struct LodTexturing {
  int lowest = 0;    // the ground texture level skip
  int highest = -1;  // the highest window level in use (lowest > highest: blocks only)
  int ox[kGroundWindowLevels] = {}, oz[kGroundWindowLevels] = {};
  // Bit (x mod 4) + 4 (z mod 4) of level l: the window texture of cell (x, z) is rendered.
  uint16_t rendered[kGroundWindowLevels] = {};
};

// A ground texture: a block (level -1, x and z block indices) or a window cell
// (level l, x and z in level-l cells).
struct GroundTexRef {
  int level = -1;
  int x = 0, z = 0;
  bool operator==(const GroundTexRef&) const = default;
};
// The tile square of a ground texture: origin in tiles and side in tiles.
inline int ground_tex_tiles(const GroundTexRef& r) {
  return r.level < 0 ? kGroundBlockTiles : 1 << r.level;
}

// ---- Split marking and fans

struct LodSplits {
  std::vector<uint64_t> bits;
  bool test(int64_t i) const { return (bits[static_cast<size_t>(i >> 6)] >> (i & 63)) & 1; }
  void set(int64_t i) { bits[static_cast<size_t>(i >> 6)] |= uint64_t{1} << (i & 63); }
};

// The frame's split bits: every node of the levels 0..k-6, the nodes of the
// windows in use (with their ancestors), then by distance from the root: a node
// is split when its error exceeds its centre's squared horizontal distance from
// the camera (cam_x, cam_z), descending only below nodes that pass.
void lod_mark_splits(LodSplits& s, const LodErrors& e, const LodGrid& grid, const LodTexturing& tex,
                     float cam_x, float cam_z);

struct LodFan {
  uint32_t first = 0;  // into LodMesh::verts (pairs of column and row)
  uint32_t count = 0;  // vertices: the centre, then the perimeter in order
  GroundTexRef tex;
};

struct LodMesh {
  std::vector<int32_t> verts;  // column, row pairs
  std::vector<LodFan> fans;
  int64_t vertex_count = 0;  // fan vertices emitted ("ground polygons")
  void clear() {
    verts.clear();
    fans.clear();
    vertex_count = 0;
  }
};

struct LodCamera {
  float x = 0, y = 0, z = 0;
  // The forward axis; a node whose bounding box lies wholly behind the plane
  // through the camera across it is skipped. Zero culls nothing.
  float fx = 0, fy = 0, fz = 0;
};

// Emits the fans of the marked mesh from the root, children nearest the camera
// first, each with the texture it is drawn with.
void lod_emit_fans(LodMesh& out, const LodSplits& s, const LodGrid& grid, const LodTexturing& tex,
                   const LodCamera& cam);

// The texture a drawn node (level d, a, b) uses: the finest window level at or
// above max(lowest, k - d) whose window holds the node and whose texture there
// is rendered, else its block.
GroundTexRef lod_node_texture(const LodTexturing& tex, int k, int d, int a, int b);

// The texture under a window texture: the next coarser window level holding its
// cell with the texture rendered, else its block.
GroundTexRef lod_coarser_texture(const LodTexturing& tex, const GroundTexRef& r);

// How much of a window level's picture shows at vertex (col, row) of a field of
// 2^k tiles: 1 from half a cell inside the window's edges inwards, falling to
// 0 at the edges, so that the sharper picture fades into the coarser one under it
// rather than ending in a hard line. The window's sides on the field's edge do
// not fade (nothing lies beyond them).
float lod_window_weight(const LodTexturing& tex, int k, int level, int col, int row);

}  // namespace rv
