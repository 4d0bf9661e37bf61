#include "game/mainloop.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <iterator>

#include "game/stages.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "ui/core/menu.h"

namespace rv {
namespace {

const char* const kStageNames[kStageCount] = {
    "getmessage", "processmessage", "action", "net", "tic", "erode", "update", "draw", "flip", "sound",
};

AppState g_app;
volatile std::sig_atomic_t g_quit_request = 0;

double app_clock_now() {
  return g_app.app_clock;
}

bool pressed_key(const InputEvent& e, MenuKey which) {
  return e.pressed && is_menu_key(e.code, which);
}

// Counts toward --quit-after-tics: race tics once a race exists, loop tics
// before.
void count_tic() {
  if (g_app.quit_after_tics <= 0) return;
  if (++g_app.tics_counted >= g_app.quit_after_tics) g_app.quit = 1;
}

bool tic_budget_spent() {
  return g_app.quit_after_tics > 0 && g_app.tics_counted >= g_app.quit_after_tics;
}

}  // namespace

const char* stage_name(Stage stage) {
  return stage >= 0 && stage < kStageCount ? kStageNames[stage] : "";
}

AppState& app() {
  return g_app;
}

void app_reset() {
  g_app = AppState();
  messages_set_clock(app_clock_now);
}

int frame_histogram_bucket(double elapsed) {
  for (int k = 0; k < 7; k++)
    if (elapsed < kTic * double(1 << k)) return k;
  return 7;
}

double online_scale(double lead, bool before_race_start) {
  if (lead < 0) return 0.5 + 0.5 * std::clamp(1.0 + lead, 0.0, 1.0);
  if (before_race_start) return 1.0 + 3.0 * std::clamp(lead, 0.0, 1.0);
  return 1.0 + 0.125 * std::clamp(8.0 * lead, 0.0, 1.0);
}

bool is_riding(int mode, const LoopFacts& f) {
  return f.watched_kind == 0 && !(f.spy && mode == track_camera_view);
}

int view_upkeep(int mode, const LoopFacts& f) {
  if (f.track_loaded && mode == title_view) mode = rider_view;
  // Riding does not force the rider's own view: the track cameras can be
  // watched while riding, as a replay camera is.
  if (!f.watched_has_bike) mode = track_camera_view;
  if (!f.track_loaded) mode = title_view;
  return mode;
}

int view_for_digit(int mode, int digit, bool riding) {
  if (mode == title_view || mode == editor_view) return mode;
  // The manual camera is steered with the rider controls, which a rider
  // needs for the bike: 0 brings a rider back to the rider's view.
  if (digit == 0 && riding) return rider_view;
  return track_camera_view;
}

bool track_camera_follows_while_riding(int mode, bool riding, bool menu_open) {
  return riding && !menu_open && mode == track_camera_view;
}

float sound_volume(bool paused, int mode, bool menu_open, bool riding) {
  if (paused || mode == editor_view) return 0.0f;
  if (!menu_open) return 1.0f;
  return riding ? 0.0f : 0.25f;
}

ClockTime seconds_to_clock(double seconds) {
  int64_t us = std::llround(seconds * 1000000.0);
  int64_t sec = us / 1000000, rem = us % 1000000;
  if (rem < 0) {
    rem += 1000000;
    sec -= 1;
  }
  return {sec, int32_t(rem)};
}

void projection_half_extents(int w, int h, double fov, double* half_w, double* half_h) {
  double a = std::tan(fov * M_PI / 360.0);
  if (h <= 0) h = 1;
  if (w <= 0) w = 1;
  if (double(w) / h > 4.0 / 3.0) {
    *half_h = 0.75 * a;
    *half_w = *half_h * w / h;
  } else {
    *half_w = a;
    *half_h = a * h / w;
  }
}

void stage_end(Stage stage) {
  stage_end_named(stage_name(stage));
}

void stage_end_named(const char* name) {
  if (g_app.stutter_threshold == 0) return;
  double now = clock_seconds();
  if (g_app.stutter_mark != 0 && now - g_app.stutter_mark > g_app.stutter_threshold)
    show_messagef("Stutter in %s - %f seconds", name, now - g_app.stutter_mark);
  g_app.stutter_mark = now;
}

double measure_frame_delta(const LoopFacts& f, double* now_out) {
  double now = clock_seconds();
  double elapsed = now - g_app.last_frame_time;
  g_app.frame_histogram[frame_histogram_bucket(elapsed)]++;
  double delta;
  if (!f.connected && g_app.lock_fps > 0) {
    double frame = 1.0 / g_app.lock_fps;
    if (elapsed < frame) {
      sleep_for_seconds(frame - elapsed);
      now = clock_seconds();
    }
    delta = frame;
  } else if (!f.connected && g_app.warp) {
    delta = 100 * kTic;
  } else {
    if (elapsed < kTic) {
      sleep_for_seconds(kTic - elapsed);
      now = clock_seconds();
      elapsed = now - g_app.last_frame_time;
    }
    delta = std::min(elapsed, kMaxFrameDelta);
  }
  if (f.connected) {
    double lead = double(f.newest_server_tic - f.current_tic - 1) * kTic;
    delta *= online_scale(lead, f.current_tic < f.race_start_tic);
  }
  *now_out = now;
  return delta;
}

void handle_event(const InputEvent& e, const LoopFacts& f) {
  AppState& a = g_app;
  if (is_fixed_key(e.code, kFixedClose)) {
    a.quit = 1;
    return;
  }
  if (a.menu_page != a.menu_page_seen) {
    a.menu_page_seen = a.menu_page;
    a.menu_changed = true;
  }
  // Held state follows every key even behind the menus, so a release there is
  // not lost.
  controls_key_event(e.code, e.pressed);
  if (is_fixed_key(e.code, kFixedCursorLeft)) a.mouse_left_down = e.pressed;

  // A capture takes the next key press; Esc ends it without a new binding.
  if (game_capture_active()) {
    if (!e.pressed) return;
    if (is_fixed_key(e.code, kFixedEsc))
      game_capture_cancel();
    else
      game_capture_key(e.code);
    return;
  }
  if (e.pressed && is_fixed_key(e.code, kFixedEsc)) {
    a.menu_page = menu_escape_page(a.menu_page, f.track_loaded);
    return;
  }
  if (a.menu_page >= 0) {
    // The press that changed the page is not handled again by the new page.
    if (e.pressed && !a.menu_changed) game_menu_key(e.code);
    return;
  }

  const int mode = a.view_mode;
  if (pressed_key(e, kConsoleKey) && mode != editor_view) {
    a.menu_page = kConsolePage;
    return;
  }
  if (mode == title_view) return;
  // Finished, the player need not wait for the last robot: Enter opens the
  // menu (Restart Race, New Race...) over the results.
  if (e.pressed && f.player_finished &&
      (is_fixed_key(e.code, kFixedEnter) || is_fixed_key(e.code, kFixedKeypadEnter))) {
    a.menu_page = kMainMenuPage;
    return;
  }
  if (pressed_key(e, kPauseKey) && !f.connected) a.paused = !a.paused;
  if (pressed_key(e, kStepKey) && a.paused) game_race_tic();
  if (e.pressed && e.code == '\t') game_view_next();
  if (pressed_key(e, kRewindKey)) game_demo_seek(-1);
  if (pressed_key(e, kSkipKey)) game_demo_seek(1);
  if (pressed_key(e, kScreenshotKey) && mode != editor_view) game_screenshot();
  if (pressed_key(e, kResetKey) && !a.paused && is_riding(mode, f) && f.watched_local_control)
    game_reset_to_track(a.watched_slot);
  if (e.pressed && e.code >= '0' && e.code <= '9') {
    game_select_camera(e.code - '0');
    a.view_mode = view_for_digit(a.view_mode, e.code - '0', is_riding(mode, f));
  }
}

void tic_step(double now) {
  AppState& a = g_app;
  a.sim_time += kTic;
  // The moment of the current pass this tic stands for.
  const double tic_real = now - (a.target_time - a.sim_time);
  a.controls = ControlValues();

  LoopFacts f = game_loop_facts();
  const ClockTime deadline = seconds_to_clock(tic_real);
  for (;;) {
    InputEvent e;
    bool got;
    if (tic_real >= now)
      got = game_next_event(&e);
    else
      got = game_next_event_until(&e, deadline);
    if (!got) break;
    stage_end(kStageGetMessage);
    handle_event(e, f);
  }
  stage_end(kStageProcessMessage);
  if (game_capture_active()) game_capture_update();

  a.controls = controls_compute();
  const bool menu_open = a.menu_page >= 0;
  const bool riding = is_riding(a.view_mode, f);
  if (menu_open && riding && !f.connected) {
    return;  // the menus pause an offline ride
  }
  if (a.view_mode != title_view && !menu_open && riding && f.watched_local_control)
    game_rider_controls(a.watched_slot, a.controls);
  if (!menu_open && !riding && (a.view_mode == chase_view || a.view_mode == track_camera_view))
    game_view_steer(a.controls);
  // While riding the controls drive the bike; the track cameras still turn
  // after the watched rider and cut from camera to camera.
  if (track_camera_follows_while_riding(a.view_mode, riding, menu_open)) game_view_steer(ControlValues());
  stage_end(kStageAction);

  if (f.connected) a.paused = 0;
  game_net_poll();
  f = game_loop_facts();
  if (!f.track_loaded) a.view_mode = title_view;
  stage_end(kStageNet);

  bool ran = false;
  if (!a.paused && a.view_mode != title_view && (!f.connected || f.server_sent_tic)) {
    game_race_tic();
    ran = true;
    stage_end(kStageTic);
    if (f.audio_open) game_record_audio_tic();
  }
  if (ran || !f.track_loaded) count_tic();
}

void main_loop_begin() {
  g_app.last_frame_time = clock_seconds();
  messages_set_clock(app_clock_now);
}

void main_loop_pass() {
  AppState& a = g_app;
  a.menu_changed = false;
  LoopFacts f = game_loop_facts();

  // View upkeep.
  a.view_mode = view_upkeep(a.view_mode, f);
  const bool riding = is_riding(a.view_mode, f);

  // Draw and present.
  if (game_can_draw()) {
    bool paused_text = a.paused != 0 && !a.hidden_pause;
    bool warmup_text = riding && f.connected && f.player_race_slot == kNoSlot;
    game_draw_frame(paused_text, warmup_text);
    stage_end(kStageDraw);
    if (!game_present()) {
      a.quit = 1;
      return;
    }
    stage_end(kStageFlip);
  }

  // Sound.
  if (f.audio_open) {
    game_mix_sound(sound_volume(a.paused != 0, a.view_mode, a.menu_page >= 0, riding));
    stage_end(kStageSound);
  }

  // Frame pacing.
  double now;
  double delta = measure_frame_delta(f, &now);
  if (a.shortest_frame_delta == 0 || delta < a.shortest_frame_delta) a.shortest_frame_delta = delta;
  if (delta > a.longest_frame_delta) a.longest_frame_delta = delta;
  a.target_time += delta;
  a.app_clock += delta;
  a.last_frame_time = now;

  // The pointer: over an open page it selects what it moves onto, or drags
  // with the left button held.
  int px, py;
  if (game_pointer(&px, &py) && (px != a.pointer_x || py != a.pointer_y)) {
    // The first reading only tells where the pointer rests.
    const bool moved = a.pointer_x >= 0;
    a.pointer_x = px;
    a.pointer_y = py;
    if (moved && a.menu_page >= 0) {
      if (a.mouse_left_down)
        game_menu_key(kMenuDragCode);
      else
        game_menu_hover();
    }
  }

  // Tics until simulated time has caught up (stopping early once the run's
  // tic budget is spent, so --quit-after-tics is exact).
  while (a.sim_time < a.target_time && !tic_budget_spent()) tic_step(now);

  // The erosion queue is worked off inside the race tic.

  messages_age(a.app_clock);
  game_ground_upkeep();
  stage_end(kStageUpdate);
}

void main_loop_request_quit() {
  g_quit_request = 1;
}

void main_loop_run() {
  while (!g_app.quit) {
    main_loop_pass();
    if (g_quit_request) g_app.quit = 1;
  }
}

}  // namespace rv
