/*
 * Routes time and sleep through three atomic function pointers that start as the system's
 * monotonic clock, nanosleep and time(). Readings come from the now hook in milliseconds and are
 * split into (sec, usec) pairs. sleep_for sleeps coarsely through the sleep hook, then yields
 * until a deadline built with clock_add. clock_set_hooks swaps the sources and returns the
 * previous ones so a caller can put them back.
 */
#include "sys/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace rv {
namespace {

int64_t system_now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncates to whole milliseconds: 2 s and 345678901 ns give 2345.
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void system_sleep_ms(int64_t ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec req{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

int64_t system_calendar() {
  return int64_t(time(nullptr));
}

std::atomic<int64_t (*)()> g_now{system_now_ms};
std::atomic<void (*)(int64_t)> g_sleep{system_sleep_ms};
std::atomic<int64_t (*)()> g_calendar{system_calendar};

}  // namespace

ClockTime clock_now() {
  int64_t m = g_now.load()();
  // Splits the millisecond count, so 2345 ms becomes (2, 345000) and usec is a multiple of 1000.
  return {m / 1000, int32_t(m % 1000) * 1000};
}

void clock_now(int64_t* sec, int32_t* usec) {
  ClockTime t = clock_now();
  *sec = t.sec;
  *usec = t.usec;
}

double clock_seconds() {
  return clock_to_seconds(clock_now());
}

ClockTime clock_add(ClockTime start, int64_t sec, int32_t usec) {
  ClockTime d{start.sec + sec, start.usec + usec};
  // A loop rather than one subtraction, since the usec passed in may hold more than a second; (5,
  // 900000) plus (0, 250000) gives (6, 150000).
  while (d.usec >= 1000000) {
    d.usec -= 1000000;
    d.sec += 1;
  }
  return d;
}

ClockTime clock_sub(ClockTime a, ClockTime b) {
  ClockTime d{a.sec - b.sec, a.usec - b.usec};
  // A single borrow is enough while both usec values lie in 0..999999.
  if (d.usec < 0) {
    d.usec += 1000000;
    d.sec -= 1;
  }
  return d;
}

bool clock_before(ClockTime a, ClockTime b) {
  return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

void sleep_for(int64_t sec, int32_t usec) {
  if (sec <= 0 && usec <= 0) return;
  ClockTime start = clock_now();
  int64_t coarse = sec * 1000 + usec / 1000;
  // Gives up one millisecond so the hook's oversleep cannot pass the deadline, and the yield loop
  // below covers the rest; (0, 2500) sleeps 1 ms coarsely, while (0, 1500) keeps its 1 ms.
  if (coarse > 1) coarse -= 1;
  auto sleeper = g_sleep.load();
  if (coarse > 0) sleeper(coarse);
  // The deadline counts from the reading taken before the coarse sleep, so the coarse sleep is
  // part of the requested time.
  ClockTime deadline = clock_add(start, sec, usec);
  for (;;) {
    if (!clock_before(clock_now(), deadline)) return;
    // A zero argument makes the system hook yield instead of sleeping.
    sleeper(0);
  }
}

void sleep_for_seconds(double d) {
  if (!(d > 0)) return;
  // Converting a larger double to an integer would be undefined; nothing sleeps
  // this long anyway.
  if (d > kSleepMaxSeconds) d = kSleepMaxSeconds;
  // Splits off the fraction: 2.75 gives (2, 750000).
  double whole = static_cast<double>(static_cast<int64_t>(d));
  sleep_for(static_cast<int64_t>(whole), static_cast<int32_t>((d - whole) * 1000000.0));
}

int64_t calendar_seconds() {
  return g_calendar.load()();
}

ClockHooks clock_set_hooks(ClockHooks hooks) {
  ClockHooks old{g_now.load(), g_sleep.load(), g_calendar.load()};
  // A null member puts back the system function rather than storing null.
  g_now = hooks.now_ms ? hooks.now_ms : system_now_ms;
  g_sleep = hooks.sleep_ms ? hooks.sleep_ms : system_sleep_ms;
  g_calendar = hooks.calendar ? hooks.calendar : system_calendar;
  return old;
}

}  // namespace rv
