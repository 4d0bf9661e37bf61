#pragma once
// A window with a current GL context for the renderer's GL tests, its frame
// begun so that drawing and reading back work at once.
#include "platform/window.h"

namespace rv::test {

// Opens a width x height window (16-bit depth), pumps its messages until a
// frame begins and loads the renderer's entry points; null on failure.
Window* gl_window_open(int width, int height);
// Forgets the renderer's GL state and closes the window.
void gl_window_close(Window* w);

}  // namespace rv::test
