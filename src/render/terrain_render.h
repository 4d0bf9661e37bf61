#pragma once
// Drawing the loaded ground: the view-dependent mesh of render/core/terrain_lod.h
// as triangle fans with ground textures that this module composes itself from
// the ground types' pictures and the vertex shading, on the processor
// (Software) or on the graphics card into the frame buffer (Copy) or into a
// framebuffer object (Direct); with shader terrain also the normal and specular
// textures the "terrain" program lights the ground with.
//
// The track layer loads the Terrain; the program sets this module up after each
// load (terrain_render_init), keeps it current once a frame
// (terrain_frame_update), and a frame hands over the camera, composes what is
// due and draws (terrain_set_camera, terrain_render_textures, terrain_draw).
#include <cstdint>

#include "common/vec.h"
#include "render/core/ground_textures.h"
#include "render/core/image.h"
#include "track/terrain.h"

namespace rv {

enum TerrainMethod : int { kTerrainSoftware = 1, kTerrainCopy = 2, kTerrainDirect = 3 };

// What the settings ask of the ground drawing.
struct TerrainRenderConfig {
  int render_texture = 0;  // item of the "render_texture" setting (RenderTextureItem)
  int texture_size = 64;   // the ground texture size setting
  int level_skip = 1;      // the ground texture level skip
  bool mipmaps = true;     // "ground_mipmaps"
  double detail_factor = 0.125 / 70;
  bool vertex_arrays = true;  // off with --novertexarrays
};

// What the track loads should prepare for a setting and the driver: the method
// (Direct only with framebuffer objects) and whether the ground is lit by the
// shader programs (which keeps a normal map in the Terrain).
TerrainRenderOptions terrain_render_choose(int render_texture);

// Sets the renderer up for t as just loaded: every node error with no budget,
// the method and texture size V (Copy is kept inside a drawable of
// drawable_w x drawable_h), the shading textures and the placeholder ground
// textures. False (and nothing drawn) when t is not loaded.
bool terrain_render_init(Terrain& t, const TerrainRenderConfig& config, int drawable_w, int drawable_h);
// Whether the renderer is set up for t's current load.
bool terrain_render_ready(const Terrain& t);
// Deletes every texture and the framebuffer object (the context must be current).
void terrain_render_free();
// Forgets everything without GL calls (the context is gone; tests).
void terrain_render_reset();

// Once a frame from the loop's update stage: takes the areas whose heights
// changed, continues the error walk (8000 units) and, every reshade_budget + 1
// frames, refreshes one dirty shading texture.
void terrain_frame_update(Terrain& t, int reshade_budget);
// Everything at once: errors, all shading textures, every window texture anew.
void terrain_full_update(Terrain& t);

struct TerrainCamera {
  Vec3 position;
  Vec3 forward;  // unit; nodes wholly behind the camera across it are skipped
};
// The camera of the frame (the scene hands it over before composing).
void terrain_set_camera(const TerrainCamera& camera);
// Composes the ground textures due this frame: never-rendered blocks, one
// window texture per level and the oldest stale one. Call before the frame
// sets its projection; Copy draws into the lower-left corner of the frame.
void terrain_render_textures(Terrain& t, int drawable_w, int drawable_h);
// Draws the ground from the camera with the projection and view in force.
void terrain_draw(Terrain& t);

// A frame of ground alone: composes what is due, clears colour and depth (the
// clear colour in force), sets a perspective of half extents half_w x half_h at
// distance 1 between near and far, looks from the camera along its forward
// axis (up is +y) and draws. What the frame shows until the scene draws more.
struct TerrainProjection {
  int width = 0, height = 0;
  double half_w = 0.577, half_h = 0.433;
  double near_plane = 0.5, far_plane = 5000;
};
void terrain_draw_scene(Terrain& t, const TerrainCamera& camera, const TerrainProjection& p);

// Read-outs for the HUD and the log.
struct TerrainRenderStats {
  int method = 0;  // TerrainMethod, 0 before set-up
  bool shader_terrain = false;
  int texture_size = 0;
  int64_t ground_polygons = 0;  // fan vertices drawn by the last frame
  int64_t decals = 0;           // tiles and decals composed by the last frame
  int64_t texture_age = 0;      // frames since the oldest change not yet shown
  int pending_shading = 0;      // shading textures waiting for a refresh
};
TerrainRenderStats terrain_render_stats();

// The GL texture of a ground texture (0 when it does not exist), and composing
// it now with the current method: tests compare methods through these.
unsigned terrain_ground_texture(const GroundTexRef& ref);
void terrain_compose_now(Terrain& t, const GroundTexRef& ref);

}  // namespace rv
