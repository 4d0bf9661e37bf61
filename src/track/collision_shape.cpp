#include "track/collision_shape.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "common/ripemd.h"
#include "files/files.h"
#include "sys/log.h"

namespace rv {
namespace {

// Number scanning over a NUL-terminated copy of the file, as formatted input
// would read it: leading white space skipped, one number per call.
class Scanner {
 public:
  explicit Scanner(const char* text) : p_(text) {}
  bool read_int(int64_t* v) {
    char* end;
    errno = 0;
    long long x = std::strtoll(p_, &end, 10);
    if (end == p_) return false;
    p_ = end;
    *v = x;  // saturated on overflow, which the range check then refuses
    return true;
  }
  bool read_float(float* v) {
    char* end;
    float x = std::strtof(p_, &end);
    if (end == p_) return false;
    p_ = end;
    *v = x;
    return true;
  }

 private:
  const char* p_;
};

std::map<std::string, Shape>& cache() {
  static std::map<std::string, Shape> shapes;
  return shapes;
}

}  // namespace

int shape_parse(const char* data, size_t size, Shape* out, const char** why) {
  const char* reason = nullptr;
  std::string text(data, size);
  Scanner in(text.c_str());
  int64_t count = 0;
  Shape shape;
  if (!in.read_int(&count)) {
    reason = "no sphere count";
  } else if (count < 0 || count > kShapeMaxSpheres) {
    reason = "sphere count out of range";
  } else {
    shape.spheres.reserve(size_t(count));
    for (int64_t i = 0; i < count && !reason; ++i) {
      float v[7];
      for (float& x : v) {
        if (!in.read_float(&x)) {
          reason = "file ends before the last sphere";
          break;
        }
        if (!std::isfinite(x)) {
          reason = "number out of range";
          break;
        }
      }
      if (reason) break;
      if (!(v[3] > 0)) {
        reason = "sphere radius not positive";
        break;
      }
      if (std::fabs(v[0]) > kShapeMaxExtent || std::fabs(v[1]) > kShapeMaxExtent ||
          std::fabs(v[2]) > kShapeMaxExtent || v[3] > kShapeMaxExtent) {
        reason = "sphere too far out or too large";
        break;
      }
      ShapeSphere s{{v[0], v[1], v[2]}, v[3], v[4], v[5], v[6]};
      shape.spheres.push_back(s);
      const double reach = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]) + v[3];
      shape.bounding_radius = std::fmax(shape.bounding_radius, float(reach));
    }
  }
  if (reason) {
    if (why) *why = reason;
    return 0;
  }
  shape.world_centres.assign(shape.spheres.size(), Vec3{});
  *out = std::move(shape);
  return 1;
}

int shape_read_game_file(const char* name, std::string* bytes) {
  std::optional<std::string> text = file_to_string(name);
  if (!text) return 0;
  *bytes = std::move(*text);
  return 1;
}

std::unique_ptr<Shape> shape_cache_get(const char* name) {
  if (!name || !*name) return nullptr;
  auto& shapes = cache();
  auto it = shapes.find(name);
  if (it == shapes.end()) {
    std::string bytes;
    if (!shape_read_game_file(name, &bytes)) return nullptr;
    Shape shape;
    const char* why = "";
    if (!shape_parse(bytes.data(), bytes.size(), &shape, &why)) {
      log("Bad shape file %.900s: %s\n", name, why);
      return nullptr;
    }
    it = shapes.emplace(name, std::move(shape)).first;
  }
  return std::make_unique<Shape>(it->second);
}

void shape_cache_reset() {
  cache().clear();
}

namespace {

const char* const kGenericShapes[] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

const char* const kAcceptedShapeDigests[] = {
    "ee2bd2db0c54d7bd8fc462236101c0e504397245",
    "b415fe951efef9ad61196884906535c832dbc6f4",
    "c3a9426047a7a18c235dae0208b6f22a206890a3",
    // The shapes rutvane-data generates.
    "d5293f70a48c857e936a28c54a1e796d9c3d5587",
};

}  // namespace

std::string generic_shapes_digest() {
  Ripemd160 hasher;
  for (const char* name : kGenericShapes) {
    std::optional<std::string> bytes = file_to_string(name);
    if (bytes) hasher.update(bytes->data(), bytes->size());
  }
  return ripemd160_hex(hasher.finish());
}

int generic_shapes_load() {
  int loaded = 0;
  for (const char* name : kGenericShapes) {
    if (shape_cache_get(name))
      ++loaded;
    else
      log("No collision shape from %s\n", name);
  }
  return loaded;
}

bool generic_shapes_accepted(const std::string& hex) {
  for (const char* d : kAcceptedShapeDigests)
    if (hex == d) return true;
  return false;
}

}  // namespace rv
