// Scripts in a race on the generated Rabbit Hill: the track's script started
// by the reset and run first in every tic, the natives over real riders,
// statues and billboards, and races that go on whatever a script does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/rider.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/support/generated_track_test.h"
#include "render/scene.h"
#include "script/script.h"
#include "script/script_natives.h"
#include "sound/sound.h"
#include "support/messages.h"
#include "support/test_home.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

// The game's own calls: the script starts with the reset, its tic handler
// runs first in each tic.
void start_script(const char* key) {
  if (key)
    script_load(("@" + std::string(key) + "/frills.js").c_str());
  else
    script_unload();
}

RiderControls hold(int, int, const Rider&) {
  RiderControls c;
  c.front_brake = c.rear_brake = 1;
  c.clutch = 0;
  c.dab = 1;
  return c;
}

class ScriptRace : public test::GeneratedTrackTest {
 protected:
  void SetUp() override {
    test::use_test_home(home);
    test::GeneratedTrackTest::SetUp();
    script_module_reset();
    script_natives_reset();
    ScriptLimits l;
    l.call_seconds = 0.05;
    l.load_seconds = 0.5;
    script_set_limits(l);
    RaceHooks hooks;
    hooks.tic_begin = script_tic;
    hooks.track_script = start_script;
    race_set_hooks(hooks);
  }
  void TearDown() override {
    script_module_reset();
    test::GeneratedTrackTest::TearDown();
  }
  // Starts a race of n riders held at the gate on Rabbit Hill, with this text
  // as its script in place of its own (its own for null).
  void start(int riders, const char* frills, const char* track = "rabbithill") {
    if (frills) home.write(std::string(track) + "/frills.js", frills);
    RaceDriverSetup setup;
    setup.riders = riders;
    setup.track = track;
    ASSERT_EQ(race_driver_start(setup, hold), 1);
  }
  // The value of a JavaScript expression in the track's script.
  double number(const std::string& expression) {
    ScriptContext* c = script_current();
    EXPECT_NE(c, nullptr);
    if (!c) return NAN;
    EXPECT_EQ(script_eval(c, "function value__() { return +(" + expression + "); }"), 1)
        << script_error_text(c);
    const double v = script_call(c, "value__", nullptr, 0);
    EXPECT_STREQ(script_error_text(c), "") << expression;
    return v;
  }
  bool holds(const std::string& condition) { return number("(" + condition + ") ? 1 : 0") == 1; }
};

TEST_F(ScriptRace, TheResetStartsTheTracksScriptAndItsTicHandlerRunsFirst) {
  // The tic handler sees the tic before the race moves it on, and the riders
  // where the last tic left them.
  start(2,
        "var tics = [], frames = 0;"
        "rv.tic_handler = function (s) { tics.push(Math.round(s * rv.tics_per_second)); };"
        "rv.frame_handler = function () { ++frames; throw new Error('every frame'); };");
  ASSERT_NE(script_current(), nullptr);
  race_driver_run(3);
  EXPECT_TRUE(holds("tics.join() === '0,1,2'"));
  // A frame handler that throws every frame keeps being called, silently.
  messages_reset();
  for (int i = 0; i < 3; ++i) script_frame();
  EXPECT_EQ(number("frames"), 3);
  EXPECT_STREQ(script_error_text(script_current()), "");  // the last call was the check's own
  EXPECT_TRUE(test::messages_shown().empty());
  // Watching an online race shows the tic 127 behind, never below 0.
  RaceClock& clock = race_clock();
  clock.remote_delay = 127;
  clock.tic = 100;
  script_tic();
  clock.tic = 300;
  script_tic();
  EXPECT_TRUE(holds("tics.slice(3).join() === '0,173'"));
}

TEST_F(ScriptRace, ATrackWithoutAScriptHasNone) {
  start(1, nullptr, "dunehollow");
  EXPECT_EQ(script_current(), nullptr);
  script_frame();
  script_tic();
  race_driver_run(2);
}

// Rabbit Hill's own script runs through the gate drop without an error: the
// crowd by the start jumps at the drop and the marshals' flags wave.
TEST_F(ScriptRace, RabbitHillsOwnScript) {
  messages_reset();
  start(2, nullptr);
  ScriptContext* c = script_current();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(test::messages_shown().empty()) << test::messages_shown()[0];
  ASSERT_TRUE(holds("FLAGS.length > 0 && CROWDS.length > 0 && CROWDS[0].members.length > 0"));
  const int first = track_first_own_billboard();
  const auto y_of = [&](const std::string& b) { return billboards()[size_t(first + number(b))].position.y; };
  const float crowd_rest = y_of("CROWDS[0].members[0].b"), flag_rest = y_of("FLAGS[0].b");
  float crowd_top = crowd_rest;
  RaceClock& clock = race_clock();
  for (int i = -4; i < 64; ++i) {
    clock.tic = clock.gate_drop_tic + 8 * i;
    script_tic();
    EXPECT_STREQ(script_error_text(c), "");
    script_frame();
    EXPECT_STREQ(script_error_text(c), "");
    crowd_top = std::max(crowd_top, y_of("CROWDS[0].members[0].b"));
  }
  EXPECT_TRUE(holds("horn_done"));
  EXPECT_GT(crowd_top, crowd_rest + 0.3f);
  EXPECT_NE(y_of("FLAGS[0].b"), flag_rest);
  EXPECT_TRUE(test::messages_shown().empty());
}

// The race goes on whatever the script does in its handlers: a handler that
// loops for ever is interrupted every call until it has used up its chances,
// and one that allocates without end runs into the cap each time.
TEST_F(ScriptRace, RacesGoOnPastScriptsThatHangOrHoard) {
  start(1,
        "var loops = 0, hoard = [];"
        "rv.tic_handler = function () { ++loops; for (;;) {} };"
        "rv.frame_handler = function () { for (;;) hoard.push(new Uint8Array(1 << 20)); };");
  messages_reset();
  const int tic = race_clock().tic;
  race_driver_run(5);
  EXPECT_EQ(race_clock().tic, tic + 5);
  ScriptContext* c = script_current();
  EXPECT_EQ(number("loops"), script_limits().strikes) << "not called again once stopped";
  const auto shown = test::messages_shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("rv.tic_handler_ ran over its 50 ms and was interrupted"), std::string::npos)
      << shown[0];
  EXPECT_NE(shown[1].find("rv.tic_handler_ ran over its 50 ms 3 times"), std::string::npos) << shown[1];
  for (int i = 0; i < 2; ++i) {
    script_frame();
    EXPECT_EQ(std::string(script_error_text(c)).substr(0, 24), "RangeError: out of memor");
    EXPECT_LE(script_heap_used(c), script_limits().heap_bytes);
  }
  EXPECT_EQ(number("hoard.length > 0 ? 1 : 0"), 1);
}

TEST_F(ScriptRace, RiderFactsFromTheNatives) {
  start(3, "");
  race_driver_run(128);
  const auto& order = running_order();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(number("rv.get_running_count()"), 3);
  EXPECT_EQ(number("rv.get_running_order_slot(0)"), order[0].slot) << "index 0 is the leader";
  EXPECT_EQ(number("rv.get_running_order().length"), 3);
  // Timing: no lap position crossed yet at the gate; an empty slot has none.
  EXPECT_EQ(number("rv.get_timing_position(1)"), 0);
  EXPECT_EQ(number("rv.get_timing(1, 0)"), -0.0078125);
  EXPECT_EQ(number("rv.get_timing(7, 0)"), -1);
  EXPECT_EQ(number("rv.get_timing_position(7)"), -1);
  EXPECT_EQ(number("rv.get_gate_drop_time()"), -1) << "before the drop";
  EXPECT_EQ(number("rv.get_finish_laps()"), race_clock().laps);
  EXPECT_TRUE(holds("rv.get_rider_number(2) === '" + slot_number(2) + "'"));
  const BikeModel* row = bike_model_row(slot_rider(0)->model);
  EXPECT_TRUE(holds("rv.get_bike_model(0) === '" + std::string(row->name, strnlen(row->name, 16)) + "'"));
  EXPECT_TRUE(holds("rv.get_bike_model(7) === '' && rv.get_rider_number(-1) === ''"));
  const Vec3 p = bike_frame_position(*slot_rider(1));
  EXPECT_NEAR(number("rv.get_position(1)[0]"), p.x, 1e-3);
  EXPECT_NEAR(number("rv.get_position(1)[2]"), p.z, 1e-3);
  EXPECT_EQ(number("rv.get_rider_down(1)"), 0);
  // A bike standing at the gate touches the ground with both wheels; the
  // ground speed of its contact is about nothing.
  EXPECT_GT(number("rv.get_rear_contact_depth(0)"), 0);
  EXPECT_EQ(number("rv.get_rear_contact_position(0, [])"), 1);
  EXPECT_LT(number("(function () { var v = []; rv.get_rear_contact_velocity(0, v);"
                   "  return Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); })()"),
            1.0);
  EXPECT_TRUE(
      holds("(function () { var v = [9, 9, 9]; return rv.get_front_contact_slip(9, v) === 0 &&"
            "  v.join() === '0,0,0'; })()"));
  race_clock().tic = race_clock().gate_drop_tic;
  EXPECT_EQ(number("rv.get_gate_drop_time()"), race_clock().gate_drop_tic * 0.0078125);
}

// Arguments of the wrong types count as 0 or "" and numbers that stand for
// indexes never reach anything outside the lists, whatever they hold.
TEST_F(ScriptRace, WrongTypesGiveTheDefaults) {
  start(2, "");
  struct Case {
    const char* expression;
    double value;
  } cases[] = {
      {"rv.get_timing_position('x')", 0},  // "x" counts as slot 0, which rides
      {"rv.get_timing_position(0.9)", 0},  // truncated toward zero
      {"rv.get_timing_position(-0.9)", 0},
      {"rv.get_timing_position(NaN)", -1},
      {"rv.get_timing_position(Infinity)", -1},
      {"rv.get_timing_position(-1e300)", -1},
      {"rv.get_timing_position(2.5e9)", -1},
      {"rv.get_timing(0, Infinity)", -1 * 0.0078125},
      {"rv.get_running_order_slot(1e300)", 0},
      {"rv.get_running_order_position(NaN)", 0},
      {"rv.get_running_order_time({})", 0},
      {"rv.get_rider_down(null)", 0},
      {"rv.get_front_contact_depth(-Infinity)", 0},
      {"rv.move_billboard(NaN, 1, 2, 3)", 0},
      {"rv.move_billboard(0, Infinity, 2, 3)", 0},
      {"rv.size_billboard(0, NaN)", 0},
      {"rv.move_statue(1e10, 1, 2, 3, 0)", 0},
      {"rv.start_sound(NaN)", 0},
      {"rv.set_sound_vol(1e300, 1)", 0},
      {"rv.begin_custom_frame(-1)", 0},
      {"rv.paste_custom_frame(1, NaN, 0, 0, 0, 0, 1, 1)", 0},
      {"rv.get_elevation('a', {})", terrain_height_at(terrain(), 0, 0)},
  };
  for (const Case& k : cases) EXPECT_EQ(number(k.expression), k.value) << k.expression;
  // An argument that must be an array but is undefined raises an error inside
  // the script, which its caller sees.
  ScriptContext* c = script_current();
  for (const char* call :
       {"rv.get_position_(0);", "rv.get_position_(0, 5);", "rv.pose_statue(0, 1, null, [], []);"}) {
    EXPECT_EQ(script_eval(c, call), 0) << call;
    EXPECT_EQ(std::string(script_error_text(c)).substr(0, 10), "TypeError:") << call;
  }
  // Files a script names stay inside the game's folders.
  messages_reset();
  EXPECT_EQ(number("rv.read_texture('/etc/passwd') + rv.read_texture('../../x.png')"), 0);
  EXPECT_EQ(number("rv.add_sound('/etc/passwd')"), -1);
  const auto shown = test::messages_shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("@rabbithill/frills.js"), std::string::npos) << shown[0];
}

TEST_F(ScriptRace, MessagesAreBudgeted) {
  start(1, "");
  messages_reset();
  number("(function () { for (var i = 0; i < 50; i++) rv.message('line ' + i); return 0; })()");
  const auto shown = test::messages_shown();
  EXPECT_GE(shown.size(), 1u);
  EXPECT_LE(shown.size(), size_t(2 * kScriptMessagesPerSecond));
  EXPECT_EQ(shown[0], "line 0");
}

TEST_F(ScriptRace, LapArithmeticFollowsTheTimingRules) {
  start(1, "");
  const TimingGates& g = timing_gates();
  ASSERT_GT(g.normal_lap_length, 0);
  EXPECT_EQ(number("rv.first_lap_length"), g.first_lap_length);
  EXPECT_EQ(number("rv.normal_lap_length"), g.normal_lap_length);
  EXPECT_EQ(number("rv.lap_to_index(0)"), 0);
  for (int lap = 1; lap <= 6; ++lap) {
    const std::string line = "rv.lap_to_index(" + std::to_string(lap) + ")";
    EXPECT_EQ(number(line), double(lap_line(g, lap))) << lap;
    // Crossing the lap line moves the rider to the position after it: that is
    // where the lap counts as completed.
    EXPECT_EQ(number("rv.index_to_lap(" + line + " + 1)"), lap) << lap;
    EXPECT_EQ(number("rv.index_to_lap(" + line + " + 1)"), laps_completed(g, int(lap_line(g, lap)) + 1));
    EXPECT_EQ(number("rv.index_to_lap(" + line + ")"), lap - 1) << lap;
  }
}

TEST_F(ScriptRace, StatuesPosedAndMoved) {
  start(1, "");
  const int first = track_first_own_statue();
  ASSERT_GT(first, 0) << "the starting gates' statues come before the track's own";
  const int a = add_statue(100, 0, 100, 0, "@tent.jm", "@tent.png", nullptr) - first;
  const int b = add_statue(110, 0, 100, 0, "@tent.jm", "@tent.png", nullptr) - first;
  const std::string sa = std::to_string(a), sb = std::to_string(b);
  const std::string bone1 = "[1, 2, 3], [4, 5, 6], [0, 1, 0, -1, 0, 0, 0, 0, 1]";
  // The bone count must lie in 1..32 and is fixed by the first pose.
  EXPECT_EQ(number("rv.pose_statue(" + sa + ", 0, [], [], [])"), 0);
  EXPECT_EQ(number("rv.pose_statue(" + sa + ", 33, [], [], [])"), 0);
  EXPECT_EQ(number("rv.pose_statue(" + sa + ", 1, " + bone1 + ")"), 1);
  EXPECT_EQ(number("rv.pose_statue(" + sa + ", 2, [], [], [])"), 0);
  EXPECT_EQ(number("rv.pose_statue(" + sa + ", 1, [NaN, 0, 0], [0, 0, 0], [1, 0, 0, 0, 1, 0, 0, 0, 1])"), 0);
  const Statue& s = statues()[size_t(first + a)];
  ASSERT_EQ(s.pose.bone_count(), 1);
  EXPECT_EQ(s.pose.centres[0].z, 3);
  EXPECT_EQ(s.pose.translations[0].x, 4);
  // Given as axes (x axis (0, 1, 0), y axis (-1, 0, 0)): kept as the matrix
  // whose columns are the axes.
  const std::array<float, 9> turned{0, -1, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(s.pose.rotations[0], turned);
  // A count of a billion is refused before any element is read.
  EXPECT_EQ(number("(function () { var reads = 0, a = {}; Object.defineProperty(a, 0, {get: function () {"
                   "  ++reads; return 0; }}); rv.pose_statue(" +
                   sb + ", 1e9, a, a, a); return reads; })()"),
            0);

  // Moved like a line of the statues file, or anywhere with any rotation.
  EXPECT_EQ(number("rv.move_statue(" + sb + ", 120, 2, 130, 0)"), 1);
  const Statue& m = statues()[size_t(first + b)];
  EXPECT_EQ(m.position.x, 120);
  EXPECT_NEAR(m.position.y, terrain_height_at(terrain(), 120, 130) + 2, 1e-4);
  EXPECT_EQ(terrain().modified, kTerrainModifiedAll);
  EXPECT_EQ(number("rv.move_statue_absolute(" + sb + ", 1, 2, 3, [0, 1, 0, -1, 0, 0, 0, 0, 1])"), 1);
  EXPECT_EQ(m.rotation, turned);
  EXPECT_EQ(m.position.y, 2);
  // -1 is the last statue made before the track's own: a starting gate's,
  // solid, so it stays where it is; it can still be posed.
  const Vec3 gate = statues()[size_t(first - 1)].position;
  EXPECT_EQ(number("rv.move_statue(-1, 0, 0, 0, 0) + rv.move_statue_absolute(-1, 0, 0, 0, [])"), 0);
  EXPECT_EQ(statues()[size_t(first - 1)].position.x, gate.x);
  EXPECT_EQ(number("rv.pose_statue(-1, 1, " + bone1 + ")"), 1);
  EXPECT_EQ(number("rv.pose_statue(" + std::to_string(-first - 1) + ", 1, " + bone1 + ")"), 0);
}

TEST_F(ScriptRace, BillboardsMovedSizedAndColoured) {
  start(1, "");
  const int first = track_first_own_billboard();
  ASSERT_LT(first, billboard_count());
  EXPECT_EQ(number("rv.move_billboard(-1, 0, 0, 0)"), 0) << "no billboard before the track's own";
  EXPECT_EQ(number("rv.move_billboard(" + std::to_string(billboard_count() - first) + ", 0, 0, 0)"), 0);
  EXPECT_EQ(number("rv.move_billboard(0, 50, 3, 60)"), 1);
  const Billboard& b = billboards()[size_t(first)];
  EXPECT_NEAR(b.position.y, terrain_height_at(terrain(), 50, 60) + 3, 1e-4);
  EXPECT_EQ(number("rv.move_billboard_absolute(0, 1, 2, 3) + rv.size_billboard(0, 7)"), 2);
  EXPECT_EQ(b.position.y, 2);
  EXPECT_EQ(b.size, 7);
  EXPECT_EQ(number("rv.color_billboard(0, 2, -1, 0.5, 1)"), 1);
  const std::array<uint8_t, 4> rgba{255, 0, 128, 255};
  EXPECT_EQ(b.color, rgba);
  EXPECT_EQ(number("rv.color_billboard(0, NaN, 0, 0, 0)"), 1);
  EXPECT_EQ(b.color[0], 0);
}

TEST_F(ScriptRace, GroundAndCamera) {
  start(1, "");
  const Terrain& t = terrain();
  const int q = 1 << t.size_log2;
  EXPECT_EQ(number("rv.get_tile_number(NaN, -5)"), t.tilemap[0]);
  EXPECT_EQ(number("rv.get_tile_number(1e9, 1e9)"), t.tilemap[size_t(q) * size_t(q) - 1]);
  const float x = 3.5f * t.tile_size, z = 7.25f * t.tile_size;
  EXPECT_EQ(number("rv.get_tile_number(" + std::to_string(x) + ", " + std::to_string(z) + ")"),
            t.tilemap[size_t(7 * q + 3)]);
  SceneCamera cam;
  cam.position = {1, 2, 3};
  cam.right = {0, 0, -1};
  cam.up = {0, 1, 0};
  cam.back = {1, 0, 0};
  scene_frame_begin(cam);
  EXPECT_TRUE(
      holds("(function () { var p = [], r = []; return rv.get_camera_location(p, r) === 1 &&"
            "  p.join() === '1,2,3' && r.join() === '0,0,-1,0,1,0,1,0,0'; })()"));
}

}  // namespace
}  // namespace rv
