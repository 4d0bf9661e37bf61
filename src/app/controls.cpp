#include "app/controls.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace rv {
namespace {

const ControlEntry kDefaultEntries[kControlEntryCount] = {
    {"Left", "left", kSteer, +1},        {"Right", "right", kSteer, -1},
    {"Throttle", "x", kThrottle, +1},    {"Front Brake", "c", kFrontBrake, +1},
    {"Rear Brake", "v", kRearBrake, +1}, {"Upshift", "up", kShift, +1},
    {"Downshift", "down", kShift, -1},   {"Clutch", "z", kClutch, +1},
    {"Sit/Dab", "right ctrl", kDab, +1}, {"Back up", "b", kBackUp, +1},
    {"Lean Forward", "n", kLean, -1},    {"Lean Backward", "m", kLean, +1},
};

const MenuKeyEntry kDefaultMenuKeys[kMenuKeyCount] = {
    {"Screenshot", "s"}, {"Chat", "t"},    {"Previous Bike", "["}, {"Next Bike", "]"},
    {"Skip", "/"},       {"Rewind", "\\"}, {"Step", "."},          {"Pause", "pause"},
};

const char* const kFixedNames[kFixedKeyCount] = {
    "up",    "down",        "left",         "right",   "enter",     "keypad enter", "esc",
    "pause", "cursor-left", "cursor-right", "page up", "page down", "close",
};

struct State {
  ControlEntry entries[kControlEntryCount];
  MenuKeyEntry menu[kMenuKeyCount];
  int32_t fixed[kFixedKeyCount];
  ControlInputHooks hooks;
};
State g;

bool bind_key(int32_t* code, const char* name) {
  *code = -1;
  return g.hooks.key_bind && name && g.hooks.key_bind(code, name);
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

void controls_set_input_hooks(ControlInputHooks hooks) {
  g.hooks = hooks;
}

void controls_bind_defaults() {
  for (ControlEntry& e : g.entries) {
    if (bind_key(&e.key, e.default_key)) continue;
    if (g.hooks.axis_open) e.axis = g.hooks.axis_open(e.default_key);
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
    binding_resolve(*b);
    e.binding = b;
    e.key = b->key_name ? b->key_code : -1;
    e.axis = b->axis_name ? b->axis : nullptr;
    e.lo = b->lo;
    e.hi = b->hi;
  }
  for (MenuKeyEntry& m : g.menu) {
    Binding* b = binding_for(s, m.label);
    if (!b) continue;
    binding_resolve(*b);
    m.key = b->key_name ? b->key_code : -1;
  }
  bind_fixed_keys();
}

void controls_close_axes() {
  for (ControlEntry& e : g.entries) {
    if (e.binding) {
      binding_close_axis(*e.binding);
    } else if (e.axis && g.hooks.axis_close) {
      g.hooks.axis_close(e.axis);
    }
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

float axis_control_value(int raw, float lo, float hi) {
  // A degenerate range would divide by zero: treat it as a switch at lo.
  if (hi == lo) return raw / 32768.0f >= lo ? 1.0f : 0.0f;
  float v = (raw / 32768.0f - lo) / (hi - lo);
  return std::clamp(v, 0.0f, 1.0f);
}

void controls_compute(float values[kControlValueCount]) {
  std::fill(values, values + kControlValueCount, 0.0f);
  for (const ControlEntry& e : g.entries) {
    float v = 0;
    if (e.axis) {
      if (g.hooks.axis_read) v = axis_control_value(g.hooks.axis_read(e.axis), e.lo, e.hi);
    } else if (e.key >= 0) {
      v = e.held ? 1.0f : 0.0f;
    }
    values[e.value] += e.sign * v;
  }
}

}  // namespace rv
