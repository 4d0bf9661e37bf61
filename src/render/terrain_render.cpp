#include "render/terrain_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "render/core/ground_compose.h"
#include "render/core/scene_rules.h"
#include "render/core/terrain_lod.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/shaders.h"
#include "render/textures.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/tileinfo.h"

namespace rv {
namespace {

// The processor's and the frame buffer's composition keep textures at this size
// at most; a framebuffer object takes the setting as it is.
constexpr int kCopyMaxSide = 256;
// Below this a copied texture would be too coarse to be worth it: compose on
// the processor instead.
constexpr int kCopyMinSide = 32;

struct GroundGl {
  GLuint colour = 0, normal = 0, specular = 0;
};

struct State {
  bool ready = false;
  uint64_t serial = 0;
  TerrainRenderConfig config;
  int method = 0;
  bool shader = false;
  int side = 0;              // V
  bool mipmaps = false;      // the ground textures carry smaller levels
  bool auto_mipmap = false;  // Copy: the driver builds them
  bool ati_workaround = false;
  bool first_render = true;
  bool copy_too_small_logged = false;

  LodErrors errors;
  LodSplits splits;
  LodMesh mesh;
  GroundTexState tex;
  TerrainCamera camera{{0, 0, 0}, {0, 0, -1}};
  bool camera_set = false;

  std::vector<GroundGl> blocks;
  GroundGl windows[kGroundWindowLevels][16];
  std::vector<GLuint> shading;  // W * W
  GLuint fbo = 0;
  int reshade_counter = 0;
  // With the programs: the level ground's packed normal and no shine, for the
  // ground beyond the field's edge.
  GLuint skirt_normal = 0, skirt_specular = 0;

  // Ground types: pictures (processor) or textures (graphics card).
  std::vector<const ImageChain*> tile_images;
  std::vector<GLuint> tile_textures;

  TerrainRenderStats stats;
  int64_t composed_this_frame = 0;

  // Vertex arrays of a frame, by texture.
  std::vector<float> positions, coords, alphas;
};

State g;

const RenderGl& gl() {
  return rgl();
}

LodGrid grid_of(const Terrain& t) {
  LodGrid lg;
  lg.heights = t.heights.data();
  lg.size_log2 = t.size_log2;
  lg.verts = t.verts;
  lg.spacing = t.spacing;
  lg.world_size = t.world_size;
  lg.min_height = t.min_height;
  lg.max_height = t.max_height;
  return lg;
}

void stage(const char* name) {
  loading_status_logged_restart(name);
}

// ---- textures

void set_ground_filters() {
  const RenderGl& f = gl();
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, g.mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST);
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (g.auto_mipmap) f.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
}

// Uploads level 0 (and the smaller levels when the ground textures have them)
// of an RGB chain into the bound texture; create allocates it first.
void upload_chain(const ImageChain& c, bool create) {
  const RenderGl& f = gl();
  f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int levels = g.mipmaps && !g.auto_mipmap ? chain_level_count(c.width, c.height) : 1;
  for (int l = 0; l < levels; ++l) {
    int w, h;
    chain_level_size(c.width, c.height, l, &w, &h);
    if (create)
      f.TexImage2D(GL_TEXTURE_2D, l, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, c.level(l));
    else
      f.TexSubImage2D(GL_TEXTURE_2D, l, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, c.level(l));
  }
}

GLuint make_ground_texture(const ImageChain& placeholder) {
  GLuint id = 0;
  gl().GenTextures(1, &id);
  gl().BindTexture(GL_TEXTURE_2D, id);
  set_ground_filters();
  upload_chain(placeholder, true);
  return id;
}

GroundGl make_ground(const ImageChain& placeholder) {
  GroundGl t;
  t.colour = make_ground_texture(placeholder);
  if (g.shader) {
    t.normal = make_ground_texture(placeholder);
    t.specular = make_ground_texture(placeholder);
  }
  return t;
}

void delete_ground(GroundGl& t) {
  for (GLuint* id : {&t.colour, &t.normal, &t.specular})
    if (*id) gl().DeleteTextures(1, id);
  t = GroundGl{};
}

GroundGl* ground_of(const GroundTexRef& r) {
  if (r.level < 0) {
    if (r.x < 0 || r.z < 0 || r.x >= g.tex.blocks || r.z >= g.tex.blocks) return nullptr;
    return &g.blocks[static_cast<size_t>(r.z) * g.tex.blocks + r.x];
  }
  if (r.level >= kGroundWindowLevels) return nullptr;
  return &g.windows[r.level][(r.x & 3) + 4 * (r.z & 3)];
}

// The texels of shading texture idx: one per vertex from its first column and
// row, clamped to the field; the shading, or with shader terrain the packed normals.
std::vector<uint8_t> shading_texels(const Terrain& t, int idx, int* w, int* h) {
  const int n = g.tex.shade_side;
  const int i = idx % n, j = idx / n;
  *w = shading_tex_side(t.size_log2, i);
  *h = shading_tex_side(t.size_log2, j);
  const std::vector<uint8_t>& src = g.shader ? t.normal_map : t.shading;
  std::vector<uint8_t> out(static_cast<size_t>(*w) * *h * 3);
  const int last = t.verts - 1;
  for (int y = 0; y < *h; ++y) {
    const int row = std::clamp(shading_tex_first(j) + y, 0, last);
    for (int x = 0; x < *w; ++x) {
      const int col = std::clamp(shading_tex_first(i) + x, 0, last);
      std::memcpy(&out[(static_cast<size_t>(y) * *w + x) * 3],
                  &src[(static_cast<size_t>(row) * t.verts + col) * 3], 3);
    }
  }
  return out;
}

void upload_shading(const Terrain& t, int idx, bool create) {
  int w, h;
  const std::vector<uint8_t> texels = shading_texels(t, idx, &w, &h);
  const RenderGl& f = gl();
  f.BindTexture(GL_TEXTURE_2D, g.shading[static_cast<size_t>(idx)]);
  f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (create) {
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  } else {
    f.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  }
}

// The method and V for the settings, the driver and the drawable.
void choose_method(const Terrain& t, int drawable_w, int drawable_h) {
  const TerrainRenderConfig& c = g.config;
  const int want = std::max(c.texture_size, 1);
  g.method = t.render_method >= kTerrainSoftware && t.render_method <= kTerrainDirect ? t.render_method
                                                                                      : kTerrainSoftware;
  g.shader = t.shader_terrain && !t.normal_map.empty() && g.method != kTerrainSoftware;
  if (g.method == kTerrainDirect) {
    const RenderGl& f = gl();
    if (f.GenFramebuffersEXT && f.BindFramebufferEXT && f.IsFramebufferEXT) {
      f.GenFramebuffersEXT(1, &g.fbo);
      f.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, g.fbo);
      const bool ok = f.IsFramebufferEXT(g.fbo);
      f.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      if (!ok) {
        f.DeleteFramebuffersEXT(1, &g.fbo);
        g.fbo = 0;
      }
    }
    if (!g.fbo) {
      log("No framebuffer object: ground textures are copied from the frame instead\n");
      g.method = kTerrainCopy;
    }
  }
  GLint max_side = 0;
  gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
  if (g.method == kTerrainDirect) {
    g.side = std::min(want, max_side > 0 ? max_side : want);
  } else {
    g.side = std::min(want, kCopyMaxSide);
  }
  if (g.method == kTerrainCopy) {
    // Copying reads the frame buffer: never more than the drawable holds.
    const int fit = floor_power_of_two(std::max(std::min(drawable_w, drawable_h), 1));
    if (fit < g.side) {
      if (fit >= kCopyMinSide) {
        log("Ground textures of %d texels copied from a %dx%d frame: %dx%d instead\n", g.side, drawable_w,
            drawable_h, fit, fit);
        g.side = fit;
      } else {
        log("A %dx%d frame is too small to copy ground textures from: composing them on the processor\n",
            drawable_w, drawable_h);
        g.method = kTerrainSoftware;
        g.shader = false;
      }
    }
  }
  g.mipmaps = c.mipmaps;
  g.auto_mipmap = false;
  if (g.method == kTerrainCopy && g.mipmaps) {
    // Copied textures get smaller levels only from the driver.
    if (gl_caps().has_generate_mipmap)
      g.auto_mipmap = true;
    else
      g.mipmaps = false;
  }
  if (g.method == kTerrainDirect && g.mipmaps && !gl().GenerateMipmapEXT) g.mipmaps = false;
  static const char* const kText[] = {"", "Terrain texture rendering with TexSubImage",
                                      "Terrain texture rendering with CopyTexSubImage",
                                      "Terrain texture rendering with framebuffer objects"};
  // How the ground is composed is for the log, not a line over the player's race.
  log("%s\n", kText[g.method]);
}

void load_ground_types() {
  g.tile_images.clear();
  g.tile_textures.clear();
  for (const GroundType& type : ground_types()) {
    const char* path = type.tile_texture_path.c_str();
    if (g.method == kTerrainSoftware) {
      g.tile_images.push_back(type.tile_texture_path.empty() ? nullptr : image_get(path));
    } else {
      g.tile_textures.push_back(type.tile_texture_path.empty() ? 0 : texture_get(path));
    }
  }
}

// ---- composition

void draw_quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
  const RenderGl& f = gl();
  f.TexCoord2f(s0, t0);
  f.Vertex3f(x0, y0, -1);
  f.TexCoord2f(s1, t0);
  f.Vertex3f(x1, y0, -1);
  f.TexCoord2f(s1, t1);
  f.Vertex3f(x1, y1, -1);
  f.TexCoord2f(s0, t1);
  f.Vertex3f(x0, y1, -1);
}

// Texture coordinates in shading texture idx of vertex column (or row) v.
float shading_coord(int v, int area, int side) {
  return (static_cast<float>(v - kShadingArea * area + kShadingMargin) + 0.5f) / static_cast<float>(side);
}

// Draws the shading (or packed normal) texture under the square over the whole
// viewport.
void draw_shading_quad(const Terrain& t, int tx, int tz, int tiles) {
  const int n = g.tex.shade_side;
  const int i = std::min(2 * tx / kShadingArea, n - 1), j = std::min(2 * tz / kShadingArea, n - 1);
  const int sw = shading_tex_side(t.size_log2, i), sh = shading_tex_side(t.size_log2, j);
  gl().BindTexture(GL_TEXTURE_2D, g.shading[static_cast<size_t>(i + n * j)]);
  gl().Begin(GL_QUADS);
  draw_quad(-1, -1, 1, 1, shading_coord(2 * tx, i, sw), shading_coord(2 * tz, j, sh),
            shading_coord(2 * (tx + tiles), i, sw), shading_coord(2 * (tz + tiles), j, sh));
  gl().End();
}

// Sets up drawing into the V x V corner (or the framebuffer object).
void begin_card_pass() {
  const RenderGl& f = gl();
  f.PushAttrib(GL_ALL_ATTRIB_BITS);
  f.MatrixMode(GL_PROJECTION);
  f.PushMatrix();
  f.LoadIdentity();
  f.Frustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
  f.MatrixMode(GL_MODELVIEW);
  f.PushMatrix();
  f.LoadIdentity();
  f.MatrixMode(GL_TEXTURE);
  f.PushMatrix();
  f.LoadIdentity();
  f.Viewport(0, 0, g.side, g.side);
  f.Disable(GL_DEPTH_TEST);
  f.DepthMask(GL_FALSE);
  f.Disable(GL_LIGHTING);
  f.Disable(GL_CULL_FACE);
  f.Disable(GL_ALPHA_TEST);
  f.Disable(GL_FOG);
  f.Disable(GL_BLEND);
  f.Enable(GL_TEXTURE_2D);
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  f.Color4f(1, 1, 1, 1);
}

void end_card_pass() {
  const RenderGl& f = gl();
  f.MatrixMode(GL_TEXTURE);
  f.PopMatrix();
  f.MatrixMode(GL_PROJECTION);
  f.PopMatrix();
  f.MatrixMode(GL_MODELVIEW);
  f.PopMatrix();
  f.PopAttrib();
}

// Where the card draws: the framebuffer object with `target` attached, or the
// frame. False (with the message) when the framebuffer object is incomplete.
bool target_begin(GLuint target) {
  if (g.method != kTerrainDirect) return true;
  const RenderGl& f = gl();
  f.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, g.fbo);
  f.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target, 0);
  const GLenum status = f.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    show_messagef("Framebuffer error %x", status);
    f.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    f.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return false;
  }
  return true;
}

void target_end(GLuint target) {
  const RenderGl& f = gl();
  if (g.method == kTerrainDirect) {
    f.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    f.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (g.mipmaps) {
      f.BindTexture(GL_TEXTURE_2D, target);
      f.GenerateMipmapEXT(GL_TEXTURE_2D);
    }
    return;
  }
  f.BindTexture(GL_TEXTURE_2D, target);
  f.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, g.side, g.side);
}

void compose_card(const Terrain& t, const GroundTexRef& ref, const GroundGl& dst) {
  int tx, tz, n;
  ground_tex_square(ref, &tx, &tz, &n);
  const RenderGl& f = gl();
  const int q = t.tiles_per_side();
  begin_card_pass();
  if (target_begin(dst.colour)) {
    // Black first: a ground type without a picture draws nothing.
    f.Disable(GL_TEXTURE_2D);
    f.Color4f(0, 0, 0, 1);
    f.Begin(GL_QUADS);
    draw_quad(-1, -1, 1, 1, 0, 0, 1, 1);
    f.End();
    f.Color4f(1, 1, 1, 1);
    f.Enable(GL_TEXTURE_2D);
    // One pass per ground type over the tiles it holds.
    const float step = 2.0f / static_cast<float>(n);
    for (size_t type = 0; type < g.tile_textures.size(); ++type) {
      if (!g.tile_textures[type]) continue;
      bool bound = false;
      for (int v = 0; v < n; ++v)
        for (int u = 0; u < n; ++u) {
          if (t.tilemap[static_cast<size_t>(tz + v) * q + tx + u] != type) continue;
          if (!bound) {
            f.BindTexture(GL_TEXTURE_2D, g.tile_textures[type]);
            f.Begin(GL_QUADS);
            bound = true;
          }
          const float x0 = -1 + step * static_cast<float>(u), y0 = -1 + step * static_cast<float>(v);
          draw_quad(x0, y0, x0 + step, y0 + step, 0.0625f, 0.0625f, 0.9375f, 0.9375f);
        }
      if (bound) f.End();
    }
    // Decals are painted here, in ascending order, once the ground carries the
    // track's "decals" (each in ground_decal_pieces(size, g.ati_workaround)^2 quads).
    if (!g.shader) {
      // The half-intensity shading doubled in: dst * src + src * dst.
      f.Enable(GL_BLEND);
      f.BlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
      draw_shading_quad(t, tx, tz, n);
      f.Disable(GL_BLEND);
    }
    target_end(dst.colour);
  }
  if (g.shader) {
    // Normal texture: the packed normals of the area as they are.
    if (target_begin(dst.normal)) {
      draw_shading_quad(t, tx, tz, n);
      target_end(dst.normal);
    }
    // Specular texture: no shine (strength 0, the largest exponent).
    if (target_begin(dst.specular)) {
      f.Disable(GL_TEXTURE_2D);
      f.Color4f(0, 1, 1, 1);
      f.Begin(GL_QUADS);
      draw_quad(-1, -1, 1, 1, 0, 0, 1, 1);
      f.End();
      target_end(dst.specular);
    }
  }
  end_card_pass();
  g.composed_this_frame += int64_t{n} * n;
}

void compose_software(Terrain& t, const GroundTexRef& ref, const GroundGl& dst) {
  int tx, tz, n;
  ground_tex_square(ref, &tx, &tz, &n);
  ComposeSource src;
  src.tilemap = t.tilemap.data();
  src.tiles_per_side = t.tiles_per_side();
  src.shading = t.shading.data();
  src.verts = t.verts;
  src.tile_images = g.tile_images.data();
  src.tile_count = static_cast<int>(g.tile_images.size());
  ImageChain texels;
  // Decals join the composition between the tiles and the shading once the
  // ground carries the track's "decals".
  compose_ground(src, tx, tz, n, g.side, g.mipmaps, &texels);
  gl().BindTexture(GL_TEXTURE_2D, dst.colour);
  upload_chain(texels, false);
  g.composed_this_frame += int64_t{n} * n;
}

void compose(Terrain& t, const GroundTexRef& ref) {
  GroundGl* dst = ground_of(ref);
  if (!dst || !dst->colour) return;
  if (g.method == kTerrainSoftware)
    compose_software(t, ref, *dst);
  else
    compose_card(t, ref, *dst);
}

// ---- drawing

struct Bucket {
  GroundTexRef ref;
  std::vector<uint32_t> fans;
};

void bind_ground(const GroundGl& t) {
  const RenderGl& f = gl();
  if (g.shader) {
    f.ActiveTextureARB(GL_TEXTURE1_ARB);
    f.BindTexture(GL_TEXTURE_2D, t.normal);
    f.ActiveTextureARB(GL_TEXTURE2_ARB);
    f.BindTexture(GL_TEXTURE_2D, t.specular);
    f.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  f.BindTexture(GL_TEXTURE_2D, t.colour);
}

void fan_vertex(const Terrain& t, const LodFan& fan, const GroundTexRef& ref, uint32_t i, float* pos,
                float* uv) {
  int tx, tz, n;
  ground_tex_square(ref, &tx, &tz, &n);
  const int col = g.mesh.verts[2 * (fan.first + i)], row = g.mesh.verts[2 * (fan.first + i) + 1];
  pos[0] = static_cast<float>(col) * t.spacing;
  pos[1] = t.height(col, row);
  pos[2] = static_cast<float>(row) * t.spacing;
  const float size = static_cast<float>(2 * n);
  uv[0] = static_cast<float>(col - 2 * tx) / size;
  uv[1] = static_cast<float>(row - 2 * tz) / size;
}

// How far beyond the field's edge the skirt reaches (feet): past any far plane
// a track sets, so that the ground meets the horizon on every side.
// The skirt runs out in stretches of this many edge tiles; within a band of
// kSkirtNearTiles, near the camera, tile by tile.
constexpr int kSkirtStretch = 16;
constexpr int kSkirtNearTiles = 48;

float skirt_reach(const Terrain& t) {
  return std::max(4.0f * t.world_size, 20000.0f);
}

// The shading of vertex (col, row) as a vertex colour (half intensity, as
// the composition multiplies by it); with the programs the light is theirs.
std::array<uint8_t, 3> shading_of(const Terrain& t, int col, int row) {
  if (g.shader || t.shading.size() != static_cast<size_t>(t.verts) * t.verts * 3) return {128, 128, 128};
  const uint8_t* c = &t.shading[(static_cast<size_t>(row) * t.verts + col) * 3];
  return {c[0], c[1], c[2]};
}

void shading_colour(const Terrain& t, int col, int row) {
  const std::array<uint8_t, 3> c = shading_of(t, col, row);
  gl().Color4ub(c[0], c[1], c[2], 255);
}

// The first level of the bound ground picture with no more texels across
// than `texels` (the level must exist): beyond the edge the ground is never
// sharper than the field beside it, and smaller levels are quicker to sample.
int skirt_base_level(int texels) {
  const RenderGl& f = gl();
  GLint width = 0, next = 0;
  f.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  int level = 0;
  while ((width >> (level + 1)) >= texels) {
    f.GetTexLevelParameteriv(GL_TEXTURE_2D, level + 1, GL_TEXTURE_WIDTH, &next);
    if (next <= 0) break;
    ++level;
  }
  return level;
}

// Every edge tile's ground picture repeated straight out, under the edge
// vertices' shading doubled in as the composition does (with the programs the
// light is theirs), so the ground continues at the detail and the brightness
// of the edge.
void draw_skirt_tiles(const Terrain& t) {
  const RenderGl& f = gl();
  const std::vector<GroundType>& types = ground_types();
  const int last = t.verts - 1, q = t.tiles_per_side();
  const float s = t.spacing, w = t.world_size, reach = skirt_reach(t);
  const float tile = 2 * s, out = reach / tile;  // the reach in tiles
  const Vec3 cam = g.camera.position;
  const float near_range = 2.0f * kSkirtNearTiles * tile;
  std::vector<int> counts(types.size());
  // The field's finest ground textures hold this many texels across a tile.
  const int finest = std::max(g.side >> std::max(g.tex.lowest, 0), 1);
  // The picture's inner part across a tile, as the composition samples it.
  auto across = [](int k) { return 0.0625f + 0.4375f * static_cast<float>(k); };
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  f.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  f.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  f.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
  f.TexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
  for (size_t type = 0; type < types.size(); ++type) {
    if (types[type].tile_texture_path.empty()) continue;
    const GLuint tex = texture_get(types[type].tile_texture_path.c_str());
    if (!tex) continue;
    f.BindTexture(GL_TEXTURE_2D, tex);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const int base = skirt_base_level(finest);
    if (base > 0) f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
    f.Begin(GL_QUADS);
    // Sides: row 0 out to -z, the last row to +z, column 0 to -x, the last
    // column to +x; in stretches of kSkirtStretch tiles.
    for (int side = 0; side < 4; ++side) {
      const bool along_x = side < 2, far_side = side == 1 || side == 3;
      const float sign = far_side ? 1.0f : -1.0f, edge = far_side ? w : 0.0f;
      const int fixed_tile = far_side ? q - 1 : 0, fixed_vert = far_side ? last : 0;
      // The point a fraction k of the way from edge vertex i0 to edge vertex
      // i1, `tiles` out: at the height and shading of the straight line
      // between the two.
      auto stretch_vertex = [&](int i0, int i1, float k, float tiles, float sc) {
        const int c0 = along_x ? i0 : fixed_vert, r0 = along_x ? fixed_vert : i0;
        const int c1 = along_x ? i1 : fixed_vert, r1 = along_x ? fixed_vert : i1;
        const std::array<uint8_t, 3> a = shading_of(t, c0, r0), b = shading_of(t, c1, r1);
        GLubyte c[3];
        for (int ch = 0; ch < 3; ++ch)
          c[ch] = static_cast<GLubyte>(static_cast<float>(a[ch]) +
                                       (static_cast<float>(b[ch]) - static_cast<float>(a[ch])) * k + 0.5f);
        f.Color4ub(c[0], c[1], c[2], 255);
        f.TexCoord2f(sc, tiles);
        const float along = (static_cast<float>(i0) + static_cast<float>(i1 - i0) * k) * s,
                    d = edge + sign * tiles * tile,
                    h = t.height(c0, r0) + (t.height(c1, r1) - t.height(c0, r0)) * k;
        if (along_x)
          f.Vertex3f(along, h, d);
        else
          f.Vertex3f(d, h, along);
      };
      // The field's mesh along the edge runs between edge vertices, never
      // below the lowest of them: the curtain need reach no further.
      float low = t.height(along_x ? 0 : fixed_vert, along_x ? fixed_vert : 0);
      for (int i = 1; i <= last; ++i)
        low = std::min(low, t.height(along_x ? i : fixed_vert, along_x ? fixed_vert : i));
      low -= 0.25f;
      // The curtain's top (at edge vertex i) or bottom, on the edge.
      auto curtain_vertex = [&](int i, bool top, float sc) {
        const int col = along_x ? i : fixed_vert, row = along_x ? fixed_vert : i;
        shading_colour(t, col, row);
        const float along = static_cast<float>(i) * s, y = top ? t.height(col, row) : low;
        f.TexCoord2f(sc, top ? 0.0f : (t.height(col, row) - low) / tile);
        if (along_x)
          f.Vertex3f(along, y, edge);
        else
          f.Vertex3f(edge, y, along);
      };
      // Edge vertex i itself, `tiles` out.
      auto vertex = [&](int i, float tiles, float sc) { stretch_vertex(i, i, 0, tiles, sc); };
      auto type_of = [&](int j) {
        const int tx = along_x ? j : fixed_tile, tz = along_x ? fixed_tile : j;
        return static_cast<size_t>(t.tilemap[static_cast<size_t>(tz) * q + tx]);
      };
      // The ground most of the stretch's edge tiles have (the first of equals),
      // so that one odd tile (the course running off the edge) never carries
      // on to the horizon as a band of its own.
      auto stretch_type = [&](int j0, int j1) {
        std::fill(counts.begin(), counts.end(), 0);
        size_t best = type_of(j0);
        for (int j = j0; j < j1; ++j) {
          const size_t k = type_of(j);
          if (k < counts.size() && ++counts[k] > counts[best < counts.size() ? best : k]) best = k;
        }
        return best;
      };
      const float along_cam = along_x ? cam.x : cam.z,
                  across_cam = std::fabs((along_x ? cam.z : cam.x) - edge);
      for (int j0 = 0; j0 < q; j0 += kSkirtStretch) {
        const int j1 = std::min(j0 + kSkirtStretch, q);
        const float gap = std::max(
            {static_cast<float>(2 * j0) * s - along_cam, along_cam - static_cast<float>(2 * j1) * s, 0.0f});
        const bool near = gap * gap + across_cam * across_cam < near_range * near_range;
        // Near the camera every edge tile runs out on its own for a band;
        // beyond it (and further from the camera) the stretch runs out as one
        // piece, straight between its end vertices and in the ground most of
        // its edge tiles have. The band's outer end meets that straight line,
        // so that band and stretch join without a step or a crack, and
        // neighbouring stretches, near or not, share their sides.
        const float from = near ? std::min(static_cast<float>(kSkirtNearTiles), out) : 0.0f;
        // Under the skirt's inner side a curtain hangs down past the lowest
        // ground: where the field's mesh runs below that side (its coarser
        // edges cut across the edge vertices) the gap shows the edge's ground,
        // not the sky through a crack.
        if (near)
          for (int j = j0; j < j1; ++j) {
            if (type_of(j) != type) continue;
            const float f0 = static_cast<float>(j - j0) / static_cast<float>(j1 - j0),
                        f1 = static_cast<float>(j + 1 - j0) / static_cast<float>(j1 - j0);
            vertex(2 * j, 0, across(0));
            vertex(2 * j + 2, 0, across(2));
            stretch_vertex(2 * j0, 2 * j1, f1, from, across(2));
            stretch_vertex(2 * j0, 2 * j1, f0, from, across(0));
            curtain_vertex(2 * j, true, across(0));
            curtain_vertex(2 * j + 2, true, across(2));
            curtain_vertex(2 * j + 2, false, across(2));
            curtain_vertex(2 * j, false, across(0));
          }
        if (stretch_type(j0, j1) != type) continue;
        if (!near) {
          curtain_vertex(2 * j0, true, 0);
          curtain_vertex(2 * j1, true, static_cast<float>(j1 - j0));
          curtain_vertex(2 * j1, false, static_cast<float>(j1 - j0));
          curtain_vertex(2 * j0, false, 0);
        }
        const float span = static_cast<float>(j1 - j0);
        vertex(2 * j0, from, 0);
        vertex(2 * j1, from, span);
        vertex(2 * j1, out, span);
        vertex(2 * j0, out, 0);
      }
    }
    // Corners: the corner tile's picture at the corner's height and shading.
    for (int c = 0; c < 4; ++c) {
      const bool fx = (c & 1) != 0, fz = (c & 2) != 0;
      const int col = fx ? last : 0, row = fz ? last : 0;
      if (t.tilemap[static_cast<size_t>(fz ? q - 1 : 0) * q + (fx ? q - 1 : 0)] != type) continue;
      const float h = t.height(col, row), x0 = fx ? w : 0.0f, z0 = fz ? w : 0.0f;
      const float dx = fx ? reach : -reach, dz = fz ? reach : -reach;
      shading_colour(t, col, row);
      f.TexCoord2f(0, 0);
      f.Vertex3f(x0, h, z0);
      f.TexCoord2f(out, 0);
      f.Vertex3f(x0 + dx, h, z0);
      f.TexCoord2f(out, out);
      f.Vertex3f(x0 + dx, h, z0 + dz);
      f.TexCoord2f(0, out);
      f.Vertex3f(x0, h, z0 + dz);
    }
    f.End();
    if (base > 0) f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  f.TexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
  f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  f.Color4f(1, 1, 1, 1);
}

// The ground beyond the field's edge: the edge heights carried straight out on
// each side (and the corner heights over the corners), as the bikes ride it,
// so that the edge's ground continues to the horizon rather than the sky or
// whatever the frame held showing through.
void draw_skirt(const Terrain& t) {
  if (g.shader) {
    // The program lights it as level ground in full sun, without shine.
    const RenderGl& f = gl();
    f.ActiveTextureARB(GL_TEXTURE1_ARB);
    f.BindTexture(GL_TEXTURE_2D, g.skirt_normal);
    f.ActiveTextureARB(GL_TEXTURE2_ARB);
    f.BindTexture(GL_TEXTURE_2D, g.skirt_specular);
    f.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  draw_skirt_tiles(t);
}

}  // namespace

TerrainRenderOptions terrain_render_choose(int render_texture) {
  TerrainRenderOptions o;
  switch (render_texture) {
    case kRenderHardwareDirect:
    case kRenderShadersDirect:
      o.method = gl_caps().has_fbo ? kTerrainDirect : kTerrainCopy;
      break;
    case kRenderHardwareCopy:
    case kRenderShadersCopy:
      o.method = kTerrainCopy;
      break;
    default:
      o.method = kTerrainSoftware;
  }
  o.shader_terrain = gl_switches().shader_terrain && o.method != kTerrainSoftware;
  return o;
}

bool terrain_render_init(Terrain& t, const TerrainRenderConfig& config, int drawable_w, int drawable_h) {
  terrain_render_free();
  g = State{};
  if (!t.loaded() || !render_gl_ready()) return false;
  g.config = config;
  g.serial = t.load_serial;
  lod_errors_init(g.errors, grid_of(t), config.detail_factor, t.change_counter);
  terrain_take_changed(t);  // the load's own heights need no marks

  choose_method(t, drawable_w, drawable_h);
  load_ground_types();
  const int k = t.size_log2;
  GLenum err;
  while ((err = gl().GetError()) != GL_NO_ERROR) {
  }

  if (g.method != kTerrainSoftware) {
    ground_tex_init(g.tex, k, config.level_skip, true);
    const int w = g.tex.shade_side;
    if (log_verbosity() >= 1)
      log("%dx%d low detail textures needed for %dx%d field\n", w, w, t.verts, t.verts);
    stage("Creating low detail textures");
    g.shading.assign(static_cast<size_t>(w) * w, 0);
    gl().GenTextures(static_cast<GLsizei>(g.shading.size()), g.shading.data());
    terrain_reshade_dirty(t);
    for (int i = 0; i < w * w; ++i) upload_shading(t, i, true);
    if (gl().GetError() != GL_NO_ERROR) {
      // The ground stays loaded: it is composed on the processor instead.
      show_message("Error creating low LOD textures");
      gl().DeleteTextures(static_cast<GLsizei>(g.shading.size()), g.shading.data());
      g.shading.clear();
      if (g.fbo) gl().DeleteFramebuffersEXT(1, &g.fbo);
      g.fbo = 0;
      g.method = kTerrainSoftware;
      g.shader = false;
      g.side = std::min(g.side, kCopyMaxSide);
      g.mipmaps = config.mipmaps;
      g.auto_mipmap = false;
      load_ground_types();
    }
  }
  if (g.method == kTerrainSoftware) ground_tex_init(g.tex, k, config.level_skip, false);

  stage("Creating LOD textures");
  ImageChain placeholder;
  for (int l = g.tex.lowest; l <= g.tex.highest; ++l) {
    ground_placeholder(g.side, 64 >> l, ground_placeholder_brightness(l), &placeholder);
    for (GroundGl& w : g.windows[l]) w = make_ground(placeholder);
  }
  ground_placeholder(g.side, 16, 0, &placeholder);
  g.blocks.resize(static_cast<size_t>(g.tex.blocks) * g.tex.blocks);
  for (GroundGl& b : g.blocks) b = make_ground(placeholder);
  if (g.shader) {
    const uint8_t up[3] = {128, 255, 128}, dull[3] = {0, 255, 255};
    for (auto [id, texel] : {std::pair{&g.skirt_normal, up}, std::pair{&g.skirt_specular, dull}}) {
      gl().GenTextures(1, id);
      gl().BindTexture(GL_TEXTURE_2D, *id);
      gl().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
      gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
    }
  }
  gl().BindTexture(GL_TEXTURE_2D, 0);
  g.stats.method = g.method;
  g.stats.shader_terrain = g.shader;
  g.stats.texture_size = g.side;
  g.ready = true;
  return true;
}

bool terrain_render_ready(const Terrain& t) {
  return g.ready && t.loaded() && t.load_serial == g.serial;
}

void terrain_render_free() {
  if (render_gl_ready()) {
    for (GroundGl& b : g.blocks) delete_ground(b);
    for (auto& level : g.windows)
      for (GroundGl& w : level) delete_ground(w);
    if (!g.shading.empty()) gl().DeleteTextures(static_cast<GLsizei>(g.shading.size()), g.shading.data());
    if (g.fbo && gl().DeleteFramebuffersEXT) gl().DeleteFramebuffersEXT(1, &g.fbo);
    for (GLuint* id : {&g.skirt_normal, &g.skirt_specular})
      if (*id) gl().DeleteTextures(1, id);
  }
  terrain_render_reset();
}

void terrain_render_reset() {
  g = State{};
}

void terrain_frame_update(Terrain& t, int reshade_budget) {
  if (!terrain_render_ready(t)) return;
  for (const TerrainRect& r : terrain_take_changed(t))
    ground_tex_mark_changed(g.tex, {r.col0, r.row0, r.col1, r.row1});
  lod_compute_errors(g.errors, grid_of(t), t.change_counter, kLodFrameBudget);
  if (g.reshade_counter < reshade_budget) {
    ++g.reshade_counter;
    return;
  }
  g.reshade_counter = 0;
  const int idx = ground_tex_refresh_shading(g.tex);
  if (idx < 0) return;
  terrain_reshade_dirty(t);
  upload_shading(t, idx, false);
}

void terrain_full_update(Terrain& t) {
  if (!terrain_render_ready(t)) return;
  for (const TerrainRect& r : terrain_take_changed(t))
    ground_tex_mark_changed(g.tex, {r.col0, r.row0, r.col1, r.row1});
  lod_errors_restart(g.errors);
  lod_compute_errors(g.errors, grid_of(t), t.change_counter, 0);
  terrain_reshade_dirty(t);
  for (size_t i = 0; i < g.shading.size(); ++i) upload_shading(t, static_cast<int>(i), false);
  std::fill(g.tex.shade_dirty.begin(), g.tex.shade_dirty.end(), 0);
  g.tex.replace_windows = true;
}

void terrain_set_camera(const TerrainCamera& camera) {
  g.camera = camera;
  g.camera_set = true;
}

void terrain_render_textures(Terrain& t, int drawable_w, int drawable_h) {
  g.composed_this_frame = 0;
  if (!terrain_render_ready(t)) return;
  if (g.first_render) {
    g.first_render = false;
    if (gl_caps().renderer.find("ATI Radeon X1270") != std::string::npos) {
      log("Working around ATI Radeon X1270 bug\n");
      g.ati_workaround = true;
    }
  }
  if (g.method == kTerrainCopy && (drawable_w < g.side || drawable_h < g.side)) {
    // The frame cannot hold a texture: compose nothing until it can again.
    if (!g.copy_too_small_logged)
      log("A %dx%d frame is smaller than the %d-texel ground textures: composing waits\n", drawable_w,
          drawable_h, g.side);
    g.copy_too_small_logged = true;
    return;
  }
  g.copy_too_small_logged = false;
  ground_tex_follow(g.tex, ground_camera_cell(g.camera.position.x, t.spacing),
                    ground_camera_cell(g.camera.position.z, t.spacing));
  const std::vector<GroundTexRef> jobs = ground_tex_jobs(g.tex);
  if (jobs.empty()) return;
  if (g.method == kTerrainSoftware) terrain_reshade_dirty(t);
  for (const GroundTexRef& r : jobs) compose(t, r);
  gl().BindTexture(GL_TEXTURE_2D, 0);
}

void terrain_draw(Terrain& t) {
  g.stats.ground_polygons = 0;
  if (!terrain_render_ready(t)) return;
  const LodGrid grid = grid_of(t);
  const LodTexturing view = ground_tex_view(g.tex);
  const TerrainCamera& c = g.camera;
  lod_mark_splits(g.splits, g.errors, grid, view, c.position.x, c.position.z);
  const LodCamera cam{c.position.x, c.position.y, c.position.z, c.forward.x, c.forward.y, c.forward.z};
  lod_emit_fans(g.mesh, g.splits, grid, view, cam);

  // Fans by texture, in order of first use (near to far within each). A fan
  // of a window texture within half a cell of its window's edge is drawn again
  // under it with the coarser texture (and that one's coarser, while it too
  // fades there); over the opaque one the finer ones fade in, coarsest first.
  const int k = grid.size_log2;
  std::vector<Bucket> buckets, overlays;
  const auto add = [](std::vector<Bucket>& list, const GroundTexRef& r, uint32_t i) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Bucket& b) { return b.ref == r; });
    if (it == list.end()) {
      list.push_back({r, {}});
      it = list.end() - 1;
    }
    it->fans.push_back(i);
  };
  const auto weight = [&](const LodFan& fan, const GroundTexRef& r, uint32_t v) {
    const int col = g.mesh.verts[2 * (fan.first + v)], row = g.mesh.verts[2 * (fan.first + v) + 1];
    return lod_window_weight(view, k, r.level, col, row);
  };
  const auto fades = [&](const LodFan& fan, const GroundTexRef& r) {
    if (r.level < 0) return false;
    for (uint32_t v = 0; v < fan.count; ++v)
      if (weight(fan, r, v) < 1) return true;
    return false;
  };
  for (uint32_t i = 0; i < g.mesh.fans.size(); ++i) {
    const LodFan& fan = g.mesh.fans[i];
    GroundTexRef r = fan.tex;
    for (; fades(fan, r); r = lod_coarser_texture(view, r)) add(overlays, r, i);
    add(buckets, r, i);
  }
  std::stable_sort(overlays.begin(), overlays.end(),
                   [](const Bucket& a, const Bucket& b) { return a.ref.level > b.ref.level; });
  const size_t opaque = buckets.size();
  buckets.insert(buckets.end(), overlays.begin(), overlays.end());
  // A vertex's alpha: 1 under the opaque buckets, the window's weight over them.
  const auto alpha_of = [&](size_t bucket, const LodFan& fan, uint32_t v) {
    return bucket < opaque ? 1.0f : weight(fan, buckets[bucket].ref, v);
  };

  const RenderGl& f = gl();
  f.PushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT |
               GL_DEPTH_BUFFER_BIT);
  f.Enable(GL_TEXTURE_2D);
  f.Disable(GL_BLEND);
  f.Disable(GL_CULL_FACE);
  f.Disable(GL_COLOR_MATERIAL);
  f.Color4f(1, 1, 1, 1);
  if (g.shader) {
    // The program lights the ground; white material so the light comes through whole.
    const float white[4] = {1, 1, 1, 1};
    f.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    f.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    shader_use(kProgramTerrain);
  } else {
    // The shading is in the textures already.
    f.Disable(GL_LIGHTING);
    f.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  // The faded pictures go over the same triangles drawn just before.
  const auto start_overlays = [&] {
    f.Enable(GL_BLEND);
    f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f.DepthFunc(GL_LEQUAL);
    f.DepthMask(GL_FALSE);
  };

  if (g.config.vertex_arrays) {
    g.positions.clear();
    g.coords.clear();
    g.alphas.clear();
    std::vector<std::pair<size_t, size_t>> ranges;  // per bucket: first vertex, count
    for (size_t bi = 0; bi < buckets.size(); ++bi) {
      const Bucket& b = buckets[bi];
      const size_t first = g.positions.size() / 3;
      for (uint32_t fi : b.fans) {
        const LodFan& fan = g.mesh.fans[fi];
        // The fan as triangles, so that one call draws a texture's fans.
        for (uint32_t i = 1; i + 1 < fan.count; ++i)
          for (uint32_t v : {0u, i, i + 1}) {
            float p[3], uv[2];
            fan_vertex(t, fan, b.ref, v, p, uv);
            g.positions.insert(g.positions.end(), p, p + 3);
            g.coords.insert(g.coords.end(), uv, uv + 2);
            const float a = alpha_of(bi, fan, v);
            g.alphas.insert(g.alphas.end(), {1.0f, 1.0f, 1.0f, a});
          }
      }
      ranges.push_back({first, g.positions.size() / 3 - first});
    }
    f.EnableClientState(GL_VERTEX_ARRAY);
    f.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    f.EnableClientState(GL_COLOR_ARRAY);
    f.VertexPointer(3, GL_FLOAT, 0, g.positions.data());
    f.TexCoordPointer(2, GL_FLOAT, 0, g.coords.data());
    f.ColorPointer(4, GL_FLOAT, 0, g.alphas.data());
    for (size_t i = 0; i < buckets.size(); ++i) {
      if (i == opaque) start_overlays();
      const GroundGl* tex = ground_of(buckets[i].ref);
      if (!tex) continue;
      bind_ground(*tex);
      f.DrawArrays(GL_TRIANGLES, static_cast<GLint>(ranges[i].first), static_cast<GLsizei>(ranges[i].second));
    }
    f.DisableClientState(GL_COLOR_ARRAY);
    f.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    f.DisableClientState(GL_VERTEX_ARRAY);
  } else {
    for (size_t bi = 0; bi < buckets.size(); ++bi) {
      if (bi == opaque) start_overlays();
      const Bucket& b = buckets[bi];
      const GroundGl* tex = ground_of(b.ref);
      if (!tex) continue;
      bind_ground(*tex);
      for (uint32_t fi : b.fans) {
        const LodFan& fan = g.mesh.fans[fi];
        f.Begin(GL_TRIANGLE_FAN);
        for (uint32_t i = 0; i < fan.count; ++i) {
          float p[3], uv[2];
          fan_vertex(t, fan, b.ref, i, p, uv);
          f.Color4f(1, 1, 1, alpha_of(bi, fan, i));
          f.TexCoord2f(uv[0], uv[1]);
          f.Vertex3f(p[0], p[1], p[2]);
        }
        f.End();
      }
    }
  }
  f.Disable(GL_BLEND);
  f.DepthMask(GL_TRUE);
  f.Color4f(1, 1, 1, 1);

  draw_skirt(t);

  if (g.shader) {
    shader_use(kProgramFixed);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    f.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    f.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    f.ActiveTextureARB(GL_TEXTURE2_ARB);
    f.BindTexture(GL_TEXTURE_2D, 0);
    f.ActiveTextureARB(GL_TEXTURE1_ARB);
    f.BindTexture(GL_TEXTURE_2D, 0);
    f.ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  f.BindTexture(GL_TEXTURE_2D, 0);
  f.PopAttrib();

  g.stats.ground_polygons = g.mesh.vertex_count;
  g.stats.decals = g.composed_this_frame;
  ++g.tex.frame_stamp;
}

void terrain_draw_scene(Terrain& t, const TerrainCamera& camera, const TerrainProjection& p) {
  const RenderGl& f = gl();
  terrain_set_camera(camera);
  terrain_render_textures(t, p.width, p.height);
  f.Viewport(0, 0, p.width, p.height);
  f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  f.MatrixMode(GL_PROJECTION);
  f.LoadIdentity();
  const double n = p.near_plane;
  f.Frustum(-p.half_w * n, p.half_w * n, -p.half_h * n, p.half_h * n, n, p.far_plane);
  float m[16];
  scene_view_matrix(scene_camera_looking(camera.position, camera.forward, 90), true, m);
  f.MatrixMode(GL_MODELVIEW);
  f.LoadMatrixf(m);
  f.Enable(GL_DEPTH_TEST);
  f.DepthFunc(GL_LEQUAL);
  terrain_draw(t);
  f.Disable(GL_DEPTH_TEST);
  f.LoadIdentity();
}

TerrainRenderStats terrain_render_stats() {
  TerrainRenderStats s = g.stats;
  s.texture_age = ground_tex_age(g.tex);
  s.pending_shading = g.tex.shade_side > 0 ? shading_tex_pending(g.tex) : 0;
  return s;
}

unsigned terrain_ground_texture(const GroundTexRef& ref) {
  const GroundGl* t = g.ready ? ground_of(ref) : nullptr;
  return t ? t->colour : 0;
}

void terrain_compose_now(Terrain& t, const GroundTexRef& ref) {
  if (!terrain_render_ready(t)) return;
  if (g.method == kTerrainSoftware) terrain_reshade_dirty(t);
  compose(t, ref);
  gl().BindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace rv
