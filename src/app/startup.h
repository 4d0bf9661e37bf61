#pragma once
// The start-up and shutdown orders, each an explicit list of named steps.
//
// A step whose subsystem is not part of this build yet has no function and
// names the subsystem that will fill it; running the list skips it.
#include <string>

#include "app/cmdline.h"

namespace rv {

extern const char* const kVersionLabel;

struct StartupContext {
  int argc = 0;
  const char* const* argv = nullptr;
  Options options;
  bool has_mmx = false;
  bool generic_shapes_ok = false;  // the network client connects only when set
};

struct StartupStep {
  const char* key;  // short identifier used to fill the step from above
  const char* name;
  const char* filled_by;  // the subsystem that owns the step's work
  // -1: go on; otherwise stop and exit with this code. Null: not built yet.
  int (*run)(StartupContext* ctx);
};

struct ShutdownStep {
  const char* key;
  const char* status;  // shown on the loading screen and logged first; may be null
  const char* filled_by;
  void (*run)(StartupContext* ctx);
};

const StartupStep* startup_steps(int* count);
// The game program fills the steps of subsystems that sit above the app layer
// (window, tracks, race, ...). False when no step has that key.
bool startup_fill(const char* key, int (*run)(StartupContext* ctx));
bool shutdown_fill(const char* key, void (*run)(StartupContext* ctx));
const ShutdownStep* shutdown_steps(int* count);

// Runs the start-up order; returns -1 when the main loop may start, otherwise
// the exit code.
int run_startup(StartupContext* ctx);
// Runs the shutdown order; returns the exit code (0).
int run_shutdown(StartupContext* ctx);

// The log file: "lastlog.txt" in the home folder.
std::string log_file_path();

// One digest over the seven generic collision shapes (missing files skipped),
// as 40 lower-case hex digits, and whether it is one of the accepted ones.
std::string generic_shapes_digest();
bool generic_shapes_accepted(const std::string& hex);

}  // namespace rv
