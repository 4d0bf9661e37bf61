#include "files/binding_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/float_text.h"
#include "sys/log.h"

namespace rv {

bool binding_text_parse(const char* text, BindingSpec* out) {
  *out = BindingSpec{};
  if (!text) return true;
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (text[0] == '(' && std::strchr(text, ')')) {
    float lo = 0, hi = 0;
    if (std::sscanf(text, "(%f,%f)", &lo, &hi) == 2) {
      const char* name = std::strchr(text, ')') + 1;
      // Such a range would divide by zero (or spread NaN) when the axis is read.
      if (!std::isfinite(lo) || !std::isfinite(hi) || lo == hi) {
        log("Binding '%.200s' refused: bad axis range\n", text);
        return false;
      }
      if (*name) {
        out->kind = BindingSpec::kAxis;
        out->name = name;
        out->lo = lo;
        out->hi = hi;
      }
      return true;
    }
  }
  if (std::strncmp(text, "(k)", 3) == 0) text += 3;
  if (*text) {
    out->kind = BindingSpec::kKey;
    out->name = text;
  }
  return true;
}

std::string binding_text_format(const BindingSpec& b) {
  if (b.kind == BindingSpec::kKey) return "(k)" + b.name;
  // Six decimals as a rule; a range whose ends agree to six decimals gets the
  // digits it needs, or it would read back as lo == hi and be refused.
  if (b.kind == BindingSpec::kAxis) return "(" + float_text(b.lo) + "," + float_text(b.hi) + ")" + b.name;
  return "";
}

float binding_axis_value(int raw, float lo, float hi) {
  if (!(hi != lo) || !std::isfinite(lo) || !std::isfinite(hi)) return 0.0f;
  float v = (float(raw) / 32768.0f - lo) / (hi - lo);
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

}  // namespace rv
