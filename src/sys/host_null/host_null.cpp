// The host of programs without a window: nothing to draw, nothing to close.
#include <sched.h>

#include "sys/host.h"

namespace rv {

void host_pump_events() {
  sched_yield();
}
void host_draw_loading_status(const char*) {}
void host_draw_loading_wheel(uint32_t, float) {}
void host_fatal_teardown() {}
void host_stage_end(const char*) {}

}  // namespace rv
