#include "shapes.h"

#include <cmath>
#include <cstdio>

namespace rv::datagen {
namespace {

struct Sphere {
  double x, y, z, r, mu, kp, kd;
};

std::string shp(const std::vector<Sphere>& spheres) {
  std::string out = std::to_string(spheres.size()) + "\n";
  char line[160];
  for (const Sphere& s : spheres) {
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.3f %.1f %.1f\n", s.x, s.y, s.z, s.r, s.mu, s.kp,
                  s.kd);
    out += line;
  }
  return out;
}

// Plastics and frame parts slide; tyres and the rider grip.
constexpr double kBodyMu = 0.5, kRiderMu = 0.9, kTyreMu = 1.0;
constexpr double kKp = 5000, kKd = 500;

// Spheres around a wheel's ring (body origin at the axle, spinning about x).
std::vector<Sphere> wheel(double ring, double tube) {
  std::vector<Sphere> s;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < 8; ++i) {
    double a = i * pi / 4;
    s.push_back({0, ring * std::cos(a), ring * std::sin(a), tube, kTyreMu, kKp, kKd});
  }
  return s;
}

}  // namespace

const char* const kGenericShapeNames[7] = {
    "generic_frame.shp", "generic_fork_upper.shp", "generic_fork_lower.shp", "generic_swingarm.shp",
    "front_wheel.shp",   "rear_wheel.shp",         "generic_rider.shp"};

std::vector<std::pair<std::string, std::string>> shape_files() {
  // Body origins are the build-pose body positions of the bike rows: frame
  // (0, 1.98, 3.6), upper fork (0, 2.9, 2.16), lower fork (0, 1.77, 1.59),
  // swingarm (0, 1.34, 4.99), axles, rider (0, 4.5, 4.12). The bike faces -z.
  std::vector<Sphere> frame = {
      {0, -0.48, -0.60, 0.55, kBodyMu, kKp, kKd},                                              // engine
      {0, -0.78, -0.30, 0.35, kBodyMu, kKp, kKd},                                              // skid plate
      {0, 0.72, -0.80, 0.45, kBodyMu, kKp, kKd},                                               // tank
      {-0.5, 0.52, -1.00, 0.30, kBodyMu, kKp, kKd},                                            // shrouds
      {0.5, 0.52, -1.00, 0.30, kBodyMu, kKp, kKd},  {0, 0.92, 0.60, 0.40, kBodyMu, kKp, kKd},  // seat
      {0, 0.72, 2.00, 0.35, kBodyMu, kKp, kKd},                                                // rear fender
  };
  std::vector<Sphere> fork_upper = {
      {-1.0, 1.10, 0.70, 0.20, kBodyMu, kKp, kKd},  // bar ends
      {1.0, 1.10, 0.70, 0.20, kBodyMu, kKp, kKd},
      {0, 1.00, 0.55, 0.25, kBodyMu, kKp, kKd},   // bar clamp
      {0, 0.20, -0.30, 0.35, kBodyMu, kKp, kKd},  // number plate
  };
  std::vector<Sphere> fork_lower = {
      {0, 0.63, -0.39, 0.30, kBodyMu, kKp, kKd},       // front fender
      {-0.42, -0.40, -0.30, 0.15, kBodyMu, kKp, kKd},  // fork legs
      {0.42, -0.40, -0.30, 0.15, kBodyMu, kKp, kKd},
  };
  std::vector<Sphere> swingarm;
  for (double t : {0.2, 0.5, 0.8})
    swingarm.push_back({0, 0.26 + (-0.30 - 0.26) * t, -0.91 + (1.01 + 0.91) * t, 0.25, kBodyMu, kKp, kKd});
  std::vector<Sphere> rider = {
      {0, 0.85, -0.80, 0.45, kRiderMu, kKp, kKd},       // head
      {0, 0.20, -0.30, 0.55, kRiderMu, kKp, kKd},       // torso
      {0, -0.55, 0.55, 0.50, kRiderMu, kKp, kKd},       // hips
      {-0.70, -0.90, -0.20, 0.30, kRiderMu, kKp, kKd},  // knees
      {0.70, -0.90, -0.20, 0.30, kRiderMu, kKp, kKd},
  };
  // The starting gate as it lies once dropped: a plate hinged across the lane
  // at the origin, reaching 2.5 ft back towards the riders (+z), sunk in its
  // slot so that tyres roll over it. The race stands it up by swinging its back
  // edge up 3/16 of a half turn about x, in front of the waiting front wheel.
  std::vector<Sphere> gate;
  for (double z : {0.8, 1.6, 2.3})
    for (double x : {-1.1, 0.0, 1.1}) gate.push_back({x, -0.6, z, 0.35, kBodyMu, kKp, kKd});

  // A hay bale 4 ft long across x, 2 ft deep and high, standing on the ground.
  std::vector<Sphere> bale;
  for (double x : {-1.0, 0.0, 1.0}) bale.push_back({x, 1.0, 0, 1.0, 0.7, kKp, kKd});

  return {
      {kGenericShapeNames[0], shp(frame)},
      {kGenericShapeNames[1], shp(fork_upper)},
      {kGenericShapeNames[2], shp(fork_lower)},
      {kGenericShapeNames[3], shp(swingarm)},
      {kGenericShapeNames[4], shp(wheel(0.8333, 0.3333))},
      {kGenericShapeNames[5], shp(wheel(0.75, 0.3333))},
      {kGenericShapeNames[6], shp(rider)},
      {"startgate.shp", shp(gate)},
      {"haybale.shp", shp(bale)},
  };
}

}  // namespace rv::datagen
