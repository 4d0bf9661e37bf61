#pragma once
// The game program's own pieces, as the start-up and shutdown lists call them:
// each returns -1 to go on or the exit code to stop with (shutdown steps return
// nothing). The lists themselves are in game/startup.cpp.
namespace rv {

struct StartupContext;

namespace game {

// Window, GL context and the loading screen (game_window.cpp).
int build_video_modes(StartupContext* ctx);
int open_window(StartupContext* ctx);
int wait_until_drawable(StartupContext* ctx);
int set_gl_state(StartupContext* ctx);
int first_present(StartupContext* ctx);
void close_window(StartupContext* ctx);

// The bike list, the track scan and the start track (game_tracks.cpp).
int default_bike(StartupContext* ctx);
int scan(StartupContext* ctx);
int start_track(StartupContext* ctx);

// The physics world and the first race (game_race.cpp).
int create_world(StartupContext* ctx);
int start_race(StartupContext* ctx);
void free_race(StartupContext* ctx);

}  // namespace game
}  // namespace rv
