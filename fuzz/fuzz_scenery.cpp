// The six track scenery parsers over untrusted text: lighting, flaggers,
// billboards, statues, decals and cameras. Whatever the bytes, every number
// that comes out is finite and every count and index is within its bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "track/decals.h"
#include "track/lighting.h"
#include "track/scenery.h"
#include "track/track_cameras.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}
bool finite(rv::Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const rv::LightingFile l = rv::parse_lighting(text);
  check(finite(l.lighting.sun_vector) && std::fabs(rv::length(l.lighting.sun_vector) - 1) < 1e-3f);
  check(l.lighting.near_plane >= rv::kNearPlaneMin && l.lighting.near_plane <= rv::kNearPlaneMax);
  check(l.lighting.far_plane >= l.lighting.near_plane && l.lighting.far_plane <= rv::kFarPlaneMax);
  check(l.lighting.flares.size() <= size_t(rv::kFlareMaxLights));
  for (const rv::FlareLight& f : l.lighting.flares) {
    check(f.elements.size() <= size_t(rv::kFlareMaxElements) && finite(f.anchor));
    for (const rv::FlareElement& e : f.elements) check(std::isfinite(e.a + e.b) && finite(e.color));
  }

  const rv::FlaggersFile f = rv::parse_flaggers(text, 7);
  for (const rv::FlaggerLine& line : f.flaggers)
    for (int c : line.checkpoints) check(c >= -1 && c < 7);

  for (const rv::BillboardLine& b : rv::parse_billboards(text)) {
    check(std::isfinite(b.x) && std::isfinite(b.height) && std::isfinite(b.z) && std::isfinite(b.size) &&
          std::isfinite(b.aspect));
    const rv::TintedName t = rv::parse_tinted_name(b.texture);
    const rv::TintedName back = rv::parse_tinted_name(rv::format_tinted_name(t.name, t.color));
    check(back.name == t.name && back.color == t.color);
  }

  for (const rv::StatueLine& s : rv::parse_statues(text))
    check(std::isfinite(s.x) && std::isfinite(s.height) && std::isfinite(s.z) && std::isfinite(s.heading));

  for (const rv::DecalLine& line : rv::parse_decals(text)) {
    const rv::Decal d = rv::make_decal(line);
    check(std::fabs(d.size) <= rv::kDecalMaxExtent &&
          std::fabs(d.size * d.aspect) <= rv::kDecalMaxExtent * 1.0001f);
    const rv::DecalCellRange r = rv::decal_cell_range(d, 1536);
    check(r.col0 >= 0 && r.col0 <= r.col1 && r.col1 < rv::kDecalCellSide);
    check(r.row0 >= 0 && r.row0 <= r.row1 && r.row1 < rv::kDecalCellSide);
  }

  const rv::TrackCameras c = rv::parse_cameras(text);
  for (const rv::TrackCamera& cam : c.cameras)
    check(finite(cam.position) && std::isfinite(cam.height) && cam.fov >= rv::kCameraFovMin &&
          cam.fov <= rv::kCameraFovMax && std::isfinite(cam.autofovsize));
  for (int g : c.gate_camera) check(g >= -1 && g < int(c.cameras.size()));
  return 0;
}
