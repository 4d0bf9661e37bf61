#pragma once
// The physics fixture with the suspension and the drivetrain in the bike step and
// a test-only rider hold, for the suspension and engine tests.
#include <cstdint>

#include "bike/support/physics_fixture.h"

namespace rv::test {

constexpr uint8_t kFlagsDefault = 0x01 | 0x04 | 0x08 | 0x80;  // created, front only, front antilock, realign

// The settings a new bike starts with, t being the spring and preload position
// within the row's range.
void drive_defaults(Rider& r, float spring_t = 0.5f, float preload_t = 0.5f);

struct DriveFixture : PhysicsFixture {
  DriveFixture();
  Rider& bike(float spring_t = 0.5f, float preload_t = 0.5f);
};

}  // namespace rv::test
