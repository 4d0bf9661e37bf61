#include "bike/physics.h"

namespace rv {

namespace {
bool g_ode_initialised = false;
PhysicsWorld g_world;
}  // namespace

int physics_world_create(PhysicsWorld& w) {
  if (!g_ode_initialised) {
    if (!dInitODE2(0)) return 0;
    g_ode_initialised = true;
  }
  w.world = dWorldCreate();
  if (!w.world) return 0;
  // ODE's default error reduction (0.2) and constraint force mixing (1e-10)
  // are kept: the contact parameters are tuned against them.
  dWorldSetGravity(w.world, 0, -kGravity, 0);
  w.temporary = dJointGroupCreate(0);
  if (!w.temporary) {
    dWorldDestroy(w.world);
    w.world = nullptr;
    return 0;
  }
  physics_world_apply_threads(w);
  return 1;
}

void physics_world_destroy(PhysicsWorld& w) {
  if (w.temporary) dJointGroupDestroy(w.temporary);
  if (w.world) dWorldDestroy(w.world);
  w = PhysicsWorld{};
}

void physics_world_step(PhysicsWorld& w) {
  dWorldStep(w.world, kTic);
  dJointGroupEmpty(w.temporary);
}

void physics_discard_temporary(PhysicsWorld& w) {
  dJointGroupEmpty(w.temporary);
}

int physics_init() {
  if (g_world.world) return 1;
  return physics_world_create(g_world);
}

void physics_shutdown() {
  physics_world_destroy(g_world);
  // dCloseODE is left out on purpose: tests create and destroy worlds many
  // times per process and ODE's global data is cheap to keep.
}

PhysicsWorld& physics_world() {
  return g_world;
}

}  // namespace rv
