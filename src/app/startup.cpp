#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "app/config.h"
#include "app/controls.h"
#include "app/files.h"
#include "app/loading.h"
#include "app/mainloop.h"
#include "app/memory.h"
#include "app/messages.h"
#include "app/settings.h"
#include "common/ripemd.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace rv {

const char* const kVersionLabel = "2019-06-25-1514 snapshot";

namespace {

const char* const kGenericShapes[] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

const char* const kAcceptedShapeDigests[] = {
    "ee2bd2db0c54d7bd8fc462236101c0e504397245",
    "b415fe951efef9ad61196884906535c832dbc6f4",
    "c3a9426047a7a18c235dae0208b6f22a206890a3",
    // The shapes rutvane-data generates.
    "9c1185a5c5e9fc54612808977ee8f548b2258d31",
};

int start_logging(StartupContext*) {
  home_ensure();
  std::string path = log_file_path();
  if (!path.empty()) log("VEXO_LOGFILE=%s", path.c_str());
  if (!game_data_present()) {
    message_box("Problem starting Rutvane", "Can't find game data\n");
    return 0;
  }
  return -1;
}

int log_version(StartupContext*) {
  log("Rutvane version %s\n", kVersionLabel);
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
  AppState& a = app();
  a.warp = o.warp;
  a.lock_fps = o.lock_fps;
  a.quit_after_tics = o.quit_after_tics;
  a.record_video = o.record_video;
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
  ctx->generic_shapes_ok = generic_shapes_accepted(generic_shapes_digest());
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

StartupStep kStartup[] = {
    {"binary_stdout", "standard output in binary mode", "nothing on POSIX: streams are binary already",
     nullptr},
    {"logging", "base folders, home folder, log, game data check", "app files", start_logging},
    {"version", "version record", "app", log_version},
    {"clear_messages", "clear message lines and server-name history", "app messages; the history: app config",
     clear_messages},
    {"video_modes", "video mode list", "platform window", nullptr},
    {"mmx", "MMX check", "app", detect_mmx},
    {"default_bike", "default bike \"yz250f(2017)\"", "app settings", nullptr},
    {"stability", "stability level to riding aids", "app config", stability_to_aids},
    {"config_read", "graphics preset, read \"config\", setup snapshot",
     "app config; the snapshot: bike setup", read_configuration},
    {"detail", "rendering detail values", "app config", detail_values},
    {"options", "command-line options", "app", parse_options},
    {"window", "window and GL context", "platform window", nullptr},
    {"first_wheel", "first activity-wheel frame", "app loading (drawing: render)", first_wheel_frame},
    {"file_index", "file index", "app files", build_file_index},
    {"shape_check", "generic shape check", "app", check_generic_shapes},
    {"texture_lists", "texture-name lists", "render images", nullptr},
    {"track_scan", "track scan (\"No tracks found\")", "track loading", nullptr},
    {"demo_list", "demo list", "demo", nullptr},
    {"series_list", "series list", "race series", nullptr},
    {"start_track", "start track selection", "app settings, track loading", nullptr},
    {"audio", "audio device or recording", "platform audio", nullptr},
    {"wait_drawable", "wait until the window can be drawn", "platform window", nullptr},
    {"gl_caps", "GL capabilities and shaders", "render gl", nullptr},
    {"gl_state", "GL state", "render", nullptr},
    {"fonts", "fonts and title pictures", "ui text, render images", nullptr},
    {"first_present", "first present", "platform window", nullptr},
    {"bind_controls", "mouse axes and control bindings", "app controls (names: platform input)",
     bind_controls},
    {"physics_world", "per-track lists, physics world, contact group", "bike physics, track scenery",
     nullptr},
    {"demo_header", "demo header of the file argument", "demo", nullptr},
    {"start_race", "lineup and start race", "race", nullptr},
    {"enter_loop", "menu page and loop start", "app", enter_loop},
};

void close_input(StartupContext*) {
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

ShutdownStep kShutdown[] = {
    {"net", nullptr, "net client: disconnect, close the socket, clear the connection", nullptr},
    {"race_lists", nullptr, "race series result, robot lines, contact joint group", nullptr},
    {"bikes_track_world", nullptr, "bikes, script context, sound voices, demos, track, physics world",
     nullptr},
    {"free_memory_1", "Freeing memory (1)", "track scenery: per-track lists", nullptr},
    {"close_input", "Closing input devices", "app controls; platform input: mouse axes", close_input},
    {"close_audio", "Closing audio", "platform audio, sound", nullptr},
    {"write_config", "Writing config files", "app config; setup files: bike setup", write_configuration},
    {"free_memory_2", "Freeing memory (2)", "race series, track and name lists", nullptr},
    {"free_memory_3", "Freeing memory (3)", "render texture-name lists, demo list, video modes", nullptr},
    {"free_file_list", "Freeing file list", "app files", free_file_list},
    {"free_memory_4", "Freeing memory (4)", "app", nullptr},
    {"delete_textures", "Deleting textures", "render images", nullptr},
    {"delete_models", "Deleting models", "render models", nullptr},
    {"window", nullptr, "ui fonts; platform window: GL context and window", nullptr},
    {"close_log", nullptr, "app: close the log, allocation report", close_log},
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

bool startup_fill(const char* key, int (*run)(StartupContext* ctx)) {
  for (StartupStep& s : kStartup)
    if (std::strcmp(s.key, key) == 0) {
      s.run = run;
      return true;
    }
  return false;
}

bool shutdown_fill(const char* key, void (*run)(StartupContext* ctx)) {
  for (ShutdownStep& s : kShutdown)
    if (std::strcmp(s.key, key) == 0) {
      s.run = run;
      return true;
    }
  return false;
}

int run_startup(StartupContext* ctx) {
  for (const StartupStep& s : kStartup) {
    if (!s.run) continue;
    int code = s.run(ctx);
    if (code >= 0) return code;
  }
  return -1;
}

int run_shutdown(StartupContext* ctx) {
  for (const ShutdownStep& s : kShutdown) {
    if (!s.run) continue;  // its subsystem is not in this build
    if (s.status) loading_status_logged(s.status);
    s.run(ctx);
  }
  return 0;
}

std::string log_file_path() {
  return home_path("@lastlog.txt");
}

std::string generic_shapes_digest() {
  Ripemd160 hasher;
  for (const char* name : kGenericShapes) {
    std::optional<std::string> bytes = file_to_string(name);
    if (bytes) hasher.update(bytes->data(), bytes->size());
  }
  return ripemd160_hex(hasher.finish());
}

bool generic_shapes_accepted(const std::string& hex) {
  for (const char* d : kAcceptedShapeDigests)
    if (hex == d) return true;
  return false;
}

}  // namespace rv
