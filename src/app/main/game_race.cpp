// Start-up, loop and shutdown work of the race: the physics world, the lineup
// and the first race on the start track, the race tic in the loop, and freeing
// the riders, the track and the world on the way out.
#include <string>
#include <vector>

#include "app/mainloop.h"
#include "app/memory.h"
#include "app/settings.h"
#include "app/startup.h"
#include "bike/bike_modules.h"
#include "bike/physics.h"
#include "game.h"
#include "platform/log.h"
#include "race/race.h"
#include "race/robot.h"
#include "track/track.h"

namespace rv::game {
namespace {

int create_world(StartupContext*) {
  if (!physics_init()) {
    log("Can't create the physics world\n");
    return 1;
  }
  bike_install_modules();
  return -1;
}

// The lineup: gate 0 holds a robot unless a demo was given; the race starts on
// the start track when one is known (never when connecting).
int start_race(StartupContext* ctx) {
  RobotOptions robots;
  robots.learn = ctx->options.learn.value_or(false);
  robots.practice = ctx->options.practice;
  robots.verbosity = ctx->options.debug_level;
  robots_set_options(robots);
  race_free_riders();
  std::vector<int> lineup(kSlotCount, kCodeDemoRider);
  const bool demo = !ctx->options.file.empty();
  if (!demo) lineup[0] = kCodeRobot;
  if (ctx->options.connect || (ctx->options.track.empty() && !demo)) return -1;
  const char* key = choice_text(settings().track_choice);
  race_select_track(key ? key : "");
  race_set_roost_frequency(detail_values().roost_frequency);
  if (!reset_race(lineup.data(), demo, false, 0, 1000, settings().skill.selected)) {
    log("No race on '%s'\n", key ? key : "");
    return -1;
  }
  app().watched_slot = watched_slot();
  return -1;
}

void free_race(StartupContext*) {
  robot_lines_shutdown();  // writes the lines back when learning
  race_free_riders();
  unload_track();
  physics_shutdown();
}

void tic() {
  set_watched_slot(app().watched_slot);
  race_tic();
}

void facts(LoopFacts* f) {
  const int slot = app().watched_slot;
  f->track_loaded = race_exists() && track_loaded();
  f->watched_has_bike = slot_rider(slot) != nullptr;
  f->watched_kind = f->watched_has_bike ? slot_kind(slot) : 1;
  f->watched_local_control = f->watched_kind == kSlotLocal && f->watched_has_bike;
  f->current_tic = race_clock().tic;
  f->race_start_tic = race_clock().gate_drop_tic;
}

void controls(int slot, const float* values) {
  race_player_controls(slot, values);
}

// The race's after-reset work that belongs to the platform: working set and priority.
void after_reset(int) {
  tune_process();
}

}  // namespace

void install_race() {
  startup_fill("physics_world", create_world);
  startup_fill("start_race", start_race);
  shutdown_fill("bikes_track_world", free_race);
  RaceHooks rh = race_hooks();
  rh.after_reset = after_reset;
  race_set_hooks(rh);
  LoopHooks hooks = loop_hooks();
  hooks.race_tic = tic;
  hooks.facts = facts;
  hooks.rider_controls = controls;
  loop_set_hooks(hooks);
}

}  // namespace rv::game
