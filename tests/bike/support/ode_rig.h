#pragma once
// A bare ODE world for tests that pin down joint and torque signs on small rigs
// of plain bodies, without a bike.
#include <gtest/gtest.h>
#include <ode/ode.h>

namespace rv::test {

class OdeRig : public ::testing::Test {
 protected:
  void SetUp() override {
    dInitODE2(0);
    world = dWorldCreate();
    dWorldSetGravity(world, 0, -32, 0);
  }
  void TearDown() override {
    dWorldDestroy(world);
    dCloseODE();
  }
  dBodyID sphere(double mass, double x, double y, double z, double radius = 0.5) {
    dBodyID b = dBodyCreate(world);
    dMass m;
    dMassSetSphereTotal(&m, mass, radius);
    dBodySetMass(b, &m);
    dBodySetPosition(b, x, y, z);
    return b;
  }
  dWorldID world = nullptr;
};

}  // namespace rv::test
