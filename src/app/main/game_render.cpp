// Start-up, loop and shutdown work of the renderer: GL capabilities and the
// shader programs, the appearance texture lists, the screenshot key and
// --record-video, and deleting the textures on the way out.
#include <csignal>
#include <cstdio>

#include "app/mainloop.h"
#include "app/settings.h"
#include "app/startup.h"
#include "bike/bike_model.h"
#include "game.h"
#include "platform/log.h"
#include "render/capture.h"
#include "render/gl_caps.h"
#include "render/shaders.h"
#include "render/texture_lists.h"
#include "render/textures.h"

namespace rv::game {
namespace {

int gl_capabilities(StartupContext* ctx) {
  const Settings& s = settings();
  textures_set_verbosity(ctx->options.debug_level);
  // Video frames go to standard output: a reader that goes away ends the
  // recording, not the game.
  if (app().record_video) std::signal(SIGPIPE, SIG_IGN);
  return gl_caps_start(s.use_shader.selected == 1, s.render_texture.selected) ? -1 : 1;
}

int appearance_lists(StartupContext*) {
  const RiderSetup& setup = settings().setup;
  const BikeModel* row = bike_model_row(bike_model_find_or_fallback(choice_text(setup.bike)));
  texture_lists_build(setup, bike_graphics_prefix(row ? row->bike_texture : nullptr).c_str());
  return -1;
}

// The programs go with the textures: both need the context, which closes next.
void delete_textures(StartupContext*) {
  textures_purge(true);
  shaders_free();
  texture_lists_free();
}

}  // namespace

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

void install_render() {
  startup_fill("gl_caps", gl_capabilities);
  startup_fill("texture_lists", appearance_lists);
  shutdown_fill("delete_textures", delete_textures);
  LoopHooks hooks = loop_hooks();
  hooks.screenshot = screenshot_request;
  loop_set_hooks(hooks);
}

}  // namespace rv::game
