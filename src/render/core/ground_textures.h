#pragma once
// Which ground textures exist, where the camera's windows stand and which
// textures must be composed when, without GL: block textures over the whole
// field, six levels of 4 x 4 window textures addressed toroidally around the
// camera, the stale stamps that order refreshes oldest first, and the shading
// textures (one texel per vertex) of the graphics-card composition with their
// dirty bits.
#include <cstdint>
#include <vector>

#include "render/core/terrain_lod.h"

namespace rv {

// A rectangle of vertices, bounds included.
struct VertexRect {
  int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
};

struct GroundWindow {
  int ox = 0, oz = 0;  // origin in level-l cells
  bool placed = false;
  uint16_t rendered = 0;   // bit per toroidal entry (x mod 4) + 4 (z mod 4)
  int64_t stamp[16] = {};  // > 0: stale since that frame stamp
};

// Shading textures: every 384 x 384 vertices of the field with 64-vertex
// margins on each side.
constexpr int kShadingArea = 384;
constexpr int kShadingMargin = 64;
constexpr int kShadingMaxSide = 512;

struct GroundTexState {
  int k = 0, verts = 0;
  int lowest = 0, highest = -1;      // window levels in use; lowest > highest: blocks only
  int blocks = 0;                    // block textures per side
  std::vector<int64_t> block_stamp;  // -1 never rendered, 0 current, > 0 stale since
  GroundWindow window[kGroundWindowLevels];
  int64_t frame_stamp = 1;
  bool replace_windows = false;  // the next follow treats every window entry as new
  int cam_col = 0, cam_row = 0;  // the camera's vertex cell at the last follow

  int shade_side = 0;  // W shading textures per side (0: composition on the processor)
  std::vector<uint8_t> shade_dirty;
  int shade_cursor = 0;
};

// The window levels a field of 2^k tiles uses with the given level skip.
void ground_tex_init(GroundTexState& s, int k, int skip, bool shading_textures);
// What the mesh needs to choose textures.
LodTexturing ground_tex_view(const GroundTexState& s);

// Moves every window to the camera's vertex cell (cam_col, cam_row): entries
// that come into a window lose their texture (rendered flag and stamp).
void ground_tex_follow(GroundTexState& s, int cam_col, int cam_row);
// The camera's vertex cell for a world position (far and non-finite values are
// kept well inside the int range).
int ground_camera_cell(float x, float spacing);

// The textures to compose this frame, marked done: every block never rendered;
// per level from the top down the entry of its window not yet rendered nearest
// the camera (the first in row order on a tie), so that after a jump the detail
// grows outward from under the camera rather than in rows across the window;
// then the one stale texture changed longest ago (windows before blocks on a tie).
std::vector<GroundTexRef> ground_tex_jobs(GroundTexState& s);
// Frames since the oldest change not yet shown (0 when nothing is stale).
int64_t ground_tex_age(const GroundTexState& s);

// Stamps every block and rendered window texture over rect with the current
// frame stamp, unless it has a stamp already.
void ground_tex_stamp(GroundTexState& s, const VertexRect& rect);

// A changed rectangle of vertices (widened by one for the shading around it).
// Composed on the processor the textures over it are stamped at once; composed
// on the graphics card the shading textures under it become dirty, and the
// ground textures are stamped when one of those is refreshed.
void ground_tex_mark_changed(GroundTexState& s, const VertexRect& rect);
// The refresh of one shading texture: the next dirty one in round-robin order,
// with every ground texture over its vertices stamped; -1 when none is dirty.
int ground_tex_refresh_shading(GroundTexState& s);

// ---- shading textures

// W: shading textures per side.
int shading_tex_count(int k);
// Side of texture i along one axis: the smallest power of two holding the rest
// of the field and the margins, at most 512.
int shading_tex_side(int k, int i);
// The first vertex column (or row) of texture i; its texel t holds vertex
// clamp(first + t, 0, verts - 1).
inline int shading_tex_first(int i) {
  return kShadingArea * i - kShadingMargin;
}
// Sets the dirty bit of every shading texture holding a vertex of rect.
void shading_tex_mark(GroundTexState& s, const VertexRect& rect);
// The next dirty shading texture in round-robin order (x + W z), its bit
// cleared; -1 when none is dirty.
int shading_tex_next_dirty(GroundTexState& s);
int shading_tex_pending(const GroundTexState& s);
// The vertices a shading texture holds, clamped to the field.
VertexRect shading_tex_rect(const GroundTexState& s, int index);

// The tile square of a ground texture (origin in tiles).
void ground_tex_square(const GroundTexRef& r, int* tx, int* tz, int* tiles);
// The shading texture under a ground texture: the 384-vertex area of its origin.
int ground_tex_shading_index(const GroundTexState& s, const GroundTexRef& r);

}  // namespace rv
