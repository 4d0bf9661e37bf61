#include "script/script_rules.h"

#include <cmath>

namespace rv {

int64_t script_index(double v) {
  if (std::isnan(v)) return kScriptNoIndex;
  constexpr double kFar = 9007199254740992.0;  // 2^53
  if (v >= kFar) return INT64_MAX;
  if (v <= -kFar) return kScriptNoIndex;
  return int64_t(std::trunc(v));
}

uint8_t script_color_byte(double v) {
  if (!(v > 0)) return 0;
  if (v > 1) v = 1;
  return uint8_t(v * 255 + 0.5);
}

int script_tile_coordinate(double v, double tile_size, int q) {
  if (q <= 0) return 0;
  double t = v / tile_size;
  if (!(t > 0)) return 0;  // NaN too
  if (t > q - 1) t = q - 1;
  return int(t);
}

int script_statue_slot(int64_t index, int first_own, int count) {
  if (!script_in(index, -int64_t(first_own), int64_t(count) - first_own - 1)) return -1;
  return int(index + first_own);
}

int script_billboard_slot(int64_t index, int first_own, int count) {
  if (!script_in(index, 0, int64_t(count) - first_own - 1)) return -1;
  return int(index + first_own);
}

std::array<float, 9> script_rotation_matrix(const double a[9]) {
  std::array<float, 9> m{};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[size_t(3 * r + c)] = float(a[3 * c + r]);
  return m;
}

void script_rotation_array(const std::array<float, 9>& m, double out[9]) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[3 * c + r] = m[size_t(3 * r + c)];
}

bool script_all_finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace rv
