// Start-up work of the track and bike lists: the bike choice, scanning the track
// folders and choosing the start track.
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/startup.h"
#include "race/series.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "track/terrain.h"
#include "track/track.h"

namespace rv::game {

int default_bike(StartupContext*) {
  std::vector<const char*> names;
  for (int i = 0; i < kBikeModelCount; ++i) names.push_back(bike_model_row(i)->name);
  settings_set_bike_names(names.data(), int(names.size()));
  choice_set_text(settings().setup.bike, kDefaultBike);
  return -1;
}

int scan(StartupContext*) {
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
  // The series race on the tracks just found.
  load_series();
  return -1;
}

// The --track name, which must be in the list; else the configured track.
int start_track(StartupContext* ctx) {
  const std::string& wanted = ctx->options.track;
  if (wanted.empty() || choice_set_text(settings().track_choice, wanted.c_str())) return -1;
  // Racing another track than the one asked for would hide the mistake.
  std::string known;
  for (const std::string& k : track_list().track_keys) known += (known.empty() ? "" : ", ") + k;
  std::fprintf(stderr, "No track '%.200s' (the tracks are: %.800s)\n", wanted.c_str(), known.c_str());
  log("No track '%.200s'\n", wanted.c_str());
  return 1;
}

}  // namespace rv::game
