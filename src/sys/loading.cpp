/*
 * Keeps the loading screen's state in one file-local State: the current status line and when it
 * began, the slowest status so far, the dot step, and the wheel counter and timing. Each status
 * change charges the outgoing line's duration to the slowest record before replacing it, then lets
 * the host pump events and draw. loading_progress and loading_tick limit how often they draw,
 * while the step and the counter advance on every call.
 */
#include "sys/loading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sys/clock.h"
#include "sys/host.h"
#include "sys/log.h"

namespace rv {
namespace {

struct State {
  char status[kLoadingStatusChars + 1] = "";
  double status_start = -1;  // < 0: no status shown yet
  char slowest[kLoadingStatusChars + 1] = "";
  double slowest_seconds = 0;
  int step = 0;
  double last_progress = -1;
  uint32_t counter = 0;
  double last_wheel = -1;
  double first_wheel = -1;
};
State g;

const char* const kDots[4] = {"", ".", "..", "..."};

}  // namespace

void loading_reset() {
  g = State();
}

void loading_status(const char* text) {
  if (!text) text = "";
  double now = clock_seconds();
  // The first status has no predecessor to time; later ones compare the outgoing line's duration
  // with the record.
  if (g.status_start >= 0) {
    double lasted = now - g.status_start;
    if (lasted > g.slowest_seconds) {
      g.slowest_seconds = lasted;
      // Both buffers have the same size, so the whole copy carries the terminator along.
      std::memcpy(g.slowest, g.status, sizeof g.slowest);
    }
  }
  g.status_start = now;
  // Cuts text to kLoadingStatusChars characters.
  std::snprintf(g.status, sizeof g.status, "%s", text);
  host_pump_events();
  host_draw_loading_status(g.status);
}

void loading_status_logged(const char* text) {
  loading_status(text);
  if (text && *text) log("%s\n", text);
}

void loading_status_logged_restart(const char* text) {
  loading_status_logged(text);
  g.step = 0;
}

void loading_progress_text(char* out, int size, const char* text, int step) {
  // %.64s bounds the text so the dots still fit in an 80-byte line, and step & 3 keeps the kDots
  // index in 0..3 for any step.
  std::snprintf(out, size_t(std::max(size, 1)), "%.64s%s", text ? text : "", kDots[step & 3]);
}

void loading_progress(const char* text) {
  char line[80];
  loading_progress_text(line, sizeof line, text, g.step);
  // The step advances even when the draw below is skipped, so the dots count calls rather than
  // redraws.
  g.step = (g.step + 1) & 3;
  double now = clock_seconds();
  // Calls within 0.125 s of the last drawn line only advance the step.
  if (g.last_progress >= 0 && now - g.last_progress < 0.125) return;
  g.last_progress = now;
  loading_status(line);
}

void loading_done(const char* text) {
  char line[80];
  std::snprintf(line, sizeof line, "%.64s...done", text ? text : "");
  loading_status(line);
}

float loading_wheel_alpha(double since_first) {
  // At 0.375 s after the first draw this gives (0.375 - 0.25) / 0.25 = 0.5.
  return float(std::clamp((since_first - 0.25) / 0.25, 0.0, 1.0));
}

void loading_tick() {
  // The counter and the event pump run on every call; only the wheel drawing is limited to every
  // 1/16 s.
  g.counter++;
  host_pump_events();
  double now = clock_seconds();
  if (g.last_wheel >= 0 && now - g.last_wheel < 1.0 / 16) return;
  g.last_wheel = now;
  // The fade-in is measured from the first wheel actually drawn.
  if (g.first_wheel < 0) g.first_wheel = now;
  host_draw_loading_wheel(g.counter, loading_wheel_alpha(now - g.first_wheel));
}

const char* loading_slowest_text() {
  return g.slowest;
}
double loading_slowest_seconds() {
  return g.slowest_seconds;
}
void loading_clear_slowest() {
  g.slowest[0] = 0;
  g.slowest_seconds = 0;
}
uint32_t loading_tick_counter() {
  return g.counter;
}
int loading_progress_step() {
  return g.step;
}

}  // namespace rv
