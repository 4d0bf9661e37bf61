#include "platform/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/gl.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/keys.h"
#include "sys/clock.h"
#include "sys/log.h"

namespace rv {
namespace {

struct WindowState {
  bool scaling_off = false;
  bool modes_built = false;
  bool options_logged = false;
  bool video_held = false;  // display_modes() keeps the video subsystem up
  std::vector<DisplayMode> modes;
  DisplayMode desktop;
  int usable_w = 0, usable_h = 0;
  Window* current = nullptr;
};

// What a window manager's title bar and borders take at most, as far as we
// know before a window exists to ask.
constexpr int kFrameAllowanceW = 16, kFrameAllowanceH = 48;
WindowState g_win;

bool depth_ok(int bits) {
  return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

DisplayMode from_sdl(const SDL_DisplayMode& m) {
  return {m.w, m.h, int(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

// Decodes one UTF-8 sequence; returns the code point and advances p, or -1.
int utf8_next(const unsigned char*& p) {
  unsigned c = *p++;
  if (c < 0x80) return int(c);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return -1;
  unsigned cp = c & (0x3Fu >> extra);
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (*p++ & 0x3Fu);
  }
  return int(cp);
}

// The control character a key types, or 0: the menus and text fields need these
// and SDL's text input leaves them out.
int control_char(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_BACKSPACE:
      return 8;
    case SDL_SCANCODE_TAB:
      return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return 13;
    case SDL_SCANCODE_ESCAPE:
      return 27;
    case SDL_SCANCODE_DELETE:
      return 127;
    default:
      return 0;
  }
}

void set_changing(Window* w, bool on) {
  std::lock_guard<std::recursive_mutex> lock(w->frame_lock);
  w->changing = on;
}

void go_fullscreen(Window* w, int width, int height) {
  int cw = 0, ch = 0;
  fullscreen_mode_choose(display_modes(), width, height, g_win.desktop.width, g_win.desktop.height, &cw, &ch);
  w->fullscreen_width = cw;
  w->fullscreen_height = ch;
  if (cw == g_win.desktop.width && ch == g_win.desktop.height) {
    SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_DisplayMode want{0, cw, ch, 0, nullptr};
    SDL_DisplayMode got;
    int display = SDL_GetWindowDisplayIndex(w->sdl);
    if (SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &got))
      SDL_SetWindowDisplayMode(w->sdl, &got);
    if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0)
      log("Can't change display mode to %dx%d: %s\n", cw, ch, SDL_GetError());
  }
  w->fullscreen = true;
}

void go_windowed(Window* w, int width, int height) {
  w->fullscreen = false;
  SDL_SetWindowFullscreen(w->sdl, 0);
  SDL_SetWindowBordered(w->sdl, SDL_TRUE);
  SDL_SetWindowResizable(w->sdl, SDL_TRUE);
  if (width <= 0 || height <= 0) {
    width = g_win.desktop.width;
    height = g_win.desktop.height;
  }
  SDL_SetWindowSize(w->sdl, width, height);
  SDL_ShowWindow(w->sdl);
}

void handle_window_event(Window* w, const SDL_WindowEvent& e) {
  if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    std::lock_guard<std::recursive_mutex> lock(w->frame_lock);
    w->client_width = e.data1;
    w->client_height = e.data2;
    log("WM_SIZE message %dx%d\n", e.data1, e.data2);
  }
}

}  // namespace

// ---------------------------------------------------------------- pure cores

std::vector<DisplayMode> display_modes_build(const DisplayMode& desktop,
                                             const std::vector<DisplayMode>& system) {
  std::vector<DisplayMode> out;
  if (depth_ok(desktop.bits)) {
    out.push_back(desktop);
    log("Registry mode is %dx%dx%d@%dhz\n", desktop.width, desktop.height, desktop.bits, desktop.refresh);
  } else {
    log("Registry mode is %dx%dx%d@%dhz (ignored)\n", desktop.width, desktop.height, desktop.bits,
        desktop.refresh);
  }
  for (const DisplayMode& m : system) {
    if (!depth_ok(m.bits)) {
      log("Found mode %dx%dx%d@%dhz (ignored)\n", m.width, m.height, m.bits, m.refresh);
      continue;
    }
    bool dup = false;
    for (const DisplayMode& e : out)
      dup = dup || (e.width == m.width && e.height == m.height && e.bits == m.bits);
    if (dup) continue;
    out.push_back(m);
    log("Found mode %dx%dx%d@%dhz\n", m.width, m.height, m.bits, m.refresh);
  }
  return out;
}

std::vector<VideoModeChoice> video_mode_choices_from(const std::vector<DisplayMode>& modes) {
  std::vector<VideoModeChoice> out{{"Default Fullscreen", 0, 0}, {"Windowed", 0, 0}};
  if (modes.empty()) return out;
  char text[32];
  for (const DisplayMode& m : modes) {
    if (m.bits != modes[0].bits) continue;
    std::snprintf(text, sizeof text, "%dx%d", m.width, m.height);
    out.push_back({text, m.width, m.height});
  }
  return out;
}

WindowRequest window_request(int choice, const std::vector<VideoModeChoice>& choices,
                             std::optional<int> option_w, std::optional<int> option_h, int saved_w,
                             int saved_h) {
  WindowRequest r;
  if (choice == 1 || option_w || option_h) {
    r.width = option_w.value_or(saved_w > 0 ? saved_w : kWindowDefaultWidth);
    r.height = option_h.value_or(saved_h > 0 ? saved_h : kWindowDefaultHeight);
    return r;
  }
  r.fullscreen = true;
  if (choice >= 0 && size_t(choice) < choices.size()) {
    r.width = choices[size_t(choice)].width;
    r.height = choices[size_t(choice)].height;
  }
  return r;
}

bool windowed_size_fit(int w, int h, int usable_w, int usable_h, int* out_w, int* out_h) {
  *out_w = usable_w > 0 && w > usable_w ? usable_w : w;
  *out_h = usable_h > 0 && h > usable_h ? usable_h : h;
  return *out_w != w || *out_h != h;
}

void fullscreen_mode_choose(const std::vector<DisplayMode>& modes, int w, int h, int desktop_w, int desktop_h,
                            int* out_w, int* out_h) {
  *out_w = desktop_w;
  *out_h = desktop_h;
  if (w == 0 || h == 0) return;
  int64_t best = -1;
  for (const DisplayMode& m : modes) {
    if (m.width < w || m.height < h) continue;
    int64_t cost = int64_t(m.width - w) + int64_t(m.height - h);
    if (best < 0 || cost < best) {
      best = cost;
      *out_w = m.width;
      *out_h = m.height;
    }
  }
}

int window_colour_bits(int depth) {
  return depth == 32 ? 24 : depth;
}

bool window_translate_event(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      ClockTime now = clock_now();
      int scan = key_scan_from_sdl(ev.key.keysym.scancode);
      if (scan) event_push(kKeyScanBase + scan, ev.type == SDL_KEYDOWN, now);
      if (ev.type == SDL_KEYDOWN)
        if (int c = control_char(ev.key.keysym.scancode)) event_push(c, true, now);
      return true;
    }
    case SDL_TEXTINPUT: {
      ClockTime now = clock_now();
      const unsigned char* p = reinterpret_cast<const unsigned char*>(ev.text.text);
      const unsigned char* end = p + sizeof ev.text.text;
      while (p < end && *p) {
        int cp = utf8_next(p);
        // Only characters with a one-byte code have a key code.
        if (cp > 0 && cp < kKeyCharLimit) event_push(cp, true, now);
        if (cp < 0) break;
      }
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int code = ev.button.button == SDL_BUTTON_LEFT     ? kKeyMouseLeft
                 : ev.button.button == SDL_BUTTON_MIDDLE ? kKeyMouseMiddle
                 : ev.button.button == SDL_BUTTON_RIGHT  ? kKeyMouseRight
                                                         : 0;
      if (code) event_push(code, ev.type == SDL_MOUSEBUTTONDOWN, clock_now());
      input_set_cursor(ev.button.x, ev.button.y);
      return true;
    }
    case SDL_MOUSEMOTION:
      input_set_cursor(ev.motion.x, ev.motion.y);
      return true;
    case SDL_QUIT:
      // SDL turns the window's close button (and SIGINT/SIGTERM) into this; the
      // window itself stays until window_close.
      event_push(kKeyClose, true, clock_now());
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- the window

void display_scaling_off() {
  if (g_win.scaling_off) return;
  g_win.scaling_off = true;
  // Without this SDL may hand us a drawable larger than the window on scaled
  // desktops; we want one pixel per window unit.
  if (SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1"))
    log("Display scaling disabled via SDL hint\n");
  else
    log("Failed to disable display scaling\n");
}

const std::vector<DisplayMode>& display_modes() {
  if (g_win.modes_built) return g_win.modes;
  g_win.modes_built = true;
  display_scaling_off();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log("Can't read display modes: %s\n", SDL_GetError());
    g_win.desktop = {640, 480, 32, 0};
    return g_win.modes;
  }
  // The video subsystem stays up from here to the end of the run: SDL picks
  // its video driver each time the subsystem starts, and a second start can
  // pick another one (on an X display this SDL's second start picks its
  // offscreen driver, whose windows nobody sees), so the window must open on
  // the driver these modes came from.
  g_win.video_held = true;
  SDL_DisplayMode dm;
  if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
    g_win.desktop = from_sdl(dm);
  else
    g_win.desktop = {640, 480, 32, 0};
  // Where a window may go: the screen without panels, less the frame the
  // window manager may add (a screen without one gives nothing away twice:
  // its usable area is the whole screen, and a smaller window still fits).
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    g_win.usable_w = std::max(usable.w - kFrameAllowanceW, usable.w / 2);
    g_win.usable_h = std::max(usable.h - kFrameAllowanceH, usable.h / 2);
  }
  std::vector<DisplayMode> system;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i)
    if (SDL_GetDisplayMode(0, i, &dm) == 0) system.push_back(from_sdl(dm));
  g_win.modes = display_modes_build(g_win.desktop, system);
  return g_win.modes;
}

DisplayMode desktop_mode() {
  display_modes();
  return g_win.desktop;
}

void display_usable_size(int* width, int* height) {
  display_modes();
  *width = g_win.usable_w;
  *height = g_win.usable_h;
}

std::vector<VideoModeChoice> video_mode_choices() {
  return video_mode_choices_from(display_modes());
}

Window* window_current() {
  return g_win.current;
}

Window* window_open(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                    int stencil_bits, int accum_bits) {
  if (g_win.current) {
    log_error("A window is already open");
    return nullptr;
  }
  display_scaling_off();
  display_modes();
  Window* w = new Window;
  w->title = title ? title : "";
  w->colour_bits = flags & kWindowDepthMask;
  w->fullscreen = (flags & kWindowFullscreen) != 0;
  if (!g_win.options_logged) {
    g_win.options_logged = true;
    w->threaded = vexo_option_flag("threaded", 0) != 0;
    log("Options:\n");
    log("%10s [%s]\n", "threaded:", w->threaded ? "yes" : "no");
    // The GL context must stay on the thread that draws; the window and its
    // messages stay there too.
    if (w->threaded) log("Window runs on the main thread\n");
  }

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_error("Can't register window class");
    log("%s\n", SDL_GetError());
    delete w;
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  log("Video driver: %s\n", driver ? driver : "none");
  // SDL falls back to its offscreen driver when it finds no display: the game
  // would run on with a window nobody can see. Only a run that asks for it
  // (tests, recordings) gets one.
  w->offscreen = driver && SDL_strcasecmp(driver, "offscreen") == 0;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (w->offscreen && !(asked && SDL_strcasestr(asked, "offscreen"))) {
    log_error("No display to show the window on");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete w;
    return nullptr;
  }

  if (width <= 0 || height <= 0) {
    width = g_win.desktop.width > 0 ? g_win.desktop.width : 640;
    height = g_win.desktop.height > 0 ? g_win.desktop.height : 480;
  }
  w->width = width;
  w->height = height;
  w->client_width = width;
  w->client_height = height;

  // The pixel format is chosen when SDL creates the window.
  log("Choosing pixel format\n");
  int colour = window_colour_bits(w->colour_bits);
  int channel = colour >= 24 || colour == 0 ? 8 : 5;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  // The renderer needs OpenGL 1.x; asking for more (SDL's default is 2.1) fails
  // outright on drivers without shaders instead of giving the context they have.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colour == 16 ? 6 : channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
  int accum = accum_bits / 4;
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);

  log("Creating window\n");
  Uint32 sdl_flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  w->sdl = SDL_CreateWindow(w->title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            sdl_flags);
  if (!w->sdl) {
    log_error("Can't create window!");
    log("%s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete w;
    return nullptr;
  }
  g_win.current = w;
  if (w->fullscreen) go_fullscreen(w, width, height);
  SDL_ShowWindow(w->sdl);
  SDL_RaiseWindow(w->sdl);

  devices_start();
  SDL_StartTextInput();

  log("Creating OpenGL context\n");
  w->gl_context = SDL_GL_CreateContext(w->sdl);
  if (!w->gl_context) {
    log("Couldn't create OpenGL context\n");
    log("%s\n", SDL_GetError());
    window_close(w);
    return nullptr;
  }
  if (SDL_GL_MakeCurrent(w->sdl, w->gl_context) != 0 || !gl_load()) {
    log("Couldn't create OpenGL context\n");
    window_close(w);
    return nullptr;
  }
  int got_depth = 0;
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &got_depth);
  log("OpenGL context has %d depth bits\n", got_depth);
  return w;
}

void window_close(Window* w) {
  if (!w) return;
  if (w->gl_context) {
    log("Deleting OpenGL context\n");
    SDL_GL_MakeCurrent(w->sdl, nullptr);
    SDL_GL_DeleteContext(w->gl_context);
    w->gl_context = nullptr;
    gl_reset();
  }
  if (w->frame_held) {
    w->frame_held = false;
    w->frame_lock.unlock();
  }
  log("Closing input devices\n");
  devices_shutdown();
  SDL_StopTextInput();
  log("Destroying window\n");
  // Destroying a fullscreen window puts the desktop mode back.
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  log("Window shutdown complete\n");
  if (g_win.current == w) g_win.current = nullptr;
  delete w;
}

bool window_can_draw(Window* w) {
  if (!w || !w->gl_context || !w->sdl) return false;
  Uint32 f = SDL_GetWindowFlags(w->sdl);
  if (f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return false;
  std::lock_guard<std::recursive_mutex> lock(w->frame_lock);
  return !w->changing;
}

FrameSize* frame_begin(Window* w) {
  if (!w || !w->gl_context || !w->sdl) return nullptr;
  Uint32 f = SDL_GetWindowFlags(w->sdl);
  if (f & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return nullptr;
  w->frame_lock.lock();
  if (w->changing || w->frame_held) {
    // Changing: skip this pass. Already held: a frame without its present.
    w->frame_lock.unlock();
    return nullptr;
  }
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(w->sdl, &dw, &dh);
  w->frame.x = 0;
  w->frame.width = dw > 0 ? dw : w->client_width;
  w->frame.height = dh > 0 ? dh : w->client_height;
  w->frame_held = true;
  return &w->frame;
}

bool frame_present(Window* w) {
  if (!w) return false;
  bool ok = w->gl_context != nullptr;
  if (ok) SDL_GL_SwapWindow(w->sdl);
  // An offscreen window's swap shows nothing and waits for nothing: without
  // this the driver queues frame after frame of drawing, and memory grows by
  // tens of megabytes a second.
  if (ok && w->offscreen && gl().Finish) gl().Finish();
  if (w->frame_held) {
    w->frame_held = false;
    w->frame_lock.unlock();
  }
  return ok;
}

void window_switch_mode(Window* w, int width, int height, bool fullscreen) {
  if (!w || !w->sdl) return;
  set_changing(w, true);
  if (fullscreen)
    go_fullscreen(w, width, height);
  else
    go_windowed(w, width, height);
  set_changing(w, false);
}

void window_pump_messages() {
  Window* w = g_win.current;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (window_translate_event(ev)) continue;
    if (ev.type == SDL_WINDOWEVENT && w) {
      handle_window_event(w, ev.window);
    } else if (ev.type == SDL_JOYBUTTONDOWN || ev.type == SDL_JOYBUTTONUP || ev.type == SDL_JOYHATMOTION) {
      joystick_sdl_event(ev);
    }
  }
}

void window_reset() {
  if (g_win.current) window_close(g_win.current);
  if (g_win.video_held) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_win = WindowState{};
}

}  // namespace rv
