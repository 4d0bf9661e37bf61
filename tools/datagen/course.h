#pragma once
// The layout of a generated motocross course: a closed centre line with the
// features placed along it, turned into heights, ground tiles, starting gates,
// timing checkpoints and track cameras. Pure geometry: no files, no program state.
#include <cstdint>
#include <string>
#include <vector>

namespace rv::datagen {

// Ground tiles written into the tile map (order matches the generated tileinfo).
enum GroundTile : uint8_t { kTileDirt = 0, kTileHardPack = 1, kTileGrass = 2 };

struct Point2 {
  double x = 0, z = 0;
};

enum class FeatureKind { kTabletop, kDouble, kRhythm, kWhoops, kBerm, kFlatTurn, kStartStraight };

// A feature occupies [s0, s1] of the centre line (feet along the lap).
struct Feature {
  FeatureKind kind;
  double s0, s1;
  double size;  // height of jumps and whoops; bank height of berms (feet)
};

struct StartGate {
  double x, y, z, heading;  // heading: 0 faces -z, as bikes and gates do
};

struct Checkpoint {
  double x, y, z;  // centre
  double dx, dz;   // direction of travel (unit)
  double radius;
};

struct TrackCamera {
  double x, z, height_above_ground;
};

struct Course {
  // Height field: k, spacing, R = 2^(k+1) + 1 vertices a side, row-major (row = z).
  int size_log2 = 0;
  double spacing = 0;
  int verts = 0;
  std::vector<float> heights;
  std::vector<uint8_t> tiles;  // Q x Q, Q = 2^k
  std::vector<Point2> centre;  // centre line sampled every kCentreStep feet, closed
  std::vector<double> width;   // track width at each centre sample (feet)
  double lap_length = 0;
  std::vector<Feature> features;
  std::vector<StartGate> gates;
  std::vector<Checkpoint> checkpoints;
  std::vector<TrackCamera> cameras;

  double world_size() const { return spacing * (verts - 1); }
  float height(int col, int row) const { return heights[size_t(row) * size_t(verts) + size_t(col)]; }
  // Bilinear height between vertices (for placing things; the game uses its own triangulation).
  double height_at(double x, double z) const;
};

constexpr double kCentreStep = 1.0;

// The default track, "Rabbit Hill". Deterministic: the same bytes every run.
Course make_rabbithill();

// Human-readable summary: size, lap length, gate and checkpoint counts, features.
std::string describe(const Course& c);

}  // namespace rv::datagen
