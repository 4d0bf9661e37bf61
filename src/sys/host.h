#pragma once
// What the layers below the program ask of the program that runs them. The
// dependency points up, so it is resolved at link time: the game program defines
// these in game/host.cpp; programs without a window (tests, tools, benchmarks,
// the server) link rv_host_null, which does nothing.
#include <cstdint>

namespace rv {

// Lets the window system run during long work; only yields the processor when
// there is no window.
void host_pump_events();
// The loading screen: the title picture with this status line, presented. The
// events drained meanwhile never reach the main loop, so no control stays held.
void host_draw_loading_status(const char* text);
// The activity wheel: segment i is bright when bit i of counter is set; alpha 0..1.
void host_draw_loading_wheel(uint32_t counter, float alpha);
// The last words before the out-of-memory exit: closes the audio device and the
// GL context and shows the "Error" box where a display exists.
void host_fatal_teardown();
// The end of a named stage of the frame's drawing, for the stutter monitor.
void host_stage_end(const char* name);

}  // namespace rv
