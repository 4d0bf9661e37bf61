// The ground's drawing in the game: how the track loads prepare the ground for
// the renderer, setting the renderer up after a race reset loaded a track, its
// upkeep in the loop's update stage, and the frame's ground from a camera
// behind the watched rider until the scene frame takes over.
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "bike/rider.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/startup.h"
#include "race/race.h"
#include "render/gl_caps.h"
#include "render/terrain_render.h"
#include "sys/log.h"
#include "track/terrain.h"
#include "track/track.h"

namespace rv {
namespace game {
namespace {

TerrainRenderConfig g_config;

}  // namespace

// 2^reshade_delay - 1 frames between shading refreshes.
int reshade_budget() {
  const int delay = static_cast<int>(settings().reshade_delay.value);
  return (1 << std::clamp(delay, 0, 20)) - 1;
}

int configure_ground(StartupContext* ctx) {
  const Settings& s = settings();
  const DetailValues& d = detail_values();
  g_config.render_texture = s.render_texture.selected;
  g_config.texture_size = d.ground_texture_size;
  g_config.level_skip = d.ground_texture_skip;
  g_config.mipmaps = s.ground_mipmaps.selected == 1;
  g_config.detail_factor = d.terrain_detail_factor;
  g_config.vertex_arrays = !ctx->options.novertexarrays;
  terrain_set_render_options(terrain_render_choose(g_config.render_texture));
  return -1;
}

void ground_after_reset() {
  Terrain& t = terrain();
  if (!track_loaded() || terrain_render_ready(t)) return;
  int w = 0, h = 0;
  window_drawable_size(&w, &h);
  terrain_render_init(t, g_config, w, h);
}

}  // namespace game

void game_ground_upkeep() {
  Terrain& t = terrain();
  if (app().view_mode == title_view) return;
  // The editor shows its changes at once.
  if (terrain_render_ready(t))
    terrain_frame_update(t, app().view_mode == editor_view ? 0 : game::reshade_budget());
}

}  // namespace rv
