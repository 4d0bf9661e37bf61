#pragma once
// The game program's own pieces, as the start-up and shutdown lists call them:
// each returns -1 to go on or the exit code to stop with (shutdown steps return
// nothing). The lists themselves are in game/startup.cpp.
#include <functional>
#include <string>

#include "common/vec.h"
#include "game/views.h"
#include "render/core/scene_rules.h"

namespace rv {

struct StartupContext;
struct RaceRequest;
struct RaceLineup;

namespace game {

// Window, GL context and the loading screen (game_window.cpp).
int build_video_modes(StartupContext* ctx);
int open_window(StartupContext* ctx);
int wait_until_drawable(StartupContext* ctx);
int set_gl_state(StartupContext* ctx);
int first_present(StartupContext* ctx);
void close_window(StartupContext* ctx);
// The window's drawable size (0 x 0 without a window).
void window_drawable_size(int* width, int* height);
// The Video Mode setting now: "Windowed" at the saved size, any other mode
// fullscreen at its size.
void switch_video_mode();

// The bike list, the track scan and the start track (game_tracks.cpp).
int default_bike(StartupContext* ctx);
int scan(StartupContext* ctx);
int start_track(StartupContext* ctx);

// The ground's drawing (game_ground.cpp): how the track loads prepare the
// ground and setting the renderer up after a race reset.
int configure_ground(StartupContext* ctx);
void ground_after_reset();
int reshade_budget();

// The audio output, or the recording of the mix (game_sound.cpp).
int open_audio(StartupContext* ctx);
void close_audio(StartupContext* ctx);

// The view modes (game_views.cpp): the frame's view, and the one place a
// view's camera is handed to the scene (first_person_slot: the rider whose own
// eyes these are, -1 for none).
void view_draw(int width, int height);
void draw_world(const SceneCamera& cam, int first_person_slot, int width, int height);

// The physics world and the first race (game_race.cpp).
int create_world(StartupContext* ctx);
int start_race(StartupContext* ctx);
// reset_race with the caches around it: a new track starts a new generation of
// pictures and models, and what the new race does not use is purged after.
int reset_race_and_caches(const RaceLineup* lineup, bool playback, bool record_demo, int time_limit, int laps,
                          int robot_skill);
void free_race(StartupContext* ctx);
// A race started from the menus on the Track setting; afterwards the Gate
// choices turn by --rotate-lineup. False (with a message line) when the
// track cannot be loaded.
bool start_menu_race(const RaceRequest& request);
// A demo played from the menus (name: its game-file name) on its own track
// with its riders in the request's code-0 slots. False (with a message line)
// when the demo or its track cannot be played.
bool start_demo_race(const std::string& name, const RaceRequest& request);
// The main menu's Restart Race: online the server is asked for a restart;
// offline the race under the menus starts again as it was started (the same
// track, lineup and length; a demo from its start). A points-series event is
// not restarted (it counts as it stands once left). False, with a message
// line, when nothing was restarted.
bool restart_race_again();
// Whatever started the race under the menus says how to start it again
// (null: it cannot be).
void set_restart(std::function<bool()> again);

// The network client (game_net.cpp): its options and hooks at start-up, the
// goodbye at exit; leaving the server before a local race, demo or practice;
// the Multiplayer page's Connect.
int start_network(StartupContext* ctx);
void stop_network(StartupContext* ctx);
void leave_server();
void menu_connect();

// The menu pages, the demo list and the pointer (game_menus.cpp); the open
// page drawn over the frame.
int init_menus(StartupContext* ctx);
void close_menus();
void draw_menus(int width, int height);

// GL capabilities and programs, the appearance texture lists, deleting the
// textures and programs; the frame's screenshots and video frames
// (game_render.cpp).
int build_texture_lists(StartupContext* ctx);
int detect_gl(StartupContext* ctx);
void delete_textures(StartupContext* ctx);
// The fonts and the interface pictures (the title, the HUD's dials).
int load_fonts_and_pictures(StartupContext* ctx);
void free_fonts(StartupContext* ctx);
// The HUD over the view (game_hud.cpp), unless --hidden-hud; the render
// statistics lines are switched by --draw-render-stats and the console.
void draw_hud(int width, int height);
void hud_set_render_stats(bool on);
// The render statistics lines on, with their maxima back to 0 (the console).
void hud_render_stats_reset();
// The rider's name, number or looks changed.
void rider_info_changed();

// The console page (game_console.cpp): its commands wired at start-up, drawn
// over the frame while open.
int init_console(StartupContext* ctx);
void console_draw(int width, int height);
// After each race tic: the tyre labels the console's "log" asks for.
void console_after_tic();
// The one ViewState of the run (game_views.cpp).
ViewState& views_state();
// Over the track cameras' view: the race ticker and the followed rider's name.
void draw_track_camera_texts(int width, int height, bool ticker, bool follow);
// "Paused" and the warm-up notice over the frame.
void draw_overlay_texts(bool paused_text, bool warmup_text);
// Called by the frame drawing: after the scene and HUD (video frames), and
// when the whole frame is drawn, before it is presented (screenshots).
void render_scene_drawn(int width, int height);
void render_frame_drawn(int width, int height);

}  // namespace game
}  // namespace rv
