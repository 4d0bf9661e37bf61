#pragma once
// A physics world with an in-memory ground for the bike tests: bikes built in
// their own world (several fixtures can run side by side), an injected tic
// counter, and run_tics, which runs one race tic in the race's order:
// collisions -> world step -> discard the one-step joints -> controls -> bike step.
//
// Contacts are the real ones (bike_terrain_collide); the bikes carry the
// collision shapes the build generates into RV_BINARY_DIR "/bin", read through
// the files layer as the game reads them.
#include <functional>
#include <memory>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "track/terrain.h"

namespace rv::test {

enum class GroundShape {
  Flat,   // y = 0
  Ramp,   // rises 1 in 4 towards -z from z = 48, ahead of a bike at the centre
  Bumps,  // 0.5 ft swells, 12 ft apart, across the bike's path
  Hill,   // a 30° hill rising towards -z everywhere, as steep as a bike is started on
};
float fixture_ground_height(GroundShape shape, float x, float z);

// Centre of the fixture ground; bikes are placed here by default.
constexpr float kFixtureCentre = 64.0f;

class PhysicsFixture {
 public:
  // Resets the bike module's clock.
  explicit PhysicsFixture(GroundShape ground = GroundShape::Flat);
  ~PhysicsFixture();
  PhysicsFixture(const PhysicsFixture&) = delete;
  PhysicsFixture& operator=(const PhysicsFixture&) = delete;

  // A bike of the named row in this world, moved so that its frame stands over
  // (x, z), placed on the ground and then lifted by `lift` feet.
  Rider& add_bike(const char* model = "cr125", float lift = 0, float x = kFixtureCentre,
                  float z = kFixtureCentre);

  // The fixture's height field with its ground types (none = the default type).
  Ground ground_view() const;
  // Contacts of every rider with the ground, into the temporary group, and
  // with each other when riders_touch is set.
  void collide();
  // Whether the rider touches the ground (no joints, no forces).
  bool touches_ground(const Rider& r) const;

  // Called for every rider after the world step and before its bike step.
  using Controls = std::function<void(PhysicsFixture& f, Rider& r)>;
  // One race tic, then the tic counter advances.
  void step(const Controls& controls = {});
  void run_tics(int n, const Controls& controls = {});

  // Sum of the wheel contact forces of the last world step on the wheels (lbf).
  Vec3 wheel_load(const Rider& r) const;

  PhysicsWorld world;
  Terrain terrain;
  GroundShape ground;
  std::vector<GroundFriction> types;  // indexed by the tile map (all 0)
  int tic = 0;
  bool riders_touch = false;
  std::vector<std::unique_ptr<Rider>> riders;
};

}  // namespace rv::test
