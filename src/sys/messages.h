#pragma once
// The on-screen message lines: a ring of the last 1000 notices, of which the
// newest `message_lines` are shown and then age away one by one.
namespace rv {

constexpr int kMessageRingLines = 1000;
constexpr int kMessageLineBytes = 256;  // 255 characters and the terminator

// How many of the newest lines are shown (default 5). A plain variable so that
// the settings module can bind it to the "config" setting and the console can
// change it.
extern int message_lines;

// Logs text (resetting colour after an escape so the log's later lines stay
// plain) and stores it, cut to 255 characters, as the newest line. Shown for
// at least 2 s.
void show_message(const char* text);
void show_messagef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ages the lines at app-clock time now (seconds): once past the expiry time the
// oldest visible line disappears and the next one follows 5 s later.
void messages_age(double now);
// Same at the app clock's current time.
void messages_age();
// The app clock read by show_message and messages_age(). The main loop installs
// its clock here; until then the platform clock is used.
void messages_set_clock(double (*now)());

// Lines currently shown (never more than message_lines).
int message_visible_count();
// The line `back` steps before the newest (0 = newest, up to 999); "" when
// never written.
const char* message_line(int back);
// Empties every line (console command) and hides them all.
void messages_clear();
// Test support: clear, default clock, message_lines back to 5.
void messages_reset();

}  // namespace rv
