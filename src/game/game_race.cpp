// Start-up, loop and shutdown work of the race: the physics world, the lineup
// and the first race on the start track, the race tic in the loop, and freeing
// the riders, the track and the world on the way out.
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/physics.h"
#include "demo/demo.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/startup.h"
#include "net/client.h"
#include "net/history.h"
#include "platform/audio.h"
#include "race/race.h"
#include "race/robot.h"
#include "race/series.h"
#include "render/bike_draw.h"
#include "render/model/model_cache.h"
#include "render/model_draw.h"
#include "render/textures.h"
#include "script/script.h"
#include "sound/sound.h"
#include "sys/log.h"
#include "sys/memory.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"
#include "ui/core/new_race.h"

namespace rv {
namespace game {
namespace {

// The race reset's call for the track's script: its "frills.js", if it has
// one; with no track, the old script and its sounds go.
void start_track_script(const char* key) {
  if (key) {
    script_load(("@" + std::string(key) + "/frills.js").c_str());
  } else {
    script_unload();
    sound_free_effects();
  }
}

}  // namespace

int create_world(StartupContext*) {
  if (!physics_init()) {
    log("Can't create the physics world\n");
    return 1;
  }
  // Riders driven from outside (demos, the ghost, online riders) are driven
  // from the rider history, which starts empty at every reset.
  RaceHooks hooks;
  hooks.drive_outside = history_drive_remote_riders;
  hooks.reset_done = history_clear;
  hooks.tic_begin = script_tic;
  hooks.track_script = start_track_script;
  // Recording, playback and the practice ghost.
  demo_race_hooks(&hooks);
  race_set_hooks(hooks);
  return -1;
}

// The lineup: gate 0 holds a robot unless a demo was given; the race starts on
// the start track when one is known (never when connecting).
int start_race(StartupContext* ctx) {
  RobotOptions robots;
  robots.learn = ctx->options.learn.value_or(false);
  robots.practice = ctx->options.practice;
  robots_set_options(robots);
  race_free_riders();
  if (ctx->options.erode_strength) set_configured_erosion_strength(*ctx->options.erode_strength);
  demo_set_accurate_skip(ctx->options.accurate_skip);
  std::vector<int> codes(kSlotCount, kCodeDemoRider);
  const bool file = !ctx->options.file.empty();
  if (!file) codes[0] = kCodeRobot;
  if (ctx->options.connect) return -1;
  // The demo named on the command line chooses the track and the riders.
  DemoRace race;
  const bool demo = file && demo_prepare_race(ctx->options.file.c_str(), codes.data(), &race);
  if (file && !demo) std::fprintf(stderr, "Can't play the demo '%.900s'\n", ctx->options.file.c_str());
  if (ctx->options.track.empty() && !demo) return -1;
  const char* key = choice_text(settings().track_choice);
  if (demo) {
    key = race_selected_track().c_str();
  } else {
    race.lineup = lineup_from_codes(codes.data());
    race.laps = 1000;
    race_select_track(key ? key : "");
  }
  race_set_roost_frequency(detail_values().roost_frequency);
  if (!reset_race_and_caches(&race.lineup, demo, false, race.time_limit, race.laps,
                             settings().skill.selected)) {
    log("No race on '%s'\n", key ? key : "");
    // The track asked for on the command line was refused: say so and stop,
    // rather than sit on the title as if all were well.
    if (!ctx->options.track.empty()) {
      std::fprintf(stderr, "Can't load track '%.200s'\n", key ? key : "");
      return 1;
    }
    return -1;
  }
  app().watched_slot = watched_slot();
  if (!demo) {
    const std::string track = key ? key : "";
    set_restart([race, track] {
      race_select_track(track);
      if (!reset_race_and_caches(&race.lineup, false, false, race.time_limit, race.laps,
                                 settings().skill.selected))
        return false;
      app().watched_slot = watched_slot();
      app().paused = 0;
      return true;
    });
  } else {
    set_restart(nullptr);  // the command line's demo: Playback Race plays it again
  }
  return -1;
}

int reset_race_and_caches(const RaceLineup* lineup, bool playback, bool record_demo, int time_limit, int laps,
                          int robot_skill) {
  // Pictures and models asked for from here on belong to the new track's
  // generation; what the riders and the track no longer ask for goes after.
  if (race_reset_loads_track()) {
    texture_generation_advance();
    texture_memory_clear();
    model_generation_advance();
  }
  const int ok = reset_race(lineup, playback, record_demo, time_limit, laps, robot_skill);
  ground_after_reset();
  bike_looks_prepare_all();
  textures_purge(false);
  model_purge(false);
  return ok;
}

bool start_demo_race(const std::string& name, const RaceRequest& r) {
  DemoRace race;
  if (!demo_prepare_race(name.c_str(), r.codes.data(), &race)) return false;
  race_set_roost_frequency(detail_values().roost_frequency);
  if (!reset_race_and_caches(&race.lineup, true, r.record, race.time_limit, race.laps, r.skill)) {
    demo_close_playback();
    show_messagef("Can't load track '%.200s'", race_selected_track().c_str());
    return false;
  }
  AppState& a = app();
  a.watched_slot = watched_slot();
  a.paused = 0;
  set_restart([name, r] { return start_demo_race(name, r); });
  return true;
}

namespace {
std::function<bool()> g_restart;

bool start_menu_race_on(const RaceRequest& r, const std::string& key);
}  // namespace

void set_restart(std::function<bool()> again) {
  g_restart = std::move(again);
}

bool restart_race_again() {
  if (net_connected()) {
    net_request_restart();
    return true;
  }
  if (!race_exists() || !g_restart) {
    show_message("This race cannot be restarted");
    return false;
  }
  // The call may set a new restart of its own: keep this one alive meanwhile.
  const std::function<bool()> again = g_restart;
  return again();
}

bool start_menu_race(const RaceRequest& r) {
  const char* key = choice_text(settings().track_choice);
  return start_menu_race_on(r, key ? key : "");
}

namespace {
bool start_menu_race_on(const RaceRequest& r, const std::string& track) {
  leave_server();
  const char* key = track.c_str();
  race_select_track(key);
  race_set_roost_frequency(detail_values().roost_frequency);
  const RaceLineup lineup = lineup_from_codes(r.codes.data());
  if (!reset_race_and_caches(r.practice ? nullptr : &lineup, false, r.record, r.time_limit, r.laps,
                             r.skill)) {
    show_messagef("Can't load track '%.200s'", key);
    return false;
  }
  AppState& a = app();
  a.watched_slot = watched_slot();
  a.paused = 0;
  if (!r.practice) gates_rotate(settings(), a.rotate_lineup);
  set_restart([r, track] { return start_menu_race_on(r, track); });
  return true;
}
}  // namespace

void free_race(StartupContext*) {
  // An entered series event left by quitting counts as it stands.
  record_series_result();
  // The recording is finished while its riders still stand.
  demo_record_stop();
  demo_module_reset();
  robot_lines_shutdown();  // writes the lines back when learning
  script_unload();
  race_free_riders();
  unload_track();
  physics_shutdown();
}

}  // namespace game

// ---- the loop's stages ----

void game_race_tic() {
  set_watched_slot(app().watched_slot);
  race_tic();
  game::console_after_tic();
}

LoopFacts game_loop_facts() {
  LoopFacts f;
  const int slot = app().watched_slot;
  f.track_loaded = race_exists() && track_loaded();
  f.watched_has_bike = slot_rider(slot) != nullptr;
  f.watched_kind = f.watched_has_bike ? slot_kind(slot) : 1;
  f.watched_local_control = f.watched_kind == kSlotLocal && f.watched_has_bike;
  f.connected = net_connected();
  f.player_race_slot = net_own_gate();
  // A tic runs only once the server's clock is known; the clock follows the
  // tic target, which runs on from the newest server tic at one a poll.
  f.server_sent_tic = net_tic_target() >= 1;
  f.newest_server_tic = net_tic_target();
  f.current_tic = race_clock().tic;
  f.race_start_tic = race_clock().gate_drop_tic;
  f.audio_open = audio_output() != nullptr;
  const RiderTiming* t = slot_timing(slot);
  f.player_finished = f.watched_local_control && t && t->finished;
  return f;
}

void game_rider_controls(int slot, const ControlValues& controls) {
  // "Backing Up Aborts Attempt": the lap starts over at its run-up.
  if (race_practice() && settings().time_trial_abort.selected == 1 && controls.back_up > 0.5f)
    restart_attempt();
  race_player_controls(slot, controls);
}

void game_reset_to_track(int slot) {
  switch (race_reset_to_track(slot)) {
    case ResetRefusal::kNone:
      show_messagef("Reset to track: %d s penalty", kResetPenaltyTics / kRaceTicsPerSecond);
      break;
    case ResetRefusal::kOnlineOff:
      show_message("Reset to track is off in this online race");
      break;
    case ResetRefusal::kHeld:
    case ResetRefusal::kNoRace:
      break;
  }
}

void game_demo_seek(int seconds) {
  demo_seek(seconds);
  app().watched_slot = watched_slot();
}

}  // namespace rv
