// Bikes let go at rest above the ground settle on it whatever setup the menus
// allow: the world step never meets constraints it cannot solve, and no body
// ever drops below the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

#include "bike/bike.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "files/settings.h"
#include "support/physics_fixture.h"
#include "track/terrain.h"

namespace rv {
namespace {

using test::GroundShape;
using test::PhysicsFixture;

// ODE's messages (a constraint solve it gave up on among them), counted
// instead of printed.
int g_ode_messages = 0;
std::string g_first_message;
void count_message(int num, const char* msg, va_list ap) {
  if (g_ode_messages++ > 0) return;
  char text[256];
  std::vsnprintf(text, sizeof text, msg, ap);
  g_first_message = std::to_string(num) + ": " + text;
}

struct BikeSetup {
  const char* name;
  std::function<void(Rider&)> apply;
};

// The menus' defaults applied as the race applies them, with Arcade Physics as given.
void menu_defaults(Rider& r, bool arcade) {
  settings_reset();
  choice_set_text(settings().setup.bike, bike_model_row(r.model)->name);
  choice_select(settings().setup.arcade, arcade ? 1 : 0);
  ASSERT_EQ(bike_setup_apply(r), 1);
  settings_reset();
}

TEST(BikeDrop, EverySetupSettlesOnTheGround) {
  dSetMessageHandler(count_message);
  // One bike of each engine class.
  const char* const bikes[] = {"rs50yz", "cr125", "kx250(2006)", "yz250f(2017)", "crf450(2018)"};
  // The creation values with one aid switched from them (the menus' own value
  // where it differs), each with Arcade Physics off and on.
  const BikeSetup aids[] = {
      {"no aid switched", [](Rider&) {}},
      {"dab when stopped", [](Rider& r) { set_auto_dab(r, 1); }},
      {"no realign after fall", [](Rider& r) { set_auto_align(r, 0); }},
      {"no front antilock", [](Rider& r) { set_front_antilock(r, 0); }},
      {"rear antilock", [](Rider& r) { set_rear_antilock(r, 1); }},
      {"automatic shifting", [](Rider& r) { set_auto_shift(r, 1); }},
      {"no stop wheelies", [](Rider& r) { set_stop_wheelies(r, 0); }},
      {"stop wheelies", [](Rider& r) { set_stop_wheelies(r, 3); }},
      {"rider vertical damping 0.5", [](Rider& r) { set_rider_damping(r, 0.5f, r.rider_zdamping); }},
      {"rider forward damping 0.5", [](Rider& r) { set_rider_damping(r, r.rider_ydamping, 0.5f); }},
  };
  std::vector<BikeSetup> setups;
  for (bool arcade : {false, true}) {
    for (const BikeSetup& a : aids)
      setups.push_back({a.name, [&a, arcade](Rider& r) {
                          a.apply(r);
                          set_arcade(r, arcade ? 1 : 0);
                        }});
    setups.push_back({"the menus' defaults", [arcade](Rider& r) { menu_defaults(r, arcade); }});
  }
  for (const char* bike : bikes)
    for (GroundShape ground : {GroundShape::Flat, GroundShape::Hill})
      for (float lift : {0.1f, 1.0f, 3.0f})
        for (size_t k = 0; k < setups.size(); ++k) {
          const bool arcade = k >= setups.size() / 2;
          SCOPED_TRACE(testing::Message()
                       << bike << (ground == GroundShape::Flat ? " on flat ground" : " on a 30° hill")
                       << ", let go " << lift << " ft up, " << setups[k].name
                       << (arcade ? ", arcade" : ", no arcade"));
          PhysicsFixture f(ground);
          const Ground g = f.ground_view();
          rider_controls_set_ground(&g);
          Rider& r = f.add_bike(bike, lift);
          setups[k].apply(r);
          ASSERT_EQ(r.arcade, arcade ? 1 : 0);
          g_ode_messages = 0;
          double lowest = INFINITY;
          // A bike that fails falls through within the first second; five
          // show it resting.
          for (int t = 0; t < 5 * 128; ++t) {
            f.step();
            for (dBodyID b : r.bodies) {
              const dReal* p = dBodyGetPosition(b);
              lowest = std::fmin(lowest, p[1] - terrain_height_at(f.terrain, float(p[0]), float(p[2])));
            }
          }
          rider_controls_set_ground(nullptr);
          EXPECT_EQ(g_ode_messages, 0) << g_first_message;
          EXPECT_GT(lowest, 0) << "a body's centre went below the ground";
        }
  dSetMessageHandler(nullptr);
}

}  // namespace
}  // namespace rv
