#pragma once
// The natives' arithmetic on script numbers, without the engine: numbers that
// stand for indexes, colours and tiles, the statues' and billboards' own
// indexes, and the rotation arrays. A script's number may be anything a double
// holds (NaN, infinities, 1e300), so every conversion is defined for all of
// them.
#include <array>
#include <cstdint>

namespace rv {

// A number that stands for an index, truncated toward zero. NaN gives
// kScriptNoIndex, which no range holds; magnitudes beyond 2^53 are pinned
// there (with the sign), outside every range too.
constexpr int64_t kScriptNoIndex = INT64_MIN;
int64_t script_index(double v);
// Whether i lies in lo..hi (both included).
inline bool script_in(int64_t i, int64_t lo, int64_t hi) {
  return i >= lo && i <= hi;
}

// A colour component: clamped to 0..1 (NaN counts as 0), then
// truncate(v * 255 + 0.5).
uint8_t script_color_byte(double v);

// The tile column (or row) of coordinate v on a map of q tiles a side, each
// tile_size feet: v / tile_size clamped to 0..q-1 (NaN counts as 0), truncated.
int script_tile_coordinate(double v, double tile_size, int q);

// The list index of a statue the script numbers from the track's own first:
// negative numbers reach the statues made before it. -1 when the sum is
// outside 0..count-1.
int script_statue_slot(int64_t index, int first_own, int count);
// The same for billboards, which may not reach before the track's own.
int script_billboard_slot(int64_t index, int first_own, int count);

// A rotation array (element 3c + r: component r of axis c) as the row-major
// matrix whose columns are the axes, and back.
std::array<float, 9> script_rotation_matrix(const double a[9]);
void script_rotation_array(const std::array<float, 9>& m, double out[9]);

// Whether every one of the n numbers is finite.
bool script_all_finite(const double* v, int n);

}  // namespace rv
