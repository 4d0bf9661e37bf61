#pragma once
// The text forms of a binding as the configuration stores them: "(k)name" and a
// bare "name" bind a key or button; "(lo,hi)axis" binds an axis whose raw value
// v (raw / 32768) maps to clamp((v - lo) / (hi - lo), 0, 1).
#include <string>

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
// The config file's form: "(k)name", "(%f,%f)name" (more decimals where six
// would not read back as the same range), or "" for kNone.
std::string binding_text_format(const BindingSpec& b);
// An axis reading mapped through the binding's range; 0 for a degenerate range.
float binding_axis_value(int raw, float lo, float hi);

}  // namespace rv
