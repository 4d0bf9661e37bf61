// The window's part of the game: video modes, the window and its GL context, the
// host's drawing of the loading screen, events, frames.
#include <cstdio>
#include <string>

#include "files/settings.h"
#include "game/controls.h"
#include "game/game.h"
#include "game/mainloop.h"
#include "game/stages.h"
#include "game/startup.h"
#include "platform/audio.h"
#include "platform/gl.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/gl_funcs.h"
#include "render/title_screen.h"
#include "sys/clock.h"
#include "sys/host.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace game {
namespace {

constexpr const float* kClear = kStartupClearColour;
// Windowed size until the saved size of the configuration exists.
constexpr int kDefaultWidth = kWindowDefaultWidth, kDefaultHeight = kWindowDefaultHeight;

Window* g_window = nullptr;

std::vector<VideoModeChoice> g_modes;

// What the loading screen shows: the last status line and the wheel as it was
// last drawn. Every drawing shows the whole screen, since the frame presented
// before it may hold anything.
struct LoadingScreen {
  std::string status;
  bool wheel = false;
  uint32_t counter = 0;
  float alpha = 0;
};
LoadingScreen g_loading;

void draw_loading_screen() {
  if (!g_window) return;
  FrameSize* f = frame_begin(g_window);
  if (!f) return;
  // Before the renderer is up there is no title or text yet: the start-up
  // colour and the wheel.
  if (render_gl_ready())
    title_screen_draw(f->width, f->height, g_loading.status.c_str());
  else
    gl_clear_colour(kClear[0], kClear[1], kClear[2], kClear[3]);
  if (g_loading.wheel) loading_wheel_draw(f->width, f->height, g_loading.counter, g_loading.alpha);
  frame_present(g_window);
}

}  // namespace

int build_video_modes(StartupContext*) {
  g_modes = video_mode_choices();
  std::vector<const char*> texts;
  for (size_t i = 2; i < g_modes.size(); ++i) texts.push_back(g_modes[i].text.c_str());
  settings_set_video_modes(texts);
  return -1;
}

int open_window(StartupContext* ctx) {
  const Options& o = ctx->options;
  Settings& s = settings();
  int flags = o.depth.value_or(32) & kWindowDepthMask;
  const int zdepth = o.zdepth.value_or(24);
  // --width and --height open a window of that size even when fullscreen was
  // saved; the saved mode stays for the next start without them.
  const WindowRequest ask = window_request(s.video_mode.selected, g_modes, o.width, o.height, s.xres, s.yres);
  int w = ask.width, h = ask.height;
  if (ask.fullscreen) flags |= kWindowFullscreen;
  // A saved size the display cannot take would fail every start the same way:
  // such a window opens at a size that fits, and that size is what the
  // configuration keeps.
  const int asked_w = w, asked_h = h;
  const bool windowed = !(flags & kWindowFullscreen);
  int usable_w, usable_h;
  display_usable_size(&usable_w, &usable_h);
  bool changed = windowed && windowed_size_fit(w, h, usable_w, usable_h, &w, &h);
  g_window = window_open("Rutvane", w, h, flags, 0, zdepth, 0, 0);
  if (!g_window) {
    // Failed as asked: once more, windowed at the default size.
    int fw, fh;
    windowed_size_fit(kDefaultWidth, kDefaultHeight, usable_w, usable_h, &fw, &fh);
    if (!(windowed && fw == w && fh == h))
      g_window = window_open("Rutvane", fw, fh, flags & ~kWindowFullscreen, 0, zdepth, 0, 0);
    if (!g_window) {
      message_box("Rutvane", "Can't open the game window: %s\n", last_error().c_str());
      return 1;
    }
    w = fw;
    h = fh;
    changed = true;
  }
  // Our own default size fitted to a small screen is no news.
  const bool asked = o.width || o.height || s.xres > 0 || s.yres > 0 || !windowed;
  if (changed) {
    choice_select(s.video_mode, 1);
    s.xres = w;
    s.yres = h;
  }
  if (changed && asked) {
    // Said, not asked: a box would hold the start until someone clicks it.
    char text[160];
    if (windowed)
      std::snprintf(text, sizeof text, "Can't open a %dx%d window: opened it at %dx%d", asked_w, asked_h, w,
                    h);
    else
      std::snprintf(text, sizeof text, "Can't open the fullscreen display: opened a %dx%d window", w, h);
    std::fprintf(stderr, "Rutvane: %s\n", text);
    show_message(text);
  }
  return -1;
}

int wait_until_drawable(StartupContext*) {
  // A window the desktop never shows ends the start with a message instead of
  // a wait without end; a fullscreen one is tried once more as a window first.
  constexpr double kPatience = 5;
  const double start = clock_seconds();
  bool tried_windowed = false;
  while (!window_can_draw(g_window)) {
    const double waited = clock_seconds() - start;
    if (waited > kPatience && !tried_windowed && g_window->fullscreen) {
      log("The fullscreen window was not shown in %.0f s: trying a window\n", kPatience);
      tried_windowed = true;
      Settings& s = settings();
      choice_select(s.video_mode, 1);
      if (s.xres <= 0 || s.yres <= 0) s.xres = kDefaultWidth, s.yres = kDefaultHeight;
      switch_video_mode();
    } else if (waited > 2 * kPatience) {
      message_box("Rutvane", "The game window was not shown within %.0f seconds\n", 2 * kPatience);
      return 1;
    }
    window_pump_messages();
    sleep_for_seconds(1.0 / 16);
  }
  return -1;
}

int set_gl_state(StartupContext*) {
  gl_clear_colour(kClear[0], kClear[1], kClear[2], kClear[3]);
  return -1;
}

int first_present(StartupContext*) {
  // A frame that cannot be presented ends the start-up with the window's failure.
  return frame_present(g_window) ? -1 : 1;
}

void window_drawable_size(int* width, int* height) {
  *width = g_window ? g_window->client_width : 0;
  *height = g_window ? g_window->client_height : 0;
}

void switch_video_mode() {
  if (!g_window) return;
  const Settings& s = settings();
  const int choice = s.video_mode.selected;
  if (choice == 1) {
    window_switch_mode(g_window, s.xres > 0 ? s.xres : kDefaultWidth, s.yres > 0 ? s.yres : kDefaultHeight,
                       false);
    return;
  }
  const VideoModeChoice* m =
      choice >= 0 && size_t(choice) < g_modes.size() ? &g_modes[size_t(choice)] : nullptr;
  window_switch_mode(g_window, m ? m->width : 0, m ? m->height : 0, true);
}

void close_window(StartupContext*) {
  if (g_window) window_close(g_window);
  g_window = nullptr;
}

}  // namespace game

// ---- the host of the layers below ----

void host_pump_events() {
  window_pump_messages();
}

void host_draw_loading_status(const char* text) {
  // The events drained during loading never reach the loop.
  controls_clear_held();
  game::g_loading.status = text ? text : "";
  game::draw_loading_screen();
}

void host_draw_loading_wheel(uint32_t counter, float alpha) {
  game::g_loading.wheel = true;
  game::g_loading.counter = counter;
  game::g_loading.alpha = alpha;
  game::draw_loading_screen();
}

void host_stage_end(const char* name) {
  stage_end_named(name);
}

void host_fatal_teardown() {
  using game::g_window;
  if (audio_output()) audio_close();
  if (g_window) window_close(g_window);
  g_window = nullptr;
  message_box_window("Error", "Out of virtual memory");
}

// ---- the loop's stages ----

bool game_next_event(InputEvent* e) {
  return event_next(&e->code, &e->pressed, &e->time);
}

bool game_next_event_until(InputEvent* e, ClockTime deadline) {
  return event_next_until(&e->code, &e->pressed, deadline, &e->time);
}

bool game_can_draw() {
  return game::g_window && window_can_draw(game::g_window);
}

// A frame is the view of the current mode (the title picture without a track,
// otherwise the scene from the view's camera), with the HUD and the open menu
// page over it.
void game_draw_frame(bool paused_text, bool warmup_text) {
  using game::g_window;
  FrameSize* f = g_window ? frame_begin(g_window) : nullptr;
  if (!f) return;
  // The clear colour shows only where the track has no sky.
  if (app().view_mode != title_view)
    gl_clear_colour(game::kClear[0], game::kClear[1], game::kClear[2], game::kClear[3]);
  game::view_draw(f->width, f->height);
  game::draw_hud(f->width, f->height);
  game::render_scene_drawn(f->width, f->height);
  game::draw_overlay_texts(paused_text, warmup_text);
  game::draw_menus(f->width, f->height);
  game::render_frame_drawn(f->width, f->height);
}

bool game_present() {
  return game::g_window && frame_present(game::g_window);
}

}  // namespace rv
