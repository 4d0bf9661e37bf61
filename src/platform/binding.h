#pragma once
// The capture of a new binding from the devices ("watching pots"): the first
// axis moved far and then held still, or else the first key pressed.
#include <string>
#include <vector>

#include "files/binding_text.h"
#include "platform/input.h"

namespace rv {

// ---- capture

struct PotWatch {
  struct Pot {
    std::string name;
    AxisHandle* axis = nullptr;  // nullptr: failed to open
    float start = 0.0f;
    float extreme = 0.0f;
  };
  bool active = false;
  double quiet_mark = 0.0;  // app clock of the last new extreme
  std::vector<Pot> pots;
  bool key_seen = false;
  std::string key_name;
  int key_code = 0;
  double key_time = 0.0;  // app clock when the key was pressed
};

struct PotWatchResult {
  BindingSpec binding;         // the new binding (kKey or kAxis)
  int key_code = 0;            // for a key
  AxisHandle* axis = nullptr;  // for an axis: left open for the binding to keep
};

// Opens every controller axis (axis_names()) and takes its start value. With
// debug, logs "Watching pots" and each axis with "Ok" or "Failed".
void pot_watch_start(PotWatch& w, double app_clock, bool debug);
// The first key pressed during capture (not "esc"); later keys are ignored.
// The time is the app clock when the main loop took the event.
void pot_watch_key(PotWatch& w, const char* name, int code, double app_clock);
// Once per tic: tracks each axis's extreme; an axis moved more than half its
// range and then still for a quarter second wins, else a key a quarter second
// old wins. True when capture ended, with the new binding in *out; every other
// axis is closed.
bool pot_watch_update(PotWatch& w, double app_clock, bool debug, PotWatchResult* out);
// "esc": closes every axis and ends capture without a result.
void pot_watch_cancel(PotWatch& w, bool debug);

}  // namespace rv
