#pragma once
// Collision shapes: sets of spheres fixed to a body, read from ".shp" files and
// cached by name for the rest of the run. Every request gets its own copy, so a
// Rider may refresh its world-space centres without touching anyone else's.
// They live with the track because solid scenery (statues, starting gates) is
// made of them as much as the bikes are, and the bike builds on the track.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/vec.h"

namespace rv {

struct ShapeSphere {
  Vec3 centre;  // body coordinates
  float radius;
  float mu;  // friction coefficient
  float kp;  // contact spring stiffness
  float kd;  // contact damping
};

struct Shape {
  std::vector<ShapeSphere> spheres;
  std::vector<Vec3> world_centres;  // one per sphere, refreshed whenever the shape is tested
  float bounding_radius = 0;        // largest |centre| + radius
  // The pose (position, then rotation rows) world_centres were last made for:
  // a shape tested again in the same pose keeps them.
  double centres_pose[12] = {};
  bool centres_made = false;
  // The box round the spheres at world_centres, made with them.
  Vec3 world_lo, world_hi;
};

// More spheres than any body needs; a larger count means a damaged file.
constexpr int64_t kShapeMaxSpheres = 4096;
// A bike body is feet across and the largest trackside object tens of feet: a
// centre coordinate or radius beyond this is a damaged file, and would make
// the bounding radius (and every "far apart" test) meaningless.
constexpr double kShapeMaxExtent = 1024.0;

// Parses the text of a ".shp" file: a sphere count, then per sphere the centre
// x y z, the radius, mu, kp and kd. Returns 1 and fills out, or 0 with a short
// reason in *why when the text is short, malformed, or holds a count outside
// 0..kShapeMaxSpheres, a number that is not finite, a radius that is not
// positive, or a centre coordinate or radius beyond kShapeMaxExtent.
int shape_parse(const char* data, size_t size, Shape* out, const char** why);

// A fresh copy of the named shape, loading it on first use; null when the file
// is missing or refused (logged once per attempt).
std::unique_ptr<Shape> shape_cache_get(const char* name);
// Forgets every cached shape (start-up and tests).
void shape_cache_reset();

// Reads the whole named game file ("@name" or a plain path) through the files layer.
int shape_read_game_file(const char* name, std::string* bytes);

// One digest over the seven generic collision shapes (missing files skipped),
// as 40 lower-case hex digits, and whether it is one of the accepted ones.
std::string generic_shapes_digest();
bool generic_shapes_accepted(const std::string& hex);
// Loads the seven generic shapes into the cache, logging each that is missing
// or refused, and counts those that load. A bike takes all its shapes from
// these: with none it would pass through the ground's objects and its rivals.
int generic_shapes_load();
constexpr int kGenericShapeCount = 7;

}  // namespace rv
