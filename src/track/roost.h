#pragma once
// Roost: the dirt a slipping or splashing wheel throws up, drawn as billboard
// particles from a fixed pool of 2000 that never allocates while riding.
//
// The pool holds each particle's whole state (position, velocity, size, colour
// and a copy of the roost record that made it); its billboards in the track's
// scenery list only mirror it for drawing.
#include <cstdint>
#include <random>
#include <vector>

#include "common/vec.h"
#include "track/tileinfo.h"

namespace rv {

constexpr int kRoostParticles = 2000;

struct RoostParticle {
  Vec3 position;
  Vec3 velocity;
  float size = 0;
  uint8_t rgba[4] = {0, 0, 0, 0};
  RoostRecord roost;
  int billboard = -1;
  int next = -1;  // the free list's next
};

// One wheel's contact this tic, as the wheel contact sees it.
struct RoostWheel {
  bool contact = false;
  Vec3 point;             // contact point P
  Vec3 normal;            // ground normal N (unit)
  Vec3 surface_velocity;  // Vc: velocity of the wheel's surface at P
  Vec3 centre;            // wheel body position
  Vec3 velocity;          // V: wheel body linear velocity
  Vec3 angular_velocity;  // W
  Vec3 axle;              // the wheel body's x axis (unit)
};

constexpr float kRoostFrontSpread = 3.14159265358979f / 8;
constexpr float kRoostRearSpread = 2 * 3.14159265358979f;

// Creates the pool's hidden billboards (track load) and links every particle
// into the free list.
void roost_create_billboards();
// Race reset: every particle back to the free list, billboards hidden.
void roost_reset();
// Track unload: the billboards go with the scenery lists, so the pool forgets
// their ids (nothing is shown or hidden).
void roost_forget_billboards();

// 1, or 0 when the pool is empty and the particle is dropped.
int spawn_roost_particle(Vec3 position, Vec3 velocity, const RoostRecord& roost);

// Ground height under a point; the terrain's height query.
using GroundHeightFn = float (*)(float x, float z);
// One tic of flight; particles that fall below the ground return to the pool.
void step_roost_particles(GroundHeightFn ground_height);

// Throws roost for one wheel on the given ground type (the type under the
// contact point). budget caps the particles of each roost slot; max_spread is
// kRoostFrontSpread or kRoostRearSpread. tic picks the splash side of each
// particle. Draws from the race's generator. Returns the particles spawned.
int emit_roost(const RoostWheel& wheel, const GroundType& ground, int budget, float max_spread, int64_t tic,
               std::mt19937& rng);

// The same on the loaded track: the ground type under the contact point and the
// terrain's heights.
int emit_roost(const RoostWheel& wheel, int budget, float max_spread, int64_t tic, std::mt19937& rng);
void step_roost_particles();

// A sphere the flying dirt may hit (a rider's body), and how many live
// particles are inside it coming at it faster than a speed relative to it
// (not those flying away, such as the rider's own roost).
struct RoostTarget {
  Vec3 centre;
  Vec3 velocity;
  float radius = 1;
  int hits = 0;
};
// Counts every target's hits among the live particles (one walk of the pool).
void roost_hits(RoostTarget* targets, int count, float min_speed);

int roost_live_count();
// Copies of the live particles, newest first (tests and debugging).
std::vector<RoostParticle> roost_live_particles();

}  // namespace rv
