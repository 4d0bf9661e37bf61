// Start-up work of the track list: scanning the track folders and choosing the
// start track.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "game.h"
#include "track/track.h"

namespace rv::game {
namespace {

int scan(StartupContext*) {
  if (scan_tracks()) return -1;
  std::fputs("No tracks found\n", stderr);
  return 1;
}

}  // namespace

void install_tracks() { startup_fill("track_scan", scan); }

}  // namespace rv::game
