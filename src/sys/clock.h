#pragma once
// The one real-time clock and sleep of the platform layer.
//
// Time is a (seconds, microseconds) pair read from a 64-bit monotonic clock, so
// it never wraps. Tests replace the clock and the sleep with their own functions.
#include <cstdint>

namespace rv {

struct ClockTime {
  int64_t sec = 0;
  int32_t usec = 0;  // 0..999999
};

// Now, at millisecond resolution: usec is a multiple of 1000.
ClockTime clock_now();
void clock_now(int64_t* sec, int32_t* usec);
// Now in seconds as a double (sec + usec * 0.000001).
double clock_seconds();

// Returns no earlier than (sec, usec) after the call: sleeps coarsely for one
// millisecond less than asked, then yields until the deadline.
void sleep_for(int64_t sec, int32_t usec);
// The main loop's conversion of a double duration into sleep_for's pair; at
// most kSleepMaxSeconds.
constexpr double kSleepMaxSeconds = 1.0e6;
void sleep_for_seconds(double d);

// Deadline arithmetic used by sleep_for: start + (sec, usec) with the carry.
ClockTime clock_add(ClockTime start, int64_t sec, int32_t usec);
// a - b with the borrow, and comparisons.
ClockTime clock_sub(ClockTime a, ClockTime b);
bool clock_before(ClockTime a, ClockTime b);
inline double clock_to_seconds(ClockTime t) {
  return double(t.sec) + double(t.usec) * 0.000001;
}

// Calendar time, seconds since 1970 (dates in files the program writes).
int64_t calendar_seconds();

// The clock's sources, which tests replace to drive time: now_ms returns
// milliseconds since the clock's origin; sleep_ms sleeps (or pretends to) for
// that many milliseconds (0 = yield); calendar gives the calendar time.
struct ClockHooks {
  int64_t (*now_ms)() = nullptr;
  void (*sleep_ms)(int64_t ms) = nullptr;
  int64_t (*calendar)() = nullptr;
};
// Installs sources; a null member takes the system's own. Returns the old ones.
ClockHooks clock_set_hooks(ClockHooks hooks);

}  // namespace rv
