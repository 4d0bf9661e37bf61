#pragma once
// Deterministic noise for the procedural pictures: integer hashing, smooth value
// noise (plain or tiling), sums of octaves, and cellular noise for pebbles and
// clods. Every function is a pure function of its arguments.
#include <cstdint>

namespace rv::datagen {

uint32_t hash2(uint32_t x, uint32_t y, uint32_t seed);
// Uniform in [0, 1) from a lattice point.
double hash01(int x, int y, uint32_t seed);

// Value noise in [0, 1) tiling with the given period (lattice cells).
double tile_noise(double x, double y, int period, uint32_t seed);
// Value noise in [0, 1) that never repeats (within 2^31 cells).
double value_noise(double x, double y, uint32_t seed);

// Octaves of tiling noise over a square of `period` base cells: x and y in
// base cells; each octave doubles the period so the sum tiles too. In [0, 1).
double tile_fbm(double x, double y, int period, int octaves, uint32_t seed);
// The same without tiling.
double fbm(double x, double y, int octaves, uint32_t seed);

struct Cellular {
  double f1 = 0, f2 = 0;  // distances to the nearest and second nearest point
  uint32_t id = 0;        // hash of the nearest point's cell
  double px = 0, py = 0;  // the nearest point
};
// One jittered point per lattice cell, tiling with the period (cells).
Cellular tile_cellular(double x, double y, int period, uint32_t seed);

}  // namespace rv::datagen
