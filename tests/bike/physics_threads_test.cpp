// The world step shares its islands among the worker pool's threads and still
// gives the same bodies, bit for bit, as ODE's step on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bike/physics.h"
#include "sys/workers.h"

namespace rv {
namespace {

struct IslandRun {
  std::vector<dReal> state;  // every body's position, quaternion and velocities at the end
  bool shared = false;       // the steps went through the pool
};

// 24 islands, each a chain of twelve hinged boxes thrown onto the ground (y = 0)
// with its own spin, touching it through contact joints made every step;
// 80 steps.
IslandRun run_islands(WorkerPool* pool) {
  IslandRun run;
  physics_set_workers(pool);
  PhysicsWorld w;
  EXPECT_TRUE(physics_world_create(w));
  run.shared = w.islands_shared;
  std::vector<dBodyID> bodies;
  for (int i = 0; i < 24; ++i) {
    dBodyID prev = nullptr;
    const double y = 0.4 + 0.1 * (i % 3);
    for (int k = 0; k < 12; ++k) {
      dBodyID b = dBodyCreate(w.world);
      dMass m;
      dMassSetBoxTotal(&m, 10 + k % 4, 1, 0.5, 0.5);
      dBodySetMass(b, &m);
      dBodySetPosition(b, i * 20.0 + k * 1.1, y, 0);
      dBodySetLinearVel(b, 0.1 * (i % 7), 0.5 * (k % 5) - 1, -0.3 * (i % 5));
      dBodySetAngularVel(b, 0.2 * k, 0.05 * i, 1.0);
      if (prev) {
        dJointID hinge = dJointCreateHinge(w.world, nullptr);
        dJointAttach(hinge, prev, b);
        dJointSetHingeAnchor(hinge, i * 20.0 + k * 1.1 - 0.55, y, 0);
        dJointSetHingeAxis(hinge, 0, 0, 1);
      }
      prev = b;
      bodies.push_back(b);
    }
  }
  for (int step = 0; step < 80; ++step) {
    for (dBodyID b : bodies) {
      const dReal* p = dBodyGetPosition(b);
      if (p[1] >= 0.25) continue;
      dContact c{};
      c.surface.mode = kModeSoftErpCfm;
      c.surface.mu = 0.8;
      c.surface.soft_erp = soft_erp(20000, 500);
      c.surface.soft_cfm = soft_cfm(20000, 500);
      c.geom.pos[0] = p[0];
      c.geom.pos[2] = p[2];
      c.geom.normal[1] = 1;
      c.geom.depth = 0.25 - p[1];
      dJointAttach(dJointCreateContact(w.world, w.temporary, &c), b, nullptr);
    }
    physics_world_step(w);
  }
  for (dBodyID b : bodies) {
    for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
      run.state.insert(run.state.end(), v, v + 3);
    const dReal* q = dBodyGetQuaternion(b);
    run.state.insert(run.state.end(), q, q + 4);
  }
  physics_world_destroy(w);
  physics_set_workers(nullptr);
  return run;
}

TEST(PhysicsThreads, IslandsSharedAmongThreadsGiveTheSameBodiesBitForBit) {
  const IslandRun alone = run_islands(nullptr);
  EXPECT_FALSE(alone.shared);
  ASSERT_FALSE(alone.state.empty());
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    WorkerPool pool;
    pool.set_threads(threads);
    const IslandRun shared = run_islands(&pool);
    EXPECT_EQ(shared.shared, threads > 1);
    ASSERT_EQ(shared.state.size(), alone.state.size());
    size_t differ = 0;
    for (size_t i = 0; i < alone.state.size(); ++i)
      differ += std::memcmp(&shared.state[i], &alone.state[i], sizeof(dReal)) != 0;
    EXPECT_EQ(differ, 0u) << "values that differ";
  }
}

}  // namespace
}  // namespace rv
