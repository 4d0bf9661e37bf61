// Linked into every test program: the environment the tests run in, set before
// main. Sound goes to SDL's dummy driver and nothing ever blocks on a message box.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("RV_TEST", "1", 1);
  }
} g_test_environment;

}  // namespace
