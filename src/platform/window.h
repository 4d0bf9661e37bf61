#pragma once
// The one game window with its OpenGL compatibility context, the display modes
// the video menu offers, and drawing one frame at a time under the frame lock so
// that mode changes never land in the middle of a frame.
//
// The window lives on the main thread; its messages are turned into input events
// by window_pump_messages.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace rv {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits = 0;     // bits per pixel
  int refresh = 0;  // Hz, for the log only
};

struct VideoModeChoice {
  std::string text;  // "Default Fullscreen", "Windowed" or "%dx%d"
  int width = 0;     // 0 x 0 for the first two
  int height = 0;
};

struct FrameSize {
  int x = 0;
  int width = 0;
  int height = 0;
};

constexpr int kWindowDepthMask = 0xFF;  // low 8 bits of the flags: colour depth
constexpr int kWindowFullscreen = 0x200;

struct Window {
  std::string title;
  int width = 0, height = 0;  // requested client size
  int colour_bits = 0;
  bool fullscreen = false;
  bool threaded = false;  // asked for; the window still runs on the main thread
  bool closing = false;
  SDL_Window* sdl = nullptr;
  void* gl_context = nullptr;  // SDL_GLContext
  int fullscreen_width = 0, fullscreen_height = 0;
  int client_width = 0, client_height = 0;
  bool changing = false;
  bool offscreen = false;  // on SDL's offscreen driver: frames are drawn, never shown
  std::recursive_mutex frame_lock;
  bool frame_held = false;
  FrameSize frame;
};

// ---- pure cores

// The display mode list from the desktop mode and the system's modes, with the
// log lines: the desktop first when its depth is 8, 15, 16, 24 or 32; other
// depths skipped; duplicates of (width, height, bits) skipped silently.
std::vector<DisplayMode> display_modes_build(const DisplayMode& desktop,
                                             const std::vector<DisplayMode>& system);
// "Default Fullscreen", "Windowed", then "%dx%d" for each mode with the first
// mode's depth.
std::vector<VideoModeChoice> video_mode_choices_from(const std::vector<DisplayMode>& modes);
// The fullscreen size for a requested w x h: the mode with width >= w and height
// >= h closest in (width - w) + (height - h), the first on ties; the desktop size
// when none fits or a component is 0.
void fullscreen_mode_choose(const std::vector<DisplayMode>& modes, int w, int h, int desktop_w, int desktop_h,
                            int* out_w, int* out_h);
// A windowed size the screen can take: each side at most the screen's usable
// side (display_usable_size), so that the whole window, title bar included,
// can be placed on it. A size given as 0 or less stays (it means the desktop
// size), and so does every size when the usable size is unknown (0). True
// when the size had to change.
constexpr int kWindowDefaultWidth = 1024, kWindowDefaultHeight = 768;
bool windowed_size_fit(int w, int h, int usable_w, int usable_h, int* out_w, int* out_h);
// The window a start opens, from the Video Mode choice (1 "Windowed", 0 the
// desktop's fullscreen, 2.. a mode of choices), the size given on the command
// line and the saved windowed size (0: none saved). A size on the command line
// asks for a window of that size whatever mode was saved (a side not given
// comes from the saved or the default size); without one the saved mode holds.
struct WindowRequest {
  int width = 0, height = 0;  // 0 x 0: the desktop's size
  bool fullscreen = false;
};
WindowRequest window_request(int choice, const std::vector<VideoModeChoice>& choices,
                             std::optional<int> option_w, std::optional<int> option_h, int saved_w,
                             int saved_h);
// Colour bits requested from GL for a colour depth: 24 for 32.
int window_colour_bits(int depth);

// Turns one SDL input event into queued events stamped with now: scan-code keys,
// control characters (8, 9, 13, 27, 127) for their keys, typed characters 1..255,
// mouse buttons, the pointer position and the close request. False when the
// event is not an input event.
bool window_translate_event(const SDL_Event& ev);

// ---- the window

// Asks the desktop not to scale the window (once per run).
void display_scaling_off();
// Built once per run.
const std::vector<DisplayMode>& display_modes();
// The desktop's mode as display_modes() found it (640 x 480 when unknown).
DisplayMode desktop_mode();
// The part of the screen a window may use (without panels and docks, and
// without the room of a window's title bar), as display_modes() found it;
// 0 x 0 when unknown.
void display_usable_size(int* width, int* height);
// Built from display_modes().
std::vector<VideoModeChoice> video_mode_choices();

// Opens the window and its GL context; nullptr on failure (logged, the reason
// in last_error()). Flags: the low 8 bits are the colour depth,
// kWindowFullscreen asks for fullscreen. A 0 x 0 size means the desktop size.
// SDL's offscreen driver is refused unless SDL_VIDEODRIVER asks for it: SDL
// takes it when it finds no display, and nobody would see the window.
Window* window_open(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                    int stencil_bits, int accum_bits);
void window_close(Window* w);
// The open window, or nullptr.
Window* window_current();

// True when a frame could be drawn now (context, shown, not minimised, not
// changing); takes no lock.
bool window_can_draw(Window* w);
// nullptr when no frame is drawn this pass; otherwise the frame lock is held
// until frame_present and the record holds the client size.
FrameSize* frame_begin(Window* w);
// Swaps and releases the frame lock; false without a GL context.
bool frame_present(Window* w);
// Switches between fullscreen and windowed at the given size.
void window_switch_mode(Window* w, int width, int height, bool fullscreen);

// The message pump: runs SDL's queue through window_translate_event and handles
// window changes (harmless with no window open).
void window_pump_messages();

// Closes the window, stops the video subsystem and forgets the display mode
// list (tests).
void window_reset();

}  // namespace rv
