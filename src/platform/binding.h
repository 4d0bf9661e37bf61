#pragma once
// Binding texts and the capture of a new binding ("watching pots").
//
// The settings module stores each binding as text in the config file and calls
// these to read, write and resolve it; this side knows only the text, the key
// names and the devices' axes.
//
// Text forms: "(k)name" and a bare "name" bind a key or button; "(lo,hi)axis"
// binds an axis whose raw value v (raw / 32768) maps to clamp((v - lo) / (hi -
// lo), 0, 1).
#include <string>
#include <vector>

#include "platform/input.h"

namespace rv {

struct BindingSpec {
  enum Kind { kNone, kKey, kAxis };
  Kind kind = kNone;
  std::string name;  // key name or axis name
  float lo = 0.0f;
  float hi = 1.0f;
};

// Reads a binding text (leading white space skipped). An axis range with lo == hi
// or a non-finite end is refused with a log line: the result is kNone and the
// return is false. An empty name is kNone too (and not an error).
bool binding_text_parse(const char* text, BindingSpec* out);
// The config file's form: "(k)name", "(%f,%f)name", or "" for kNone.
std::string binding_text_format(const BindingSpec& b);
// An axis reading mapped through the binding's range; 0 for a degenerate range.
float binding_axis_value(int raw, float lo, float hi);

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
