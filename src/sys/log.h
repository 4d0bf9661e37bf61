#pragma once
// The log file, its verbosity, the platform options from VEXO_OPTIONS and name
// aliases.
//
// Every record is "[h:mm:ss.hh] " followed by the formatted text (callers supply
// the newline) and is flushed at once so that the log survives a crash. Records
// may come from the main, window and audio threads; each record is written whole
// under a lock.
#include <string>

namespace rv {

// Writes one log record. The first call configures the log: a format starting
// with "VEXO_LOGFILE=" is the configuration request naming the path (VEXO_LOGFILE
// in the environment wins). log(nullptr) closes the log; later records are dropped.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How much the log says: 0 normally, 1 with --debug, 2 with --super-debug.
// The command line sets it; every module asks it before a diagnostic record.
int log_verbosity();
void log_set_verbosity(int level);

// Writes "Error: %s\n" and remembers the text as the platform's last error.
void log_error(const char* text);
const std::string& last_error();

// Platform options, bracketed in VEXO_OPTIONS: "[name:yes]" / "[name:123]".
int vexo_option_flag(const char* name, int def);
int vexo_option_int(const char* name, int def);

// Friendly names for device inputs. alias_add refuses a second alias for a name.
int alias_add(const char* name, const char* value);
const char* alias_lookup(const char* name);

// Test support: forget the log configuration, options, aliases and last error so
// the next call reads the environment again.
void log_reset_for_tests();

}  // namespace rv
