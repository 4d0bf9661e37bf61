#pragma once
// The game program's own pieces, as the start-up and shutdown lists call them:
// each returns -1 to go on or the exit code to stop with (shutdown steps return
// nothing). The lists themselves are in game/startup.cpp.
namespace rv {

struct StartupContext;
struct RaceRequest;

namespace game {

// Window, GL context and the loading screen (game_window.cpp).
int build_video_modes(StartupContext* ctx);
int open_window(StartupContext* ctx);
int wait_until_drawable(StartupContext* ctx);
int set_gl_state(StartupContext* ctx);
int first_present(StartupContext* ctx);
void close_window(StartupContext* ctx);
// The Video Mode setting now: "Windowed" at the saved size, any other mode
// fullscreen at its size.
void switch_video_mode();

// The bike list, the track scan and the start track (game_tracks.cpp).
int default_bike(StartupContext* ctx);
int scan(StartupContext* ctx);
int start_track(StartupContext* ctx);

// The audio output, or the recording of the mix (game_sound.cpp).
int open_audio(StartupContext* ctx);
void close_audio(StartupContext* ctx);

// The physics world and the first race (game_race.cpp).
int create_world(StartupContext* ctx);
int start_race(StartupContext* ctx);
void free_race(StartupContext* ctx);
// A race started from the menus on the Track setting; afterwards the Gate
// choices turn by --rotate-lineup. False (with a message line) when the
// track cannot be loaded.
bool start_menu_race(const RaceRequest& request);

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
// "Paused" and the warm-up notice over the frame.
void draw_overlay_texts(bool paused_text, bool warmup_text);
// Called by the frame drawing: after the scene and HUD (video frames), and
// when the whole frame is drawn, before it is presented (screenshots).
void render_scene_drawn(int width, int height);
void render_frame_drawn(int width, int height);

}  // namespace game
}  // namespace rv
