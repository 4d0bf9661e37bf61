// The renderer's part of the game: GL capabilities and the shader programs, the
// appearance texture lists, the screenshot key and --record-video, and deleting
// the textures and programs on the way out.
#include <csignal>
#include <cstdio>

#include "bike/bike_model.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/startup.h"
#include "render/bike_draw.h"
#include "render/capture.h"
#include "render/gl_caps.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/terrain_render.h"
#include "render/text.h"
#include "render/texture_lists.h"
#include "render/textures.h"
#include "render/title_screen.h"
#include "sys/log.h"

namespace rv {
namespace game {

int build_texture_lists(StartupContext*) {
  const RiderSetup& setup = settings().setup;
  const BikeModel* row = bike_model_row(bike_model_find_or_fallback(choice_text(setup.bike)));
  texture_lists_build(setup, bike_graphics_prefix(row ? row->bike_texture : nullptr).c_str());
  return -1;
}

int detect_gl(StartupContext* ctx) {
  const Settings& s = settings();
  // Video frames go to standard output: a reader that goes away ends the
  // recording, not the game.
  if (app().record_video) std::signal(SIGPIPE, SIG_IGN);
  model_set_vertex_arrays(!ctx->options.novertexarrays);
  return gl_caps_start(s.use_shader.selected == 1, s.render_texture.selected) ? -1 : 1;
}

int load_fonts_and_pictures(StartupContext*) {
  fonts_load();
  interface_pictures_load();
  return -1;
}

void free_fonts(StartupContext*) {
  fonts_free();
}

void draw_overlay_texts(bool paused_text, bool warmup_text) {
  static const float kWhite[4] = {1, 1, 1, 1};
  // Lines of 1/30 of the view: "Paused" one line below the centre, the warm-up
  // notice near the bottom.
  constexpr double kLines = 30;
  if (paused_text) {
    hud_text_box(kLines, 0, -(kLines / 2 + 2));
    text_draw_centered(kWhite, 0, text_view_width(), "Paused");
  }
  if (warmup_text) {
    hud_text_box(kLines, 0, -(kLines - 1));
    text_draw_centered(kWhite, 0, text_view_width(), "Warmup mode - collisions disabled");
  }
}

// The programs go with the textures: both need the context, which closes soon after.
void delete_textures(StartupContext*) {
  bike_looks_free_all();
  model_purge(true);
  terrain_render_free();
  interface_pictures_forget();
  textures_purge(true);
  shaders_free();
  texture_lists_free();
}

void render_scene_drawn(int width, int height) {
  AppState& a = app();
  if (!a.record_video || a.paused || a.view_mode == title_view) return;
  if (!video_frame_write(stdout, width, height)) {
    log("Video recording stopped: the frame could not be written\n");
    a.record_video = false;
  }
}

void render_frame_drawn(int width, int height) {
  screenshot_after_draw(width, height, &app().screenshot_counter);
}

}  // namespace game

void game_screenshot() {
  screenshot_request();
}

}  // namespace rv
