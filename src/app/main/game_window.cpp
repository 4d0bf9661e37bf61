// Start-up, loop and shutdown work of the window: video modes, the window and its
// GL context, draining events, the loading screen's wheel, frames.
#include <cstdio>

#include "app/controls.h"
#include "app/loading.h"
#include "app/mainloop.h"
#include "app/settings.h"
#include "app/startup.h"
#include "game.h"
#include "platform/clock.h"
#include "platform/gl.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace rv::game {
namespace {

// The start-up clear colour.
constexpr float kClear[4] = {0.196078f, 0.6f, 0.8f, 0.0f};
// Windowed size until the saved size of the configuration exists.
constexpr int kDefaultWidth = 1024, kDefaultHeight = 768;

Window* g_window = nullptr;

void drain_events() {
  pump_messages();
}

void draw_wheel(uint32_t counter, float alpha) {
  if (!g_window) return;
  FrameSize* f = frame_begin(g_window);
  if (!f) return;
  gl_clear_colour(kClear[0], kClear[1], kClear[2], kClear[3]);
  loading_wheel_draw(f->width, f->height, counter, alpha);
  frame_present(g_window);
}

std::vector<VideoModeChoice> g_modes;

int build_video_modes(StartupContext*) {
  g_modes = video_mode_choices();
  std::vector<const char*> texts;
  for (size_t i = 2; i < g_modes.size(); ++i) texts.push_back(g_modes[i].text.c_str());
  settings_set_video_modes(texts);
  return -1;
}

int open_window(StartupContext* ctx) {
  const Options& o = ctx->options;
  const Settings& s = settings();
  int choice = s.video_mode.selected;
  int flags = o.depth.value_or(32) & kWindowDepthMask;
  int w, h;
  if (choice == 1) {  // "Windowed": the saved size unless the command line gives one
    w = o.width.value_or(s.xres > 0 ? s.xres : kDefaultWidth);
    h = o.height.value_or(s.yres > 0 ? s.yres : kDefaultHeight);
  } else {  // fullscreen at the chosen mode; 0 x 0 (the first choice) is the desktop size
    const VideoModeChoice* m =
        choice >= 0 && size_t(choice) < g_modes.size() ? &g_modes[size_t(choice)] : nullptr;
    w = m ? m->width : 0;
    h = m ? m->height : 0;
    flags |= kWindowFullscreen;
  }
  g_window = window_open("Rutvane", w, h, flags, 0, o.zdepth.value_or(24), 0, 0);
  if (!g_window) return 1;
  LoadingHooks hooks;
  hooks.drain_events = drain_events;
  hooks.draw_wheel = draw_wheel;
  loading_set_hooks(hooks);
  return -1;
}

int wait_until_drawable(StartupContext*) {
  while (!window_can_draw(g_window)) {
    pump_messages();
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

void close_window(StartupContext*) {
  loading_set_hooks(LoadingHooks{});
  if (g_window) window_close(g_window);
  g_window = nullptr;
}

// Events for the main loop, from the input layer's time-ordered queue.
bool next_event(InputEvent* e) {
  return event_next(&e->code, &e->pressed, &e->time);
}

bool next_event_until(InputEvent* e, ClockTime deadline) {
  return event_next_until(&e->code, &e->pressed, deadline, &e->time);
}

bool can_draw() {
  return g_window && window_can_draw(g_window);
}

// Until the scene, HUD and menus exist, a frame is the start-up clear colour.
void draw_frame(bool, bool) {
  FrameSize* f = g_window ? frame_begin(g_window) : nullptr;
  if (!f) return;
  gl_clear_colour(kClear[0], kClear[1], kClear[2], kClear[3]);
  render_scene_drawn(f->width, f->height);
  render_frame_drawn(f->width, f->height);
}

bool present() {
  return g_window && frame_present(g_window);
}

bool bind_key_name(int32_t* code, const char* name) {
  return key_bind(code, name);
}
void* open_axis(const char* name) {
  return axis_open(name);
}
int read_axis(void* axis) {
  return axis_read(static_cast<AxisHandle*>(axis));
}
void close_axis(void* axis) {
  axis_close(static_cast<AxisHandle*>(axis));
}

}  // namespace

void install_window() {
  controls_set_input_hooks({bind_key_name, open_axis, read_axis, close_axis});
  startup_fill("video_modes", build_video_modes);
  startup_fill("window", open_window);
  startup_fill("wait_drawable", wait_until_drawable);
  startup_fill("gl_state", set_gl_state);
  startup_fill("first_present", first_present);
  shutdown_fill("window", close_window);
  loop_set_event_source({next_event, next_event_until});
  LoopHooks hooks = loop_hooks();
  hooks.can_draw = can_draw;
  hooks.draw_frame = draw_frame;
  hooks.present = present;
  loop_set_hooks(hooks);
}

}  // namespace rv::game
