#pragma once
// The start-up and shutdown orders, each an explicit list of named steps.
#include <string>

#include "game/cmdline.h"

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
  const char* key;  // short identifier
  const char* name;
  // -1: go on; otherwise stop and exit with this code.
  int (*run)(StartupContext* ctx);
};

struct ShutdownStep {
  const char* key;
  const char* status;  // shown on the loading screen and logged first; may be null
  void (*run)(StartupContext* ctx);
};

const StartupStep* startup_steps(int* count);
const ShutdownStep* shutdown_steps(int* count);

// Runs the start-up order; returns -1 when the main loop may start, otherwise
// the exit code.
int run_startup(StartupContext* ctx);
// Runs the shutdown order; returns the exit code (0).
int run_shutdown(StartupContext* ctx);

// The log file: "lastlog.txt" in the home folder.
std::string log_file_path();

}  // namespace rv
