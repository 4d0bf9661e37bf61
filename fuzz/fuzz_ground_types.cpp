// "tileinfo" and "texturelist" from untrusted text: the table stays within its
// limits and every number the wheel contact and the roost read is usable.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sys/log.h"
#include "track/tileinfo.h"

namespace {

unsigned no_texture(const char*) {
  return 0;
}

void check(const rv::GroundTypeTable& t) {
  if (t.types.size() > size_t(rv::kMaxGroundTypes)) abort();
  for (size_t i = 0; i < t.types.size(); ++i) {
    const rv::GroundType& g = t.types[i];
    if (g.tile_name.size() > size_t(rv::kTileNameMax)) abort();
    if (g.slip_function < 0 || g.slip_function > 2) abort();
    for (int p = 1; p < rv::kFrictionPoints; ++p)
      if (g.friction_points[p].slip_speed < g.friction_points[p - 1].slip_speed) abort();
    for (const rv::FrictionPoint& f : g.friction_points)
      if (!std::isfinite(f.coefficient) || f.coefficient < 0) abort();
    const float limits = g.erosion[rv::kErodeLimitCount];
    if (!(limits >= 1 && limits <= rv::kErosionLimits)) abort();
    for (const rv::RoostRecord& r : g.roost_types)
      if (!(r.count <= rv::kRoostCountMax)) abort();
    (void)rv::tile_code_for(t.types, int(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(rv::parse_tileinfo(text, no_texture));
  check(rv::parse_texturelist(text, no_texture));
  return 0;
}
