#pragma once
// The rider's control table, the menu keys and the fixed keys, and the nine
// control values the main loop computes from them every tic.
//
// The configuration stores which key or axis each entry is bound to; the input
// layer resolves names to codes and opens axes. This module keeps what the loop
// needs: the bound code or axis, its range and whether the key is held.
#include <cstdint>

#include "bike/rider_model.h"
#include "files/settings.h"

namespace rv {
struct AxisHandle;
}

namespace rv {

constexpr int kControlEntryCount = 12;

struct ControlEntry {
  const char* label;
  const char* default_key;
  float ControlValues::*value;  // the control value it feeds
  float sign;                   // +1 or -1
  // Binding: a key code (>= 0) or an open axis, never both. The axis is this
  // entry's own: controls_close_axes closes it.
  int32_t key = -1;
  AxisHandle* axis = nullptr;
  float lo = 0, hi = 1;  // the axis range mapped onto 0..1
  bool held = false;
  Binding* binding = nullptr;  // the configuration's record it was bound from
};

// The twelve entries, in menu order.
ControlEntry* control_entries();

// The keys the menus bind: label, default key name and bound code.
enum MenuKey {
  kScreenshotKey = 0,
  kConsoleKey,
  kPrevKey,
  kNextKey,
  kSkipKey,
  kRewindKey,
  kStepKey,
  kPauseKey,
  kResetKey,
  kMenuKeyCount
};
struct MenuKeyEntry {
  const char* label;
  const char* default_key;
  int32_t key = -1;
};
MenuKeyEntry* menu_keys();
bool is_menu_key(int32_t code, MenuKey which);

// The fixed keys, bound by name at start-up.
enum FixedKey {
  kFixedUp = 0,
  kFixedDown,
  kFixedLeft,
  kFixedRight,
  kFixedEnter,
  kFixedKeypadEnter,
  kFixedEsc,
  kFixedPause,
  kFixedCursorLeft,
  kFixedCursorRight,
  kFixedPageUp,
  kFixedPageDown,
  kFixedClose,
  kFixedKeyCount
};
const char* fixed_key_name(FixedKey which);
int32_t fixed_key_code(FixedKey which);
void set_fixed_key_code(FixedKey which, int32_t code);
bool is_fixed_key(int32_t code, FixedKey which);

// Binds every control entry, menu key and fixed key by its default name: a name
// that resolves as a key binds the key, otherwise it is opened as an axis. (The
// configuration's saved names replace the defaults once it is read.)
void controls_bind_defaults();
// Binds every control entry and menu key from the configuration's binding
// records (resolving their names through the input layer), and the fixed keys
// by name. The records stay the one place where bindings live.
void controls_bind(Settings& s);
// Closes every bound axis.
void controls_close_axes();

// A key event: every entry bound to code takes its held state.
void controls_key_event(int32_t code, bool pressed);
// Forgets every held key (the loading screen drains events it never delivers).
void controls_clear_held();

// The nine control values: the sum over the entries of sign * value.
ControlValues controls_compute();

// ---- capturing a new binding ("watching pots")

// Starts capturing for b at app clock now: every controller axis is opened and
// watched. A capture already running ends first.
void controls_capture_start(Binding* b, double now, bool debug);
// The binding being captured, or null.
const Binding* controls_capturing();
// The first key pressed during the capture (not Esc); codes without a name
// (typed characters, which follow their key's own press) are ignored.
void controls_capture_key(int32_t code, double now);
// Esc: the capture ends and the binding stays as it was.
void controls_capture_cancel(bool debug);
// Once per tic: when an axis held still or a key a quarter second old has won,
// the binding becomes it and the controls are bound anew from s. True when the
// capture ended with a new binding.
bool controls_capture_update(Settings& s, double now, bool debug);

// Back to the defaults, nothing bound (start-up and tests).
void controls_reset();

}  // namespace rv
