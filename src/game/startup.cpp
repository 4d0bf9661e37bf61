#include "game/startup.h"

#include <cstdio>
#include <cstring>

#include "files/config.h"
#include "files/files.h"
#include "files/settings.h"
#include "game/controls.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "platform/message_box.h"
#include "race/race.h"
#include "render/scene.h"
#include "sys/clock.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "sys/memory.h"
#include "sys/messages.h"
#include "track/collision_shape.h"
#include "ui/core/servers.h"

namespace rv {

const char* const kVersionLabel = "Rutvane " RV_VERSION;

namespace {

int start_logging(StartupContext*) {
  home_ensure();
  std::string path = log_file_path();
  if (!path.empty()) log("VEXO_LOGFILE=%s", path.c_str());
  if (!game_data_present()) {
    message_box("Problem starting Rutvane", "Can't find game data\n");
    return 1;
  }
  return -1;
}

int log_version(StartupContext*) {
  log("%s\n", kVersionLabel);
  return -1;
}

int clear_messages(StartupContext*) {
  messages_clear();
  return -1;
}

int detect_mmx(StartupContext* ctx) {
#if defined(__x86_64__) || defined(__i386__)
  ctx->has_mmx = __builtin_cpu_supports("mmx");
#else
  ctx->has_mmx = false;
#endif
  if (!ctx->has_mmx) log("This CPU does not have MMX!\n");
  return -1;
}

int parse_options(StartupContext* ctx) {
  CmdlineResult r = parse_command_line(ctx->argc, ctx->argv, &ctx->options);
  if (!r.err.empty()) std::fputs(r.err.c_str(), stderr);
  if (r.exit_code >= 0) return r.exit_code;
  const Options& o = ctx->options;
  if (o.open_home) {
    open_home_folder();
    return 0;
  }
  if (o.nommx && ctx->has_mmx) {
    log("Ignoring MMX\n");
    ctx->has_mmx = false;
  }
  log_set_verbosity(o.debug_level);
  AppState& a = app();
  a.warp = o.warp;
  a.editor = o.editor;
  a.rotate_lineup = o.rotate_lineup.value_or(0);
  if (o.connect) {
    Settings& s = settings();
    text_set(s.server_name, o.server_name.c_str());
    recent_server_push(s, o.server_name.c_str());
  }
  a.hidden_pause = o.hidden_pause;
  a.hidden_hud = o.hidden_hud;
  // The HUD's lines as the command line sets them, over the configuration's.
  Settings& s = settings();
  if (o.draw_fps) s.draw_fps = *o.draw_fps != 0;
  if (o.draw_time) s.draw_time = *o.draw_time != 0;
  if (o.draw_ping) s.draw_ping = *o.draw_ping != 0;
  if (o.draw_speed) s.draw_speed = *o.draw_speed != 0;
  if (o.draw_render_stats) game::hud_set_render_stats(*o.draw_render_stats != 0);
  a.lock_fps = o.lock_fps;
  a.quit_after_tics = o.quit_after_tics;
  a.record_video = o.record_video;
  scene_print_orientation(o.print_orientation);
  // The level-of-detail options stand in for what the model detail gives.
  if (o.lod_scale) detail_values().model_lod_scale = *o.lod_scale;
  if (o.lod_bias) detail_values().model_lod_bias = *o.lod_bias;
  if (o.threads) race_set_threads(*o.threads);
  race_set_autopilot(o.autopilot);
  if (o.chase_center)
    for (int i = 0; i < 3; i++) a.chase_center[i] = (*o.chase_center)[i];
  return -1;
}

int first_wheel_frame(StartupContext*) {
  loading_tick();
  return -1;
}

int build_file_index(StartupContext*) {
  file_index();
  return -1;
}

int check_generic_shapes(StartupContext* ctx) {
  const std::string digest = generic_shapes_digest();
  ctx->generic_shapes_ok = generic_shapes_accepted(digest);
  // Online play needs shapes every player shares; say which ones these are.
  if (!ctx->generic_shapes_ok)
    log("The bike collision shapes (digest %s) are not ones a server accepts\n", digest.c_str());
  // With no shape at all (a damaged data archive) every race would run with
  // bikes that touch nothing but the ground.
  if (generic_shapes_load() == 0) {
    message_box("Problem starting Rutvane",
                "Can't load the bike collision shapes (\"@generic_frame.shp\" and the rest): the game data "
                "is damaged or incomplete\n");
    return 1;
  }
  return -1;
}

int stability_to_aids(StartupContext*) {
  apply_stability(settings().setup.stability.value);
  return -1;
}

int read_configuration(StartupContext*) {
  graphics_preset_apply(0);
  config_read();
  return -1;
}

int detail_values(StartupContext*) {
  derive_detail();
  return -1;
}

int bind_controls(StartupContext*) {
  controls_bind(settings());
  return -1;
}

int enter_loop(StartupContext* ctx) {
  app().menu_page = ctx->options.connect ? -1 : kMainMenuPage;
  app().menu_page_seen = app().menu_page;
  main_loop_begin();
  return -1;
}

using namespace game;

// The start-up order. Steps of subsystems still to come join the list at their
// place when they are built.
const StartupStep kStartup[] = {
    {"logging", "base folders, home folder, log, game data check", start_logging},
    {"version", "version record", log_version},
    {"clear_messages", "clear message lines", clear_messages},
    {"video_modes", "video mode list", build_video_modes},
    {"mmx", "MMX check", detect_mmx},
    {"default_bike", "default bike \"yz250f(2017)\"", default_bike},
    {"stability", "stability level to riding aids", stability_to_aids},
    {"config_read", "graphics preset, read \"config\"", read_configuration},
    {"detail", "rendering detail values", detail_values},
    {"options", "command-line options", parse_options},
    {"window", "window and GL context", open_window},
    {"first_wheel", "first activity-wheel frame", first_wheel_frame},
    {"file_index", "file index", build_file_index},
    {"shape_check", "generic shape check", check_generic_shapes},
    {"texture_lists", "texture-name lists", build_texture_lists},
    {"track_scan", "track scan (\"No tracks found\")", scan},
    {"start_track", "start track selection", start_track},
    {"audio", "audio device or recording", open_audio},
    {"wait_drawable", "wait until the window can be drawn", wait_until_drawable},
    {"gl_caps", "GL capabilities and shader programs", detect_gl},
    {"ground", "ground drawing method", configure_ground},
    {"gl_state", "GL state", set_gl_state},
    {"fonts", "fonts and the interface pictures", load_fonts_and_pictures},
    {"first_present", "first present", first_present},
    {"bind_controls", "mouse axes and control bindings", bind_controls},
    {"menus", "menu pages, demo list and the pointer", init_menus},
    {"console", "console commands", init_console},
    {"physics_world", "physics world", create_world},
    {"start_race", "lineup and start race", start_race},
    {"network", "network client", start_network},
    {"enter_loop", "menu page and loop start", enter_loop},
};

void close_input(StartupContext*) {
  close_menus();
  controls_close_axes();
}
void write_configuration(StartupContext*) {
  config_write();
}
void free_file_list(StartupContext*) {
  index_free();
}

void close_log(StartupContext*) {
  log(nullptr);
  print_allocations();
  // Lets the audio device and the desktop settle before the process ends.
  sleep_for(1, 0);
}

// The shutdown order: the reverse of start-up, writing the configuration on
// the way out.
const ShutdownStep kShutdown[] = {
    {"network", nullptr, stop_network},
    {"bikes_track_world", nullptr, free_race},
    {"close_input", "Closing input devices", close_input},
    {"close_audio", "Closing audio", close_audio},
    {"write_config", "Writing config files", write_configuration},
    {"free_file_list", "Freeing file list", free_file_list},
    {"delete_textures", "Deleting textures", delete_textures},
    {"fonts", nullptr, free_fonts},
    {"window", nullptr, close_window},
    {"close_log", nullptr, close_log},
};

}  // namespace

const StartupStep* startup_steps(int* count) {
  *count = int(std::size(kStartup));
  return kStartup;
}

const ShutdownStep* shutdown_steps(int* count) {
  *count = int(std::size(kShutdown));
  return kShutdown;
}

int run_startup(StartupContext* ctx) {
  for (const StartupStep& s : kStartup) {
    int code = s.run(ctx);
    if (code >= 0) return code;
  }
  return -1;
}

int run_shutdown(StartupContext* ctx) {
  for (const ShutdownStep& s : kShutdown) {
    if (s.status) loading_status_logged(s.status);
    s.run(ctx);
  }
  return 0;
}

std::string log_file_path() {
  return home_path("@lastlog.txt");
}

}  // namespace rv
