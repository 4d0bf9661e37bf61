#include "common/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rv {

std::string float_text(float v) {
  std::string out;
  // Even the smallest float reads back with fewer than 64 decimals.
  for (int decimals = 6; decimals <= 64; ++decimals) {
    int n = std::snprintf(nullptr, 0, "%.*f", decimals, double(v));
    if (n <= 0) return out;
    out.resize(size_t(n) + 1);
    std::snprintf(out.data(), out.size(), "%.*f", decimals, double(v));
    out.resize(size_t(n));
    if (!std::isfinite(v) || std::strtof(out.c_str(), nullptr) == v) break;
  }
  return out;
}

}  // namespace rv
