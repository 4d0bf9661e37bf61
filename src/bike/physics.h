#pragma once
// The rigid-body world the bikes live in: ODE in double precision, gravity
// (0, -32, 0) ft/s², advanced by the exact solver in steps of one tic, and the
// temporary joint group that holds every joint living for a single step
// (contacts, springs, tethers, the controls' angular motors).
//
// The program has one world (physics_world()); tests and benchmarks build their
// own PhysicsWorld so that several can run side by side.
#include <ode/ode.h>

#include "common/tic.h"

static_assert(sizeof(dReal) == 8, "ODE must be built in double precision");

namespace rv {

class WorkerPool;

// One simulation tic, seconds.
constexpr double kGravity = 32.0;  // ft/s², downwards

// Contact mode bits used by the one-step joints, as ODE numbers them in the
// version we build against (soft ERP, soft CFM, friction pyramid both ways).
constexpr int kModeSoftErpCfm = 0x0018;
constexpr int kModeSoftPyramid = 0x3018;

struct PhysicsWorld {
  dWorldID world = nullptr;
  dJointGroupID temporary = nullptr;  // emptied after every step
  bool islands_shared = false;        // steps through the worker pool
};

// Initialises ODE (once per process) and creates w. 1 on success.
int physics_world_create(PhysicsWorld& w);
// Destroys the group and the world; bodies and joints in it go with it.
void physics_world_destroy(PhysicsWorld& w);
// dWorldStep by one tic, then empties the temporary group.
void physics_world_step(PhysicsWorld& w);
// Empties the temporary group without stepping.
void physics_discard_temporary(PhysicsWorld& w);

// The worker pool a world step shares its islands among: the program's world
// and every world created afterwards; null or a pool of one thread keeps the
// step on the caller. Call it between steps. The results are the same bit for
// bit for any thread count. A world sharing its islands keeps the pool it was
// given: the pool must outlive it, or the world be given share = false first.
void physics_set_workers(WorkerPool* pool);
// Whether w's steps share their islands among the pool's threads (when it has
// more than one): the race turns it off for a handful of riders, whose few
// islands are quicker on one thread. physics_world_create shares.
void physics_world_apply_threads(PhysicsWorld& w, bool share = true);

// The program's world: created at start-up, destroyed at exit.
int physics_init();
void physics_shutdown();
PhysicsWorld& physics_world();

// Spring and damper (lbf/ft, lbf·s/ft) as a soft contact's error reduction and
// constraint force mixing over one tic.
inline double soft_erp(double kp, double kd) {
  return kTic * kp / (kTic * kp + kd);
}
inline double soft_cfm(double kp, double kd) {
  return 1.0 / (kTic * kp + kd);
}

}  // namespace rv
