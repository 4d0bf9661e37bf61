#pragma once
// The loading screen's bookkeeping: status lines, progress dots, the activity
// wheel and the record of the slowest status. The program that hosts these
// layers draws and presents them (sys/host.h).
#include <cstdint>

namespace rv {

constexpr int kLoadingStatusChars = 79;
constexpr int kLoadingWheelSegments = 32;

void loading_status(const char* text);
// loading_status, then the text and a newline in the log when not empty.
void loading_status_logged(const char* text);
// As loading_status_logged, and the progress dots start again from none.
void loading_status_logged_restart(const char* text);
// text + "", ".", "..", "..." in turn, one step per call; drawn at most every 0.125 s.
void loading_progress(const char* text);
void loading_done(const char* text);
// Advances the activity counter; redraws the wheel at most every 1/16 s.
void loading_tick();

// The text of the slowest status so far and how long it lasted (seconds).
const char* loading_slowest_text();
double loading_slowest_seconds();
// Race reset forgets the record.
void loading_clear_slowest();

// The wheel's strength t seconds after it was first drawn: 0 for the first
// quarter second, then rising to 1 over the next quarter.
float loading_wheel_alpha(double since_first);
// The text loading_progress shows at dot step (0..3).
void loading_progress_text(char* out, int size, const char* text, int step);

// Test support and start-up.
void loading_reset();
uint32_t loading_tick_counter();
int loading_progress_step();

}  // namespace rv
