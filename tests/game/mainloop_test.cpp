#include "game/mainloop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <string>
#include <vector>

#include "game/controls.h"
#include "game/stages.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "support/temp_dir.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

// An injected millisecond clock: sleeping advances it, a zero sleep by 1 ms so
// that the spin phase of sleep_for ends.
int64_t g_ms = 0;
int64_t fake_now() {
  return g_ms;
}
void fake_sleep(int64_t ms) {
  g_ms += ms > 0 ? ms : 1;
}

std::deque<InputEvent> g_queue;
LoopFacts g_facts;
std::vector<float> g_throttle;  // per tic, as handed to the rider
int g_race_tics = 0;
std::vector<float> g_mixes;  // the volume factor of each sound stage
int g_recorded_tics = 0;
int g_screenshots = 0;
std::vector<int> g_seeks;       // seconds of each demo seek
std::vector<int> g_resets;      // the slot of each reset to the track
std::vector<int> g_view_calls;  // -1 for Tab, else the digit
std::vector<float> g_steers;    // the steer value of each camera steering
std::vector<int> g_upkeeps;     // race tics so far at each update stage
std::vector<int32_t> g_menu_keys;
int g_hovers = 0;
bool g_pointer_ok = false;
int g_pointer[2] = {0, 0};
bool g_capturing = false;
std::vector<int32_t> g_captured;
int g_capture_cancels = 0, g_capture_updates = 0;

}  // namespace

// The stages the loop runs here: a queue of events, facts set by each test, and
// records of the rider's controls and the race tics. Nothing is drawn.
LoopFacts game_loop_facts() {
  return g_facts;
}
bool game_next_event(InputEvent* e) {
  if (g_queue.empty()) return false;
  *e = g_queue.front();
  g_queue.pop_front();
  return true;
}
bool game_next_event_until(InputEvent* e, ClockTime deadline) {
  if (g_queue.empty() || clock_before(deadline, g_queue.front().time)) return false;
  return game_next_event(e);
}
void game_rider_controls(int, const ControlValues& controls) {
  g_throttle.push_back(controls.throttle);
}
void game_race_tic() {
  g_race_tics++;
}
void game_net_poll() {}
void game_screenshot() {
  g_screenshots++;
}
void game_reset_to_track(int slot) {
  g_resets.push_back(slot);
}
void game_demo_seek(int seconds) {
  g_seeks.push_back(seconds);
}
void game_view_next() {
  g_view_calls.push_back(-1);
}
void game_select_camera(int digit) {
  g_view_calls.push_back(digit);
}
void game_view_steer(const ControlValues& controls) {
  g_steers.push_back(controls.steer);
}
void game_ground_upkeep() {
  g_upkeeps.push_back(g_race_tics);
}
bool game_can_draw() {
  return false;
}
void game_draw_frame(bool, bool) {}
bool game_present() {
  return true;
}
void game_mix_sound(float volume) {
  g_mixes.push_back(volume);
}
void game_record_audio_tic() {
  g_recorded_tics++;
}
void game_menu_key(int32_t code) {
  g_menu_keys.push_back(code);
}
bool game_pointer(int* x, int* y) {
  *x = g_pointer[0];
  *y = g_pointer[1];
  return g_pointer_ok;
}
void game_menu_hover() {
  g_hovers++;
}
bool game_capture_active() {
  return g_capturing;
}
void game_capture_key(int32_t code) {
  g_captured.push_back(code);
}
void game_capture_cancel() {
  g_capturing = false;
  g_capture_cancels++;
}
void game_capture_update() {
  g_capture_updates++;
}

namespace {

constexpr int32_t kThrottleKey = 0x102D;  // "x"

InputEvent key_at(int64_t ms, int32_t code, bool pressed) {
  return {ClockTime{ms / 1000, int32_t(ms % 1000) * 1000}, code, pressed};
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
    log("VEXO_LOGFILE=%s", dir.file("log.txt").c_str());
    old_clock = clock_set_hooks({fake_now, fake_sleep});
    g_ms = 1000;
    g_queue.clear();
    g_facts = LoopFacts();
    g_throttle.clear();
    g_race_tics = 0;
    g_upkeeps.clear();
    g_mixes.clear();
    g_recorded_tics = 0;
    g_view_calls.clear();
    g_steers.clear();
    g_menu_keys.clear();
    g_hovers = 0;
    g_pointer_ok = false;
    g_capturing = false;
    g_captured.clear();
    g_capture_cancels = g_capture_updates = 0;
    messages_reset();
    app_reset();
    controls_reset();
    control_entries()[2].key = kThrottleKey;
    main_loop_begin();
  }
  void TearDown() override {
    clock_set_hooks(old_clock);
    messages_reset();
    log(nullptr);
    log_reset_for_tests();
  }
  void ride() {
    g_facts.track_loaded = true;
    g_facts.watched_kind = 0;
    g_facts.watched_has_bike = true;
    g_facts.watched_local_control = true;
    app().menu_page = app().menu_page_seen = -1;
  }
  test::TempDir dir;
  ClockHooks old_clock;
};

TEST_F(MainLoopTest, FrameDelta) {
  struct Case {
    int64_t pass_ms;
    double lock_fps;
    bool warp;
    double delta;
    int64_t min_clock_ms;  // the pass slept at least until then
  } cases[] = {
      {300, 0, false, 0.125, 300},                                   // long passes are capped at 16 tics
      {20, 0, false, 0.020, 20},       {3, 0, false, 0.008, 8},      // short passes sleep up to one tic
      {10, 30, false, 1.0 / 30, 33},                                 // locked rate: exactly 1/F
      {100, 30, false, 1.0 / 30, 100}, {1, 0, true, 100 * kTic, 1},  // warp: 100 tics, no sleeping
  };
  for (const Case& c : cases) {
    app_reset();
    app().lock_fps = c.lock_fps;
    app().warp = c.warp;
    g_ms = 5000;
    main_loop_begin();
    g_ms += c.pass_ms;
    double now;
    double delta = measure_frame_delta(LoopFacts(), &now);
    EXPECT_NEAR(delta, c.delta, 1e-12) << c.pass_ms;
    EXPECT_GE(g_ms - 5000, c.min_clock_ms) << c.pass_ms;
  }
}

TEST_F(MainLoopTest, PassAdvancesTargetByTheCappedDelta) {
  g_ms += 300;
  main_loop_pass();
  EXPECT_DOUBLE_EQ(app().target_time, 0.125);
  EXPECT_DOUBLE_EQ(app().sim_time, 0.125);  // 16 tics
  EXPECT_DOUBLE_EQ(app().app_clock, 0.125);
  EXPECT_EQ(app().frame_histogram[6], 1u);  // 300 ms is 38.4 tics: 32 <= x < 64
}

TEST_F(MainLoopTest, OnlineScaling) {
  struct Case {
    double lead;
    bool before_start;
    double factor;
  } cases[] = {
      {-2.0, false, 0.5},      {-0.5, true, 0.75},    {0.5, true, 2.5},    {2.0, true, 4.0},
      {0.0625, false, 1.0625}, {0.125, false, 1.125}, {1.0, false, 1.125},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(online_scale(c.lead, c.before_start), c.factor) << c.lead;

  // Connected, 2 s ahead of the server: the default delta is halved.
  LoopFacts f;
  f.connected = true;
  f.current_tic = 1000;
  f.newest_server_tic = 1000 - 256 + 1;
  g_ms += 20;
  double now;
  EXPECT_NEAR(measure_frame_delta(f, &now), 0.010, 1e-12);
}

TEST_F(MainLoopTest, HistogramBuckets) {
  struct Case {
    double elapsed;
    int bucket;
  } cases[] = {{0, 0}, {kTic * 0.99, 0}, {kTic, 1}, {2 * kTic, 2}, {63 * kTic, 6}, {64 * kTic, 7}, {10.0, 7}};
  for (const Case& c : cases) EXPECT_EQ(frame_histogram_bucket(c.elapsed), c.bucket) << c.elapsed;
}

TEST_F(MainLoopTest, EventsGoToTheTicWhoseMomentFollowsThem) {
  ride();
  // Loop starts at 1.000 s; the pass ends at 1.023 s: three tics standing for
  // 1.0078, 1.0156 and 1.0234 (the last takes whatever is pending).
  g_queue = {key_at(1010, kThrottleKey, true), key_at(1020, kThrottleKey, false)};
  g_ms = 1023;
  main_loop_pass();
  EXPECT_EQ(g_throttle, (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(g_race_tics, 3);
  // The update stage once, after the pass's tics.
  EXPECT_EQ(g_upkeeps, std::vector<int>{3});
}

TEST_F(MainLoopTest, SoundStageMixesEachPassAndRecordsEachTic) {
  ride();
  g_ms = 1023;
  main_loop_pass();  // no audio output: no sound stage
  EXPECT_TRUE(g_mixes.empty());
  EXPECT_EQ(g_recorded_tics, 0);
  g_facts.audio_open = true;
  g_ms += 23;
  main_loop_pass();
  EXPECT_EQ(g_mixes, std::vector<float>{1});
  EXPECT_EQ(g_recorded_tics, 3);
  app().paused = 1;  // paused: mixed silent, nothing to record
  g_ms += 23;
  main_loop_pass();
  EXPECT_EQ(g_mixes, (std::vector<float>{1, 0}));
  EXPECT_EQ(g_recorded_tics, 3);
}

TEST_F(MainLoopTest, MenusPauseTheRideButKeepHeldState) {
  ride();
  app().menu_page = 0;
  control_entries()[2].held = true;
  g_queue = {key_at(1005, kThrottleKey, false)};
  g_ms = 1020;
  main_loop_pass();
  EXPECT_EQ(g_race_tics, 0);
  EXPECT_FALSE(control_entries()[2].held);  // the release behind the menu is not lost
}

TEST_F(MainLoopTest, EscAndCloseAndPause) {
  ride();
  app().view_mode = rider_view;
  menu_keys()[kPauseKey].key = 0x1045;
  menu_keys()[kStepKey].key = 0x1034;
  LoopFacts f = g_facts;
  auto press = [&](int32_t code) { handle_event(key_at(0, code, true), f); };
  press(0x1001);
  EXPECT_EQ(app().menu_page, 0);
  press(0x1001);
  EXPECT_EQ(app().menu_page, -1);

  press(0x1034);  // step does nothing unless paused
  EXPECT_EQ(g_race_tics, 0);
  press(0x1045);
  EXPECT_EQ(app().paused, 1);
  press(0x1034);
  EXPECT_EQ(g_race_tics, 1);
  f.connected = true;
  press(0x1045);  // no pausing online
  EXPECT_EQ(app().paused, 1);

  EXPECT_EQ(app().quit, 0);
  press(kKeyClose);
  EXPECT_EQ(app().quit, 1);
}

TEST_F(MainLoopTest, ScreenshotKeyWithTheMenusClosed) {
  ride();
  app().view_mode = rider_view;
  menu_keys()[kScreenshotKey].key = 0x101F;  // "s"
  g_screenshots = 0;
  LoopFacts f = g_facts;
  auto press = [&](int32_t code) { handle_event(key_at(0, code, true), f); };
  app().menu_page = 0;
  press(0x101F);  // goes to the menus
  EXPECT_EQ(g_screenshots, 0);
  app().menu_page = -1;
  press(0x101F);
  EXPECT_EQ(g_screenshots, 1);
  handle_event(key_at(0, 0x101F, false), f);  // releases take none
  app().view_mode = editor_view;
  press(0x101F);
  EXPECT_EQ(g_screenshots, 1);
}

TEST_F(MainLoopTest, RewindAndSkipKeysSeekTheDemoWithTheMenusClosed) {
  ride();
  app().view_mode = rider_view;
  menu_keys()[kRewindKey].key = '\\';
  menu_keys()[kSkipKey].key = '/';
  g_seeks.clear();
  LoopFacts f = g_facts;
  auto press = [&](int32_t code) { handle_event(key_at(0, code, true), f); };
  app().menu_page = 0;
  press('/');  // goes to the menus
  app().menu_page = -1;
  press('\\');
  press('/');
  handle_event(key_at(0, '/', false), f);  // releases take none
  EXPECT_EQ(g_seeks, (std::vector<int>{-1, 1}));
}

TEST_F(MainLoopTest, ResetKeyOnlyWhileThePlayerRidesWithTheMenusClosed) {
  ride();
  app().view_mode = rider_view;
  app().watched_slot = 3;
  menu_keys()[kResetKey].key = 'r';
  g_resets.clear();
  LoopFacts f = g_facts;
  f.watched_kind = 0;
  f.watched_local_control = true;
  auto press = [&](int32_t code) { handle_event(key_at(0, code, true), f); };
  app().menu_page = 0;
  press('r');  // goes to the menus
  app().menu_page = -1;
  press('r');
  handle_event(key_at(0, 'r', false), f);  // releases take none
  app().paused = 1;
  press('r');  // not while paused
  app().paused = 0;
  f.watched_local_control = false;  // watching someone else
  press('r');
  EXPECT_EQ(g_resets, (std::vector<int>{3}));
}

TEST_F(MainLoopTest, EnterOpensTheMenuOnceThePlayerHasFinished) {
  ride();
  app().view_mode = rider_view;
  LoopFacts f = g_facts;
  handle_event(key_at(0, 0x101C, true), f);  // Enter while still racing: nothing
  EXPECT_EQ(app().menu_page, -1);
  f.player_finished = true;
  handle_event(key_at(0, 0x101C, false), f);  // a release: nothing
  EXPECT_EQ(app().menu_page, -1);
  handle_event(key_at(0, 0x101C, true), f);
  EXPECT_EQ(app().menu_page, kMainMenuPage);
  EXPECT_TRUE(g_menu_keys.empty());  // the Enter that opened it is not handed on
}

TEST_F(MainLoopTest, TabAndDigitsReachTheViewsWithTheMenusClosed) {
  ride();
  app().view_mode = rider_view;
  LoopFacts f = g_facts;
  auto press = [&](int32_t code) { handle_event(key_at(0, code, true), f); };
  press('\t');
  press('0');
  press('7');
  EXPECT_EQ(app().view_mode, track_camera_view);  // riding: a digit cuts to the cameras
  press('0');
  EXPECT_EQ(app().view_mode, rider_view);  // and 0 back to the rider's eyes
  app().menu_page = 0;
  press('\t');  // the menus take it
  app().menu_page = -1;
  app().view_mode = title_view;
  press('\t');
  EXPECT_EQ(g_view_calls, (std::vector<int>{-1, 0, 7, 0}));
}

TEST_F(MainLoopTest, FreeCamerasAreSteeredOnlyWhenNotRiding) {
  ride();
  control_entries()[0].key = 0x1030;  // steering, by a key of its own
  struct Case {
    int mode;
    int watched_kind;
    size_t steers;
  } cases[] = {
      {chase_view, 0, 0},         // riding: the controls go to the bike
      {track_camera_view, 0, 1},  // riding: the cameras follow with neutral controls
      {chase_view, 1, 1},         // watching: they turn the orbit
      {track_camera_view, 2, 1},  // and the track cameras
      {rider_view, 1, 0},
  };
  for (const Case& c : cases) {
    g_steers.clear();
    g_throttle.clear();
    g_facts.watched_kind = c.watched_kind;
    app().view_mode = c.mode;
    tic_step(1.0);
    EXPECT_EQ(g_steers.size(), c.steers) << c.mode << " " << c.watched_kind;
    if (c.watched_kind == 0 && !g_steers.empty()) EXPECT_EQ(g_steers[0], 0.0f);
    EXPECT_EQ(g_throttle.size(), c.watched_kind == 0 ? 1u : 0u);
  }
}

TEST_F(MainLoopTest, MenusTakePressesButNotThePressThatChangedThePage) {
  LoopFacts f = g_facts;
  app().menu_page = app().menu_page_seen = kMainMenuPage;
  handle_event(key_at(0, 0x101C, true), f);  // Enter
  handle_event(key_at(0, 0x101C, false), f);
  EXPECT_EQ(g_menu_keys, std::vector<int32_t>{0x101C});
  // Enter opened another page: the character it typed is not handled there.
  app().menu_page = 1;
  handle_event(key_at(0, 13, true), f);
  EXPECT_TRUE(app().menu_changed);
  EXPECT_EQ(g_menu_keys.size(), 1u);
  // The next pass hands keys over again; Esc goes back to the main menu.
  g_ms += 20;
  g_queue = {key_at(g_ms - 5, 0x1050, true), key_at(g_ms - 4, 0x1001, true), key_at(g_ms - 3, 0x1050, true)};
  main_loop_pass();
  EXPECT_EQ(g_menu_keys, (std::vector<int32_t>{0x101C, 0x1050}));
  EXPECT_EQ(app().menu_page, kMainMenuPage);
}

TEST_F(MainLoopTest, CaptureTakesTheNextPressAndEscEndsIt) {
  LoopFacts f = g_facts;
  app().menu_page = app().menu_page_seen = 10;
  g_capturing = true;
  handle_event(key_at(0, kThrottleKey, true), f);
  handle_event(key_at(0, kThrottleKey, false), f);
  EXPECT_EQ(g_captured, std::vector<int32_t>{kThrottleKey});
  EXPECT_TRUE(g_menu_keys.empty());
  g_ms += 20;
  main_loop_pass();
  EXPECT_GT(g_capture_updates, 0);
  // Esc ends the capture, not the menus.
  handle_event(key_at(0, 0x1001, true), f);
  EXPECT_EQ(g_capture_cancels, 1);
  EXPECT_EQ(app().menu_page, 10);
}

TEST_F(MainLoopTest, PointerHoversOrDragsOverAnOpenPage) {
  g_pointer_ok = true;
  g_pointer[0] = g_pointer[1] = 100;
  auto pass = [] {
    g_ms += 20;
    main_loop_pass();
  };
  pass();  // where the pointer rests is no move
  EXPECT_EQ(g_hovers, 0);
  g_pointer[0] = 120;
  pass();
  EXPECT_EQ(g_hovers, 1);
  pass();  // still
  EXPECT_EQ(g_hovers, 1);
  app().mouse_left_down = true;
  g_pointer[1] = 90;
  pass();
  EXPECT_EQ(g_menu_keys, std::vector<int32_t>{kMenuDragCode});
  app().menu_page = -1;
  g_pointer[1] = 50;
  pass();
  EXPECT_EQ(g_hovers, 1);
  EXPECT_EQ(g_menu_keys.size(), 1u);
}

TEST_F(MainLoopTest, QuitAfterTicsCountsLoopTicsBeforeARace) {
  app().warp = true;
  app().quit_after_tics = 10;
  g_ms += 1;
  main_loop_run();
  EXPECT_EQ(app().view_mode, title_view);
  EXPECT_EQ(app().tics_counted, 10);
  EXPECT_DOUBLE_EQ(app().sim_time, 10 * kTic);  // the pass stops at the budget

  // Once a race exists only race tics count: paused tics do not.
  app_reset();
  ride();
  app().quit_after_tics = 3;
  app().paused = 1;
  main_loop_begin();
  g_ms += 20;
  main_loop_pass();
  EXPECT_EQ(app().tics_counted, 0);
}

TEST_F(MainLoopTest, StutterMonitorNamesTheStage) {
  app().stutter_threshold = 0.01;
  stage_end(kStageDraw);
  g_ms += 5;
  stage_end(kStageFlip);
  EXPECT_STREQ(message_line(0), "");
  g_ms += 50;
  stage_end(kStageSound);
  EXPECT_STREQ(message_line(0), "Stutter in sound - 0.050000 seconds");
}

TEST_F(MainLoopTest, ViewUpkeepAndVolume) {
  LoopFacts none;
  EXPECT_EQ(view_upkeep(rider_view, none), title_view);
  LoopFacts riding;
  riding.track_loaded = true;
  riding.watched_kind = 0;
  riding.watched_has_bike = true;
  EXPECT_EQ(view_upkeep(title_view, riding), rider_view);
  // The track cameras stay while riding (the rider's controls still drive the bike).
  EXPECT_EQ(view_upkeep(track_camera_view, riding), track_camera_view);
  EXPECT_TRUE(is_riding(track_camera_view, riding));
  EXPECT_EQ(view_upkeep(chase_view, riding), chase_view);
  LoopFacts watching = riding;
  watching.watched_kind = 2;
  watching.watched_has_bike = false;
  EXPECT_EQ(view_upkeep(rider_view, watching), track_camera_view);

  EXPECT_EQ(sound_volume(true, rider_view, false, true), 0.0f);
  EXPECT_EQ(sound_volume(false, rider_view, false, true), 1.0f);
  EXPECT_EQ(sound_volume(false, rider_view, true, true), 0.0f);
  EXPECT_EQ(sound_volume(false, chase_view, true, false), 0.25f);
}

TEST_F(MainLoopTest, DigitKeysReachTheTrackCamerasWhileRiding) {
  struct Case {
    int mode, digit;
    bool riding;
    int want;
  };
  const Case cases[] = {
      {rider_view, 3, true, track_camera_view},  {chase_view, 1, true, track_camera_view},
      {track_camera_view, 0, true, rider_view},  {rider_view, 0, false, track_camera_view},
      {chase_view, 9, false, track_camera_view}, {title_view, 2, true, title_view},
      {editor_view, 2, true, editor_view},       {track_camera_view, 5, true, track_camera_view},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_for_digit(c.mode, c.digit, c.riding), c.want)
        << c.mode << " " << c.digit << " " << c.riding;
  // While riding the cameras are moved (with neutral controls) only in their view
  // and not under the menus.
  EXPECT_TRUE(track_camera_follows_while_riding(track_camera_view, true, false));
  EXPECT_FALSE(track_camera_follows_while_riding(track_camera_view, true, true));
  EXPECT_FALSE(track_camera_follows_while_riding(track_camera_view, false, false));
  EXPECT_FALSE(track_camera_follows_while_riding(chase_view, true, false));
}

TEST(Controls, ValuesSumSignedEntries) {
  controls_reset();
  ControlEntry* e = control_entries();
  e[0].key = 1;  // Left
  e[1].key = 2;  // Right
  e[2].key = 3;  // Throttle
  controls_key_event(1, true);
  controls_key_event(3, true);
  // A steering key steers less than all the way; other keys give their full value.
  EXPECT_EQ(controls_compute().steer, kKeySteer);
  EXPECT_LT(kKeySteer, 1.0f);
  EXPECT_EQ(controls_compute().throttle, 1.0f);
  controls_key_event(2, true);
  EXPECT_EQ(controls_compute().steer, 0.0f);
  controls_clear_held();
  EXPECT_EQ(controls_compute().steer, 0.0f);
  controls_reset();
}

// The configuration's records name keys and axes; binding resolves them through
// the input layer's key names and devices.
TEST(Controls, BindResolvesTheConfiguredNames) {
  settings_reset();
  controls_reset();
  Settings& s = settings();
  ASSERT_TRUE(binding_parse(s.throttle_key, "(k)left"));
  ASSERT_TRUE(binding_parse(s.front_brake_key, "no such key name"));
  ASSERT_TRUE(binding_parse(s.rear_brake_key, "(0.1,0.9)Gone.axis[0]"));
  controls_bind(s);
  const ControlEntry* e = control_entries();
  int32_t left = -1;
  ASSERT_TRUE(key_bind(&left, "left"));
  EXPECT_EQ(e[2].key, left);  // Throttle
  EXPECT_EQ(e[2].binding, &s.throttle_key);
  EXPECT_EQ(e[3].key, -1);        // Front Brake: no such key
  EXPECT_EQ(e[4].axis, nullptr);  // Rear Brake: no such device
  EXPECT_EQ(e[4].key, -1);
  EXPECT_GE(e[8].key, 0);  // Sit/Dab keeps its default "right ctrl"
  controls_reset();
  settings_reset();
}

// A controller with one pedal whose value the test sets.
int g_pedal = 0;
const DeviceOps kPedalOps{[](InputDevice*) { return true; }, [](InputDevice*) {}, [](InputDevice*) {},
                          [](InputDevice*, int) { return g_pedal; }, [](InputDevice*) {}};

TEST(Controls, CaptureBindsTheFirstKeyOrAPedalHeldStill) {
  input_reset();
  settings_reset();
  controls_reset();
  auto* pedals = new InputDevice;
  pedals->name = "Pedals";
  pedals->axes = 1;
  pedals->ops = &kPedalOps;
  InputDevice* d = device_add(pedals);
  ASSERT_NE(d, nullptr);
  axis_name_add("Pedals axis 0");
  Settings& s = settings();
  controls_bind(s);

  // A key: Enter's typed character (no name) is passed over, the next key
  // counts once it is a quarter second old; the control answers to it.
  controls_capture_start(&s.throttle_key, 10.0, false);
  EXPECT_EQ(controls_capturing(), &s.throttle_key);
  EXPECT_EQ(d->open_axes, 1);
  controls_capture_key(13, 10.0);
  controls_capture_key(0x102E, 10.1);  // "C"
  controls_capture_key(0x102D, 10.2);  // later keys are ignored
  EXPECT_FALSE(controls_capture_update(s, 10.3, false));
  EXPECT_TRUE(controls_capture_update(s, 10.4, false));
  EXPECT_EQ(controls_capturing(), nullptr);
  EXPECT_EQ(d->open_axes, 0);
  EXPECT_EQ(key_name(control_entries()[2].key), key_name(0x102E));
  EXPECT_EQ(binding_text(s.throttle_key), "(k)" + key_name(0x102E));

  // A pedal pushed from rest to the floor and held binds its axis, mapped
  // with a sixteenth dead at each end.
  g_pedal = -32768;
  controls_capture_start(&s.front_brake_key, 20.0, false);
  g_pedal = 32767;
  EXPECT_FALSE(controls_capture_update(s, 20.1, false));
  EXPECT_FALSE(controls_capture_update(s, 20.3, false));
  EXPECT_TRUE(controls_capture_update(s, 20.4, false));
  EXPECT_STREQ(s.front_brake_key.axis_name, "Pedals axis 0");
  EXPECT_EQ(s.front_brake_key.key_name, nullptr);
  EXPECT_NEAR(s.front_brake_key.lo, -1 + 2 * 0.0625, 1e-3);
  EXPECT_NEAR(s.front_brake_key.hi, -1 + 2 * 0.9375, 1e-3);
  const ControlEntry& brake = control_entries()[3];
  ASSERT_NE(brake.axis, nullptr);
  EXPECT_EQ(d->open_axes, 1);  // the control's own
  EXPECT_NEAR(controls_compute().front_brake, 1.0f, 1e-6);

  // Esc leaves the binding as it was.
  controls_capture_start(&s.front_brake_key, 30.0, false);
  controls_capture_key(0x1030, 30.0);
  controls_capture_cancel(false);
  EXPECT_FALSE(controls_capture_update(s, 31.0, false));
  EXPECT_STREQ(s.front_brake_key.axis_name, "Pedals axis 0");

  controls_reset();
  settings_reset();
  input_reset();
}

}  // namespace
}  // namespace rv
