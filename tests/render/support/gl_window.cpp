#include "gl_window.h"

#include <stdlib.h>

#include "platform/input.h"
#include "render/gl_caps.h"
#include "render/textures.h"
#include "sys/log.h"

namespace rv::test {

Window* gl_window_open(int width, int height) {
  unsetenv("VEXO_OPTIONS");
  window_reset();
  input_reset();
  Window* w = window_open("Rutvane", width, height, 32, 0, 16, 0, 0);
  if (!w) return nullptr;
  FrameSize* f = nullptr;
  for (int i = 0; i < 100 && !f; ++i) {
    window_pump_messages();
    f = frame_begin(w);
  }
  if (!f || !gl_caps_detect()) {
    window_close(w);
    return nullptr;
  }
  return w;
}

void gl_window_close(Window* w) {
  textures_reset();
  gl_caps_reset();
  if (w) window_close(w);
  window_reset();
  input_reset();
}

}  // namespace rv::test
