#include "generate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "course.h"
#include "dressing.h"
#include "files/archive.h"
#include "files/stream.h"
#include "frills.h"
#include "image_out.h"
#include "models.h"
#include "pictures.h"
#include "series_files.h"
#include "shapes.h"
#include "sounds.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track_files.h"

namespace rv::datagen {
namespace {

bool write_file(const std::string& path, const std::string& bytes) {
  make_parent_folders(path.c_str());
  Stream* s = stream_open_replace_path(path.c_str());
  if (!s) {
    std::fprintf(stderr, "rutvane-data: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = stream_write(s, bytes.data(), bytes.size()) == bytes.size();
  if (!stream_close(s) || !ok) {
    std::fprintf(stderr, "rutvane-data: writing %s failed\n", path.c_str());
    return false;
  }
  return true;
}

std::string png(const Image& img) {
  std::string out;
  png_encode(img, &out);
  return out;
}

// Sunlight per vertex: a ray towards the sun that passes under the ground
// within 200 ft puts the vertex in shadow, softened by how deep it passes.
std::vector<uint8_t> sunlight(const Terrain& t, Vec3 sun) {
  std::vector<uint8_t> out(size_t(t.vertex_count()), 255);
  double horiz = std::hypot(sun.x, sun.z);
  if (horiz < 1e-6 || sun.y <= 0) return out;
  const double step = t.spacing;
  const double dx = sun.x / horiz * step, dz = sun.z / horiz * step, dy = sun.y / horiz * step;
  for (int row = 0; row < t.verts; ++row)
    for (int col = 0; col < t.verts; ++col) {
      double x = col * t.spacing, z = row * t.spacing, y = t.height(col, row) + 0.1;
      double worst = 0;
      for (int i = 1; i * step < 200; ++i) {
        x += dx, z += dz, y += dy;
        if (x < 0 || z < 0 || x > t.world_size || z > t.world_size || y > t.max_height) break;
        worst = std::max(worst, double(terrain_height_at(t, float(x), float(z))) - y);
      }
      double shade = std::clamp(worst / 1.5, 0.0, 1.0);  // fully shadowed 1.5 ft under the ground
      out[size_t(row) * size_t(t.verts) + size_t(col)] = uint8_t(std::lround(255 - shade * 150));
    }
  return out;
}

// The HUD's map: the course from above, ground colour by tile, lit like the terrain.
Image track_map(const Course& c, const Terrain& t) {
  const int Q = 1 << c.size_log2;
  Image img(Q, Q, 3);
  static const double colour[4][3] = {{150, 112, 78}, {178, 156, 124}, {84, 124, 62}, {210, 186, 136}};
  for (int y = 0; y < Q; ++y)
    for (int x = 0; x < Q; ++x) {
      int tile = std::min<int>(c.tiles[size_t(y) * size_t(Q) + size_t(x)], 3);
      const uint8_t* sh = &t.shading[(size_t(2 * y + 1) * size_t(t.verts) + size_t(2 * x + 1)) * 3];
      double light = (sh[0] + sh[1] + sh[2]) / (3.0 * 128.0);
      uint8_t* p = img.at(x, y);
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(colour[tile][k] * light, 0.0, 255.0));
    }
  return img;
}

// One track's folder: its ground, timing, light, scenery and map.
bool write_track(const std::string& dir, const Course& course) {
  // Riders meet every wall and pit of the ground: one the course plan does
  // not build is a fault of the generator, never a feature of the track.
  const std::vector<GroundFault> faults = ground_faults(course);
  if (!faults.empty()) {
    std::fprintf(stderr, "rutvane-data: the ground of %s is not as its course plan builds it:\n",
                 course.key.c_str());
    for (size_t i = 0; i < faults.size() && i < 10; ++i)
      std::fprintf(stderr, "  %s\n", describe(faults[i]).c_str());
    return false;
  }
  HeightSamples q = quantise_heights(course);
  const std::string track = dir + course.key + "/";
  Dressing dressing;
  TrackFrills frills;
  std::string error;
  if (!dress_track(course, &dressing, &frills, &error)) {
    std::fprintf(stderr, "rutvane-data: %s\n", error.c_str());
    return false;
  }

  // Shade with the program's own terrain code, from the heights as the game
  // will read them back, under the track's own lighting and shadows.
  const std::string lighting = lighting_text(course.look);
  read_lighting(&lighting, ("@" + course.key + "/lighting").c_str());
  Terrain t;
  const int R = course.verts;
  auto height = [&](float x, float z) {
    int col = std::clamp(int(std::lround(x / course.spacing)), 0, R - 1);
    int row = std::clamp(int(std::lround(z / course.spacing)), 0, R - 1);
    return float(q.height(size_t(row) * size_t(R) + size_t(col)));
  };
  if (!terrain_create(t, course.size_log2, float(course.spacing), height)) {
    std::fprintf(stderr, "rutvane-data: the heights of %s were refused\n", course.key.c_str());
    lighting_reset();
    return false;
  }
  t.sunlight = sunlight(t, track_lighting().sun_vector);
  t.shade_dirty.assign(t.vertex_count(), true);
  terrain_reshade_dirty(t);

  Image shading(R, R, 3);
  shading.pixels = t.shading;
  Image shadows(R, R, 1);
  shadows.pixels = t.sunlight;

  bool ok = write_file(track + "terrain.hf", terrain_hf_bytes(course, q)) &&
            write_file(track + "tilemap", tilemap_bytes(course)) &&
            write_file(track + "shadingx2.ppm", pnm_encode(shading)) &&
            write_file(track + "shadows.pgm", pnm_encode(shadows)) &&
            write_file(track + "tileinfo", tileinfo_text("@textures/", course.sand)) &&
            write_file(track + "timing_gates", timing_gates_text(course)) &&
            write_file(track + "lighting", lighting) && write_file(track + "cameras", cameras_text(course)) &&
            write_file(track + "flaggers", flaggers_text(dressing)) &&
            write_file(track + "billboards", billboards_text(dressing)) &&
            write_file(track + "statues", statues_text(dressing)) &&
            write_file(track + "decals", decals_text(dressing)) &&
            write_file(track + "desc", course.name + "\n") &&
            write_file(track + "map.png", png(track_map(course, t)));
  for (const auto& [name, bytes] : frills.files) ok = ok && write_file(track + name, bytes);
  terrain_module_reset();
  lighting_reset();
  return ok;
}

}  // namespace

bool shared_files(std::vector<std::pair<std::string, std::string>>* out, std::string* error) {
  std::vector<Picture> pictures;
  if (!default_pictures(&pictures, error)) return false;
  *out = shape_files();
  for (Picture& p : pictures) out->push_back({std::move(p.name), std::move(p.bytes)});
  for (auto& f : model_files()) out->push_back(std::move(f));
  for (auto& f : sound_files()) out->push_back(std::move(f));
  return true;
}

int generate_default_data(const std::string& out_dir) {
  const std::string dir = out_dir.empty() || out_dir.back() == '/' ? out_dir : out_dir + "/";
  std::vector<std::pair<std::string, std::string>> shared;
  std::string error;
  if (!shared_files(&shared, &error)) {
    std::fprintf(stderr, "rutvane-data: %s\n", error.c_str());
    return 1;
  }
  if (!archive_write((dir + "zzzz.saf").c_str(), shared)) {
    std::fprintf(stderr, "rutvane-data: cannot write %szzzz.saf\n", dir.c_str());
    return 1;
  }

  for (const CoursePlan& plan : course_plans())
    if (!write_track(dir, make_course(plan))) return 1;
  for (const auto& [name, text] : series_files())
    if (!write_file(dir + name, text)) return 1;
  return 0;
}

}  // namespace rv::datagen
