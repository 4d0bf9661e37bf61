/*
 * Converts between key codes and their names, and between SDL and PC scan codes. Names are
 * searched in three tables in a fixed order: the special names, the per-scan-code system names and
 * the built-in English names. The system names live in the shared g_keys state. They are filled
 * lazily from SDL's keymap by fill_system_names, overridden by key_set_system_name and cleared by
 * keys_reset. key_bind resolves a name by trying exact then loose table matches, then a hex scan
 * code, then a device button reference. key_name goes the other way, so that most names it
 * produces read back through key_bind.
 */
#include "platform/keys.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input.h"
#include "sys/log.h"

namespace rv {
namespace {

// In kSpecial the code is a complete key code, but in kBuiltin it is a bare scan code that
// find_name offsets by kKeyScanBase.
struct NamedCode {
  int code;
  const char* name;
};

// The codes here are returned unchanged, so they must stay outside the scan-code range.
const NamedCode kSpecial[] = {
    {kKeyClose, "Close"},
    {kKeyMouseLeft, "Mouse Left"},
    {kKeyMouseMiddle, "Mouse Middle"},
    {kKeyMouseRight, "Mouse Right"},
};

// Fixed English names for when the layout has no name for a key. M is 0x32 and
// N is 0x31 on every PC keyboard.
const NamedCode kBuiltin[] = {
    {0x01, "Esc"},        {0x0B, "0"},           {0x02, "1"},         {0x03, "2"},
    {0x04, "3"},          {0x05, "4"},           {0x06, "5"},         {0x07, "6"},
    {0x08, "7"},          {0x09, "8"},           {0x0A, "9"},         {0x1E, "A"},
    {0x30, "B"},          {0x2E, "C"},           {0x20, "D"},         {0x12, "E"},
    {0x21, "F"},          {0x22, "G"},           {0x23, "H"},         {0x17, "I"},
    {0x24, "J"},          {0x25, "K"},           {0x26, "L"},         {0x32, "M"},
    {0x31, "N"},          {0x18, "O"},           {0x19, "P"},         {0x10, "Q"},
    {0x13, "R"},          {0x1F, "S"},           {0x14, "T"},         {0x16, "U"},
    {0x2F, "V"},          {0x11, "W"},           {0x2D, "X"},         {0x15, "Y"},
    {0x2C, "Z"},          {0x0C, "-"},           {0x0D, "="},         {0x1A, "["},
    {0x1B, "]"},          {0x27, ";"},           {0x28, "'"},         {0x29, "`"},
    {0x2B, "\\"},         {0x33, ","},           {0x34, "."},         {0x35, "/"},
    {0x0E, "Backspace"},  {0x0F, "Tab"},         {0x1C, "Enter"},     {0x1D, "Left Ctrl"},
    {0x2A, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"},     {0x39, " "},
    {0x3A, "Caps Lock"},  {0x11D, "Right Ctrl"}, {0x152, "Insert"},   {0x153, "Delete"},
    {0x147, "Home"},      {0x14F, "End"},        {0x149, "Page Up"},  {0x151, "Page Down"},
    {0x148, "Up"},        {0x150, "Down"},       {0x14B, "Left"},     {0x14D, "Right"},
    {0x3B, "F1"},         {0x3C, "F2"},          {0x3D, "F3"},        {0x3E, "F4"},
    {0x3F, "F5"},         {0x40, "F6"},          {0x41, "F7"},        {0x42, "F8"},
    {0x43, "F9"},         {0x44, "F10"},         {0x57, "F11"},       {0x58, "F12"},
    {0x45, "Pause"},      {0x145, "Num Lock"},   {0x135, "Keypad /"}, {0x37, "Keypad *"},
    {0x4A, "Keypad -"},   {0x47, "Keypad 7"},    {0x48, "Keypad 8"},  {0x49, "Keypad 9"},
    {0x4E, "Keypad +"},   {0x4B, "Keypad 4"},    {0x4C, "Keypad 5"},  {0x4D, "Keypad 6"},
    {0x4F, "Keypad 1"},   {0x50, "Keypad 2"},    {0x51, "Keypad 3"},  {0x11C, "Keypad Enter"},
    {0x52, "Keypad 0"},   {0x53, "Keypad ."},
};

// Several SDL codes may share one PC code: BACKSLASH and NONUSHASH both give 0x2B.
struct SdlScan {
  SDL_Scancode sdl;
  int scan;
};

// SDL (USB usage) scan codes to PC set-1 scan codes; extended keys carry 0x100.
// The first row for a PC code is the one key_sdl_from_scan returns.
const SdlScan kSdlScan[] = {
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0x137},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_HOME, 0x147},
    {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_DELETE, 0x153},
    {SDL_SCANCODE_END, 0x14F},
    {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_RIGHT, 0x14D},
    {SDL_SCANCODE_LEFT, 0x14B},
    {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_UP, 0x148},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
    {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x11C},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0x15D},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0x15B},
    {SDL_SCANCODE_RCTRL, 0x11D},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_RGUI, 0x15C},
};

// system is indexed by scan code 0..511, and an empty string there means the layout gives that key
// no name.
struct KeyState {
  bool system_filled = false;
  std::string system[kKeyScanCount];
};
KeyState g_keys;

// Reads the layout's names once SDL knows the keyboard; before that the keymap is
// empty, so the table is left unfilled and tried again on the next use.
void fill_system_names() {
  if (g_keys.system_filled) return;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // This is set before the loop, so a keymap that yields no names at all is still not read again
  // until keys_reset.
  g_keys.system_filled = true;
  // Scan codes that have no row in kSdlScan, or whose SDL key is unknown, keep an empty name.
  for (int s = 0; s < kKeyScanCount; ++s) {
    SDL_Scancode sc = key_sdl_from_scan(s);
    if (sc == SDL_SCANCODE_UNKNOWN) continue;
    SDL_Keycode k = SDL_GetKeyFromScancode(sc);
    if (k == SDLK_UNKNOWN) continue;
    g_keys.system[s] = SDL_GetKeyName(k);
  }
}

// Exact or loose search of the three tables in their order.
bool find_name(const char* name, bool loose, int* code) {
  // A single comparison is shared by both passes; key_bind runs the whole exact search before any
  // loose one.
  auto same = [&](const char* a) {
    return loose ? key_name_loose_equal(a, name) : std::strcmp(a, name) == 0;
  };
  for (const NamedCode& n : kSpecial) {
    if (same(n.name)) {
      *code = n.code;
      return true;
    }
  }
  // System names are checked before built-in ones, so a layout's name for a key takes precedence
  // over the English name of some other key.
  for (int s = 0; s < kKeyScanCount; ++s) {
    if (!g_keys.system[s].empty() && same(g_keys.system[s].c_str())) {
      *code = kKeyScanBase + s;
      return true;
    }
  }
  for (const NamedCode& n : kBuiltin) {
    if (same(n.name)) {
      *code = kKeyScanBase + n.code;
      return true;
    }
  }
  return false;
}

// Underscores and white space become one space each and letters are lower-cased, so "left_shift"
// matches "Left Shift". "Left  Shift" with two spaces does not, because comparison is character by
// character.
char loose_char(char c) {
  if (c == '_' || std::isspace(static_cast<unsigned char>(c))) return ' ';
  return char(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

// Both strings advance in step; the loop stops at the first end, and they are equal only if both
// end at the same point.
bool key_name_loose_equal(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (loose_char(*a) != loose_char(*b)) return false;
  return *a == *b;
}

// Scan code 0x39 appears twice in the table, so both "Space" and " " bind to it, but this returns
// "Space" because that row comes first.
const char* key_builtin_name(int scan) {
  for (const NamedCode& n : kBuiltin)
    if (n.code == scan) return n.name;
  return nullptr;
}

int key_builtin_count() {
  return int(sizeof kBuiltin / sizeof kBuiltin[0]);
}

// Scan code 0 appears in no row, so a 0 result cannot be confused with a real key.
int key_scan_from_sdl(SDL_Scancode sc) {
  for (const SdlScan& e : kSdlScan)
    if (e.sdl == sc) return e.scan;
  return 0;
}

// This is a linear search that returns the first row found, so 0x2B gives SDL_SCANCODE_BACKSLASH.
SDL_Scancode key_sdl_from_scan(int scan) {
  for (const SdlScan& e : kSdlScan)
    if (e.scan == scan) return e.sdl;
  return SDL_SCANCODE_UNKNOWN;
}

const char* key_system_name(int scan) {
  // The fill happens before the range check, so even an out-of-range query may trigger the lazy
  // fill.
  fill_system_names();
  if (scan < 0 || scan >= kKeyScanCount) return "";
  return g_keys.system[scan].c_str();
}

// Marking the table filled stops a later lazy fill from overwriting names set here. A null name
// clears the entry, and an out-of-range scan changes only the flag.
void key_set_system_name(int scan, const char* name) {
  g_keys.system_filled = true;
  if (scan >= 0 && scan < kKeyScanCount) g_keys.system[scan] = name ? name : "";
}

void keys_reset() {
  g_keys.system_filled = false;
  for (std::string& s : g_keys.system) s.clear();
}

// Name resolution runs in four stages, and the first that matches wins.
bool key_bind(int* code, const char* name) {
  if (!name) return false;
  name = alias_lookup(name);
  fill_system_names();
  // An exact match anywhere beats a loose match anywhere, e.g. an exact built-in name beats a
  // loose special name.
  if (find_name(name, false, code) || find_name(name, true, code)) return true;

  // This stage needs "0x" and at least one hex digit. Once that prefix is seen, a failure returns
  // false without trying the device form.
  if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && std::isxdigit((unsigned char)name[2])) {
    char* end = nullptr;
    unsigned long v = std::strtoul(name + 2, &end, 16);
    // The whole rest of the string must parse. "0x1c" gives kKeyScanBase + 0x1C, while "0x1cz" or
    // "0x200" fails.
    if (*end == '\0' && v <= 511) {
      *code = kKeyScanBase + int(v);
      return true;
    }
    return false;
  }

  std::string dev;
  int button = -1;
  if (!device_ref_parse(name, "key", "button", &dev, &button)) return false;
  // The button index must be 0..255 and, two lines down, also below the device's own button count.
  if (button < 0 || button > 255) return false;
  InputDevice* d = device_find(dev.c_str());
  if (!d || button >= d->buttons) return false;
  *code = int(d->base) + button;
  // Binding a button turns its device on, so its events start being delivered.
  device_enable(d);
  return true;
}

// Names are produced so that key_bind can read them back.
std::string key_name(int code) {
  for (const NamedCode& n : kSpecial)
    if (n.code == code) return n.name;
  if (code >= kKeyScanBase && code < kKeyScanBase + kKeyScanCount) {
    int s = code - kKeyScanBase;
    const char* sys = key_system_name(s);
    // A system name is preferred, then the built-in name.
    if (*sys) return sys;
    if (const char* b = key_builtin_name(s)) return b;
    // For example, scan 0x59 (keypad =) has no built-in name, so without a system name it reads
    // "0x59"; key_bind accepts that form because it is at most 511.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", s);
    return buf;
  }
  // The high 16 bits of a device button's code give the device's base and the low bits give the
  // button.
  if (code >= 0x10000) {
    // Only buttons 0..255 can be bound, so only they get a name that reads back.
    InputDevice* d = device_by_base(uint32_t(code) & 0xFFFF0000u);
    if (d && (code & 0xFFFF) < 256) {
      char buf[1100];
      // "%.1000s" limits the device name to 1000 characters so that the 1100-byte buffer cannot
      // overflow. Since the low bits are below 256, code & 0xFF is the whole button index.
      std::snprintf(buf, sizeof buf, "%.1000s button %d", d->name.c_str(), code & 0xFF);
      return buf;
    }
  }
  return "";
}

}  // namespace rv
