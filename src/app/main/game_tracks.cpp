// Start-up work of the track and bike lists: the bike choice, scanning the track
// folders and choosing the start track.
#include <cstdio>
#include <string>
#include <vector>

#include "app/loading.h"
#include "app/settings.h"
#include "app/startup.h"
#include "bike/bike_model.h"
#include "game.h"
#include "track/terrain.h"
#include "track/track.h"

namespace rv::game {
namespace {

int default_bike(StartupContext*) {
  std::vector<const char*> names;
  for (int i = 0; i < kBikeModelCount; ++i) names.push_back(bike_model_row(i)->name);
  settings_set_bike_names(names.data(), int(names.size()));
  choice_set_text(settings().setup.bike, kDefaultBike);
  return -1;
}

int g_verbosity = 0;

// Track loading shows its stages on the loading screen and in the log, and logs
// its details at the --debug levels.
void install_loading_stages() {
  TrackHooks hooks = track_hooks();
  hooks.loading_stage = loading_status;
  hooks.log_verbosity = [] { return g_verbosity; };
  track_set_hooks(hooks);
  terrain_hooks().stage = [](const char* name) {
    if (name) loading_status_logged_restart(name);
  };
  terrain_hooks().verbosity = [] { return g_verbosity; };
}

int scan(StartupContext* ctx) {
  g_verbosity = ctx->options.debug_level;
  install_loading_stages();
  if (!scan_tracks()) {
    std::fputs("No tracks found\n", stderr);
    return 1;
  }
  std::vector<const char*> keys;
  for (const std::string& k : track_list().track_keys) keys.push_back(k.c_str());
  // Keeps the configured track selected when it is in the list.
  ChoiceSetting& choice = settings().track_choice;
  std::string configured = settings().track.value;
  choice_set_items(choice, keys);
  if (!configured.empty()) choice_set_text(choice, configured.c_str());
  return -1;
}

// The --track name when it is in the list, else the configured track.
int start_track(StartupContext* ctx) {
  const std::string& wanted = ctx->options.track;
  if (!wanted.empty()) choice_set_text(settings().track_choice, wanted.c_str());
  return -1;
}

}  // namespace

void install_tracks() {
  startup_fill("default_bike", default_bike);
  startup_fill("track_scan", scan);
  startup_fill("start_track", start_track);
}

}  // namespace rv::game
