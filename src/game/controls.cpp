#include "game/controls.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "files/binding_text.h"
#include "platform/binding.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "sys/memory.h"
#include "sys/messages.h"

namespace rv {
namespace {

const ControlEntry kDefaultEntries[kControlEntryCount] = {
    {"Left", "left", &ControlValues::steer, +1},
    {"Right", "right", &ControlValues::steer, -1},
    {"Throttle", "x", &ControlValues::throttle, +1},
    {"Front Brake", "c", &ControlValues::front_brake, +1},
    {"Rear Brake", "v", &ControlValues::rear_brake, +1},
    {"Upshift", "up", &ControlValues::shift, +1},
    {"Downshift", "down", &ControlValues::shift, -1},
    {"Clutch", "z", &ControlValues::clutch, +1},
    {"Sit/Dab", "right ctrl", &ControlValues::dab, +1},
    {"Back up", "b", &ControlValues::back_up, +1},
    {"Lean Forward", "n", &ControlValues::lean, -1},
    {"Lean Backward", "m", &ControlValues::lean, +1},
};

const MenuKeyEntry kDefaultMenuKeys[kMenuKeyCount] = {
    {"Screenshot", "s"}, {"Chat", "t"}, {"Previous Bike", "["}, {"Next Bike", "]"},      {"Skip", "/"},
    {"Rewind", "\\"},    {"Step", "."}, {"Pause", "pause"},     {"Reset to track", "r"},
};

const char* const kFixedNames[kFixedKeyCount] = {
    "up",    "down",        "left",         "right",   "enter",     "keypad enter", "esc",
    "pause", "cursor-left", "cursor-right", "page up", "page down", "close",
};

struct State {
  ControlEntry entries[kControlEntryCount];
  MenuKeyEntry menu[kMenuKeyCount];
  int32_t fixed[kFixedKeyCount];
};
State g;

PotWatch g_capture;
Binding* g_capture_binding = nullptr;

bool bind_key(int32_t* code, const char* name) {
  *code = -1;
  int c = -1;
  if (!name || !key_bind(&c, name)) return false;
  *code = c;
  return true;
}

// The codes the fixed names resolve to on a standard keyboard, so that the loop
// answers close, esc and the mouse even before the input layer binds by name.
const int32_t kFixedDefaultCodes[kFixedKeyCount] = {
    0x1148, 0x1150, 0x114B, 0x114D, 0x101C, 0x111C, 0x1001, 0x1045, 0x2000, 0x2002, 0x1149, 0x1151, 0xDEAD,
};

void set_defaults() {
  std::copy(std::begin(kDefaultEntries), std::end(kDefaultEntries), g.entries);
  std::copy(std::begin(kDefaultMenuKeys), std::end(kDefaultMenuKeys), g.menu);
  std::copy(std::begin(kFixedDefaultCodes), std::end(kFixedDefaultCodes), g.fixed);
}

struct Init {
  Init() { set_defaults(); }
} g_init;

}  // namespace

void controls_reset() {
  controls_capture_cancel(false);
  controls_close_axes();
  set_defaults();
}

ControlEntry* control_entries() {
  return g.entries;
}
MenuKeyEntry* menu_keys() {
  return g.menu;
}
bool is_menu_key(int32_t code, MenuKey which) {
  return code >= 0 && g.menu[which].key == code;
}

const char* fixed_key_name(FixedKey which) {
  return kFixedNames[which];
}
int32_t fixed_key_code(FixedKey which) {
  return g.fixed[which];
}
void set_fixed_key_code(FixedKey which, int32_t code) {
  g.fixed[which] = code;
}
bool is_fixed_key(int32_t code, FixedKey which) {
  return code >= 0 && g.fixed[which] == code;
}

void controls_bind_defaults() {
  for (ControlEntry& e : g.entries) {
    if (bind_key(&e.key, e.default_key)) continue;
    e.axis = axis_open(e.default_key);
  }
  for (MenuKeyEntry& m : g.menu) bind_key(&m.key, m.default_key);
  for (int i = 0; i < kFixedKeyCount; i++) {
    int32_t code;
    if (bind_key(&code, kFixedNames[i])) g.fixed[i] = code;
  }
}

namespace {

Binding* binding_for(Settings& s, const char* label) {
  for (const BindingRef& r : kBindingKeys)
    if (std::strcmp((s.*r.member).label, label) == 0) return &(s.*r.member);
  return nullptr;
}

void bind_fixed_keys() {
  for (int i = 0; i < kFixedKeyCount; i++) {
    int32_t code;
    if (bind_key(&code, kFixedNames[i])) g.fixed[i] = code;
  }
}

}  // namespace

void controls_bind(Settings& s) {
  controls_close_axes();
  for (ControlEntry& e : g.entries) {
    Binding* b = binding_for(s, e.label);
    if (!b) continue;
    e.binding = b;
    e.key = -1;
    if (b->key_name) bind_key(&e.key, b->key_name);
    if (b->axis_name) e.axis = axis_open(b->axis_name);
    e.lo = b->lo;
    e.hi = b->hi;
  }
  for (MenuKeyEntry& m : g.menu) {
    Binding* b = binding_for(s, m.label);
    if (!b) continue;
    m.key = -1;
    if (b->key_name) bind_key(&m.key, b->key_name);
  }
  bind_fixed_keys();
}

void controls_close_axes() {
  for (ControlEntry& e : g.entries) {
    if (e.axis) axis_close(e.axis);
    e.axis = nullptr;
    e.binding = nullptr;
  }
}

void controls_key_event(int32_t code, bool pressed) {
  for (ControlEntry& e : g.entries)
    if (e.key >= 0 && e.key == code) e.held = pressed;
}

void controls_clear_held() {
  for (ControlEntry& e : g.entries) e.held = false;
}

ControlValues controls_compute() {
  ControlValues values;
  for (const ControlEntry& e : g.entries) {
    float v = 0;
    if (e.axis) {
      v = binding_axis_value(axis_read(e.axis), e.lo, e.hi);
    } else if (e.key >= 0) {
      v = !e.held ? 0.0f : e.value == &ControlValues::steer ? kKeySteer : 1.0f;
    }
    values.*e.value += e.sign * v;
  }
  return values;
}

// ---------------------------------------------------------------- capture

void controls_capture_start(Binding* b, double now, bool debug) {
  controls_capture_cancel(false);
  if (!b) return;
  pot_watch_start(g_capture, now, debug);
  g_capture_binding = b;
}

const Binding* controls_capturing() {
  return g_capture.active ? g_capture_binding : nullptr;
}

void controls_capture_key(int32_t code, double now) {
  const std::string name = key_name(code);
  if (name.empty()) return;
  pot_watch_key(g_capture, name.c_str(), code, now);
}

void controls_capture_cancel(bool debug) {
  pot_watch_cancel(g_capture, debug);
  g_capture_binding = nullptr;
}

bool controls_capture_update(Settings& s, double now, bool debug) {
  PotWatchResult r;
  if (!pot_watch_update(g_capture, now, debug, &r)) return false;
  Binding* b = g_capture_binding;
  g_capture_binding = nullptr;
  // The control opens the axis again by its name when it is bound below.
  if (r.axis) axis_close(r.axis);
  if (!b) return false;
  const Binding before = *b;
  binding_clear(*b);
  if (r.binding.kind == BindingSpec::kKey) {
    b->key_name = shared_string(r.binding.name.c_str());
  } else {
    b->axis_name = shared_string(r.binding.name.c_str());
    b->lo = r.binding.lo;
    b->hi = r.binding.hi;
  }
  // One input, one control: the one that had it takes this one's old input.
  if (const Binding* other = binding_swap_duplicate(s, *b, before)) {
    const char* now = other->key_name ? other->key_name : other->axis_name ? other->axis_name : "unbound";
    show_messagef("\"%s\" was on %s: swapped, %s is now %s", b->key_name ? b->key_name : b->axis_name,
                  other->label, other->label, now);
  }
  controls_bind(s);
  return true;
}

}  // namespace rv
