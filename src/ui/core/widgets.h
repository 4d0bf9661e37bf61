#pragma once
// The menu widgets' key handling, without a window: a choice with its
// type-ahead, a number slider, a text field, and the geometry every boxed
// widget shares. Each function takes the setting record the widget edits (the
// very record the "config" file reads and writes) and the key, and changes the
// record in place.
#include <string>

#include "files/settings.h"

namespace rv {

// A key press as the menus see it: the caller resolves the fixed keys (the
// arrows, the Enter keys, the left mouse button, the page keys) into a kind;
// typed characters 0..255 come as kChar with their code; kDrag is the pointer
// moving with the left button held.
enum class MenuPressKind {
  kChar,
  kUp,
  kDown,
  kLeft,
  kRight,
  kEnter,
  kClick,
  kDrag,
  kPageUp,
  kPageDown,
  kOther
};
struct MenuPress {
  MenuPressKind kind = MenuPressKind::kOther;
  int code = 0;
};
constexpr int kCharBackspace = 8;
constexpr int kCharTab = 9;
constexpr int kCharDelete = 127;

// Typed characters that go into texts: space through "~".
bool menu_printable(const MenuPress& p);

// A rectangle in window pixels (y down). A point is inside when strictly
// between the bounds; a rectangle never laid out contains nothing.
struct PixelRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool valid = false;
};
bool rect_contains(const PixelRect& r, double x, double y);

// ---- choice

// The typed text of the choice that last took a key.
constexpr size_t kTypeAheadMax = 255;
struct TypeAhead {
  std::string text;
  const ChoiceSetting* owner = nullptr;
};
// Case-blind position of needle in hay, or std::string::npos.
size_t find_case_blind(const char* hay, const std::string& needle);
// A key for choice c (click_inside: a left click landed on the widget). Backspace
// clears the typed text; Tab moves to the next item (wrapping) holding it; a
// printable character extends it and selects the first item from the selected
// one on (wrapping) that holds it, or is dropped when none does; Enter, "right"
// and a click select the next item, "left" the previous one, both wrapping and
// clearing the text. A key for another choice than the last one starts the text
// afresh. True when the selection changed.
bool choice_key(ChoiceSetting& c, TypeAhead& t, const MenuPress& p, bool click_inside);

// ---- number

// Where the slider bar of a number lies, in window pixels.
struct SliderBar {
  double left = 0, right = 0;
};
// How far the bar is filled: (value - min) / (max - min) in 0..1; 0 for a
// range of no width.
double number_fraction(const NumberSetting& n);
// The value a pointer at x gives on the bar: the minimum plus the whole number
// of steps nearest to the pointer's share of the range, clamped. The value is
// unchanged when the bar has no width; a range of no width gives its minimum.
double number_value_at(const NumberSetting& n, const SliderBar& bar, double x);
// "left" subtracts a step, "right" adds one; a click or the drag event with the
// pointer (px, py) inside the widget and at most 15 pixels beside the bar sets
// the value under the pointer. Always clamped. True when the value changed.
bool number_key(NumberSetting& n, const MenuPress& p, const PixelRect& widget, const SliderBar& bar,
                double px, double py);

// ---- text field

// The capacity is the record's max_length. "left"/"right" move the cursor
// (kept within the text); Backspace deletes before it, Delete (127) at it; a
// printable character goes in at the cursor while the cursor is below the
// capacity: in insert mode the rest moves right (the last character falls off
// at the capacity), otherwise it overwrites. True when the text changed.
bool text_field_key(TextSetting& t, int* cursor, bool insert, const MenuPress& p);

}  // namespace rv
