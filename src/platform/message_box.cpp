#include "platform/message_box.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace rv {

void message_box(const char* title, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::fprintf(stderr, "%s: %s\n", title, text);
  message_box_window(title, text);
}

void message_box_window(const char* title, const char* text) {
  // Only try a graphical box when a display is there; SDL would otherwise fail
  // (harmlessly) after a noticeable delay. Test runs (RV_TEST) never block on a box.
  if ((std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) && !std::getenv("RV_TEST"))
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

}  // namespace rv
