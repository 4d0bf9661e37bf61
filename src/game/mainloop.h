#pragma once
// The staged main loop: frame pacing turns real time into fixed tics of 1/128 s,
// every input event goes to the tic whose moment follows it, and a stutter
// monitor can time the stages.
//
// The loop runs the game's stages (game/stages.h). Time comes from the clock
// (clock_set_hooks lets tests drive it), so the loop's tests run it without a
// window, over stages of their own.
#include <cstdint>

#include "bike/rider_model.h"
#include "common/tic.h"
#include "game/controls.h"
#include "platform/input_event.h"
#include "sys/clock.h"

namespace rv {

constexpr double kMaxFrameDelta = 0.125;
constexpr int kMainMenuPage = 0;
constexpr int kConsolePage = 16;
constexpr int kExitPage = 18;
// The key code the menus get when the pointer moves with the left button held.
constexpr int32_t kMenuDragCode = 16;

enum ViewMode {
  rider_view = 0,
  editor_view = 2,
  chase_view = 3,
  track_camera_view = 4,
  title_view = 5,
};

enum Stage {
  kStageGetMessage,
  kStageProcessMessage,
  kStageAction,
  kStageNet,
  kStageTic,
  kStageErode,
  kStageUpdate,
  kStageDraw,
  kStageFlip,
  kStageSound,
  kStageCount
};
const char* stage_name(Stage stage);

// Application state that no other module owns; one instance for the run.
struct AppState {
  int quit = 0;
  int paused = 0;
  int view_mode = title_view;
  int watched_slot = 0;
  int menu_page = kMainMenuPage;  // -1: menus closed
  int menu_page_seen = kMainMenuPage;
  bool menu_changed = false;  // raised for the pass when the page changed between events
  bool mouse_left_down = false;
  int pointer_x = -1, pointer_y = -1;  // window pixels, as last read

  double sim_time = 0, target_time = 0;
  double last_frame_time = 0;
  double app_clock = 0;
  uint32_t frame_histogram[8] = {};
  double shortest_frame_delta = 0, longest_frame_delta = 0;  // 0: none measured yet
  double stutter_threshold = 0;                              // seconds; 0 = off
  double stutter_mark = 0;

  ControlValues controls;  // this tic's, from the bound keys and axes

  // Run options the loop and the menus apply.
  bool warp = false;
  bool editor = false;
  long long rotate_lineup = 0;  // gates the lineup turns by after a race started from the menus
  bool hidden_pause = false;    // --hidden-pause: "Paused" is not drawn
  bool hidden_hud = false;      // --hidden-hud: no HUD is drawn
  double lock_fps = 0;
  long long quit_after_tics = 0;  // 0: never
  long long tics_counted = 0;

  int screenshot_counter = 0;  // 0: the file index is not scanned yet
  bool record_video = false;
  float chase_center[3] = {0.0f, 2.52f, 0.52f};
  float orbit_angle = 0, orbit_distance = 10.0f, orbit_height = 5.0f;
};
AppState& app();
// Back to the start-of-run state.
void app_reset();

// What the loop needs to know about the race, the connection and the views,
// asked for at the start of each pass and each tic.
struct LoopFacts {
  bool track_loaded = false;  // a race exists on a loaded track
  int watched_kind = 1;       // slot_kind of the watched slot: 0 local, 1 outside, 2 robot
  bool watched_has_bike = false;
  bool watched_local_control = false;  // its bike takes this machine's controls
  bool spy = false;
  bool connected = false;
  int player_race_slot = kNoSlot;
  bool server_sent_tic = false;
  int64_t newest_server_tic = 0, current_tic = 0, race_start_tic = 0;
  bool audio_open = false;       // an audio output (the device or the recording) is open
  bool player_finished = false;  // the local player rides the watched slot and has finished
};

// Pure rules.
// Histogram bucket of a pass that took elapsed seconds: the smallest k in 0..6
// with elapsed < T*2^k, else 7.
int frame_histogram_bucket(double elapsed);
// Frame-delta factor when connected; lead = (newest server tic - tic - 1) * T.
double online_scale(double lead, bool before_race_start);
// The view-mode upkeep at the start of each pass.
int view_upkeep(int mode, const LoopFacts& f);
bool is_riding(int mode, const LoopFacts& f);
// The view after a digit key (which also selects the camera): the track
// cameras' view, or back to the rider's view for 0 while riding; the title and
// the editor stay.
int view_for_digit(int mode, int digit, bool riding);
// Whether the track cameras are moved with neutral controls this tic (the
// rider's controls go to the bike).
bool track_camera_follows_while_riding(int mode, bool riding, bool menu_open);
// Volume factor of the sound stage.
float sound_volume(bool paused, int mode, bool menu_open, bool riding);
// Seconds as a clock pair, rounded to the microsecond.
ClockTime seconds_to_clock(double seconds);
// Half-width and half-height of the view at distance 1 for a w x h window and
// field of view fov degrees.
void projection_half_extents(int w, int h, double fov, double* half_w, double* half_h);

// Stage end for the stutter monitor.
void stage_end(Stage stage);
// The same for a stage of the frame's drawing ("js", "drawterrain", ...).
void stage_end_named(const char* name);

// Measures the frame delta of this pass (sleeping when the pass was short),
// updates the histogram, and returns it; *now is the time it was measured.
double measure_frame_delta(const LoopFacts& f, double* now);

// Handles one event (close, menus, held controls, pause, step, the menu keys).
void handle_event(const InputEvent& e, const LoopFacts& f);
// One tic at real time now (the pass's measurement).
void tic_step(double now);
// Sets the last frame time to now: call right before the first pass.
void main_loop_begin();
void main_loop_pass();
// Asks the loop to end after the current pass; safe from a signal handler.
void main_loop_request_quit();
// Runs passes until the quit flag is set.
void main_loop_run();

}  // namespace rv
