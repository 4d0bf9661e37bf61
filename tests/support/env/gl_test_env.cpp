// Linked into the GL test programs: an offscreen window on Mesa's software
// renderer unless a driver is named.
//
// Mesa's drivers are loaded and unloaded at run time, and what they keep cannot
// be traced back to a module, so the leak checker stays off in these programs
// (every other sanitizer check stays on).
#include <cstdlib>

namespace {

struct GlTestEnvironment {
  GlTestEnvironment() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
} g_gl_test_environment;

}  // namespace

extern "C" int __lsan_is_turned_off() {
  return 1;
}
