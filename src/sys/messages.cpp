/*
 * Keeps notices in a fixed ring of 256-byte lines, with g_next at the slot the next notice
 * overwrites. A visible count is raised by show_message and lowered one step at a time by
 * messages_age. Expiry times come from a replaceable clock function that defaults to
 * clock_seconds.
 */
#include "sys/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "sys/clock.h"
#include "sys/log.h"

namespace rv {

int message_lines = 5;

namespace {

char g_ring[kMessageRingLines][kMessageLineBytes];
int g_next = 0;
int g_visible = 0;
double g_expiry = 0;
double (*g_clock)() = clock_seconds;

double now_seconds() {
  return g_clock();
}

}  // namespace

void show_message(const char* text) {
  size_t len = std::strlen(text);
  // The reset sequence is added to the log record only when the text contains an escape byte (27).
  const char* reset = std::memchr(text, 27, len) ? "\033[0m" : "";
  if (len > 0 && text[len - 1] == '\n') {
    log("%s%s", text, reset);
  } else {
    log("%s%s\n", text, reset);
  }
  // Only the stored copy is cut to 255 characters; the log record above keeps the full text.
  std::snprintf(g_ring[g_next], kMessageLineBytes, "%s", text);
  g_next = (g_next + 1) % kMessageRingLines;
  if (g_visible < message_lines) ++g_visible;
  // Each notice restarts the 2 s expiry, so a burst stays shown until 2 s after its last line.
  g_expiry = now_seconds() + 2.0;
}

void show_messagef(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  show_message(buf);
}

void messages_age(double now) {
  // Hides one line per expiry, and the next one waits a further 5 s.
  if (now > g_expiry && g_visible >= 1) {
    --g_visible;
    g_expiry = now + 5.0;
  }
}

void messages_age() {
  messages_age(now_seconds());
}

void messages_set_clock(double (*now)()) {
  g_clock = now ? now : clock_seconds;
}

int message_visible_count() {
  // message_lines is a plain variable that others may set below zero or below g_visible, so the
  // count is clamped when read.
  int limit = message_lines < 0 ? 0 : message_lines;
  return g_visible < limit ? g_visible : limit;
}

const char* message_line(int back) {
  if (back < 0 || back >= kMessageRingLines) return "";
  // The double modulo keeps the index nonnegative: with g_next 0 and back 0 it gives 999, the slot
  // written last before the wrap.
  int i = ((g_next - 1 - back) % kMessageRingLines + kMessageRingLines) % kMessageRingLines;
  return g_ring[i];
}

void messages_clear() {
  std::memset(g_ring, 0, sizeof g_ring);
  g_next = 0;
  g_visible = 0;
}

void messages_reset() {
  messages_clear();
  g_expiry = 0;
  g_clock = clock_seconds;
  message_lines = 5;
}

}  // namespace rv
