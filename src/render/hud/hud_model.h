#pragma once
// What the HUD shows, decided without GL: hud_compute turns the race facts of
// one frame into a plain model of texts, places, colours, the needle's angle and
// the map's markers, which render/hud.h then draws. Everything here reads facts
// owned elsewhere; the only state the HUD keeps (the render statistics' maxima
// and the last frame-rate figure) is passed in as HudState.
//
// Geometry is on the view plane at distance 1 in front of the eye: the view
// spans x in [-tx, tx] and y in [-ty, ty], y up.
#include <array>
#include <string>
#include <vector>

#include "common/vec.h"
#include "race/results.h"
#include "race/telemetry.h"
#include "track/timing.h"

namespace rv {

// The tachometer is a square in the view's bottom-right corner whose side is
// this share of the view's height (whatever the window's shape).
constexpr double kTachometerShare = 0.23340251273656992;

// The renderer's counters of the frame just drawn.
enum RenderStat {
  kStatGroundPolygons,
  kStatModelPolygons,
  kStatBillboards,
  kStatDecals,
  kStatTextureChanges,
  kStatShaderChanges,
  kRenderStatMaxed,  // the counters above keep maxima
  kStatTextureAge = kRenderStatMaxed,
  kStatReshadesPending,
  kStatErodeBuffered,
  kRenderStatCount
};

// One slot that holds a rider.
struct HudRider {
  int slot = 0;
  int kind = 0;  // slot_kind: 0 local player, 1 driven from outside, 2 robot
  std::string number, name;
  const RiderTiming* timing = nullptr;  // never null for a rider in the race
  bool ghosted = false;
  // Reset to track: the tics it still waits, and how often it was reset.
  int reset_hold_tics = 0, reset_count = 0;
  Vec3 position;  // the frame body's
  Vec3 forward;   // the frame body's forward axis (its negated third column)
};

// The watched rider's instruments.
struct HudInstruments {
  float rpm = 0;
  int gear = 0;             // 0 = first gear
  Vec3 ground_normal_body;  // the ground's normal under the frame body, in body coordinates
  float speed = 0;          // the frame body's speed, ft/s
  bool sticky_dab_latched = false;
  bool crashed = false;  // the rider has come off (the bike's lean then means nothing)
};

struct HudFacts {
  // The view at distance 1.
  double tx = 1, ty = 0.75;
  bool riding_view = false;  // rider_view or chase_view: the instruments are drawn

  // The race.
  const TimingGates* gates = nullptr;  // null: no timing
  int tic = 0, gate_drop_tic = 0, time_limit = 0, laps = 0;
  bool practice = false;
  double practice_last_lap = 0, practice_best_lap = 0;  // seconds, 0 = none
  std::vector<HudRider> riders;                         // every slot with a rider, by slot
  std::vector<RunningEntry> running_order;
  std::vector<RunningEntry> final_order;
  bool results_final = false;
  int watched_slot = 160;
  HudInstruments watched;  // read only when the watched slot holds a rider

  // The track and the series.
  std::string track_long_name;
  std::string series_event_name;  // an entered points-series event; empty = none
  bool has_map = false;
  float world_size = 1;

  // Settings and switches.
  bool lean_indicator = false;
  float map_scale = 1;
  bool draw_fps = false, draw_time = false, draw_ping = false, draw_speed = false;
  bool draw_render_stats = false;
  bool sticky_dab = false;
  bool suspension_graph = false;
  const SuspensionHistory* suspension = nullptr;

  // The frame, the connection, the renderer, the messages.
  double longest_frame_delta = 0;  // seconds since the previous HUD drawing
  bool connected = false, has_client_slot = false;
  int ping_tics = 0, tic_target = 0;
  std::array<int, kRenderStatCount> render_stats{};
  std::vector<std::string> messages;  // visible lines, oldest first

  // The track cameras' race ticker.
  double app_clock = 0;          // seconds
  int finish_lap = 0;            // the race clock's; kRaceLapsRunning while the time runs
  bool player_unplaced = false;  // online and not yet placed: the local entry is left out
};

// What the HUD remembers between frames.
struct HudState {
  std::array<int, kRenderStatMaxed> stat_max{};
  int fps = 0;  // the last frame-rate figure shown
};

struct HudColour {
  float r = 1, g = 1, b = 1, a = 1;
};

struct HudPitboard {
  bool shown = false;
  // The board's corner and scale: the board is the quad x 0..1, y 0.125..0.8125
  // of this frame; its texts start at (0.37109375, 0.6796875).
  double x = 0, y = 0, scale = 0;
  std::string number;
  std::string place;  // "P%d" or "L%d P%d"
  std::string gap;    // "%+.1f "
  std::string last;   // "Last - m:ss.t " or empty
  std::string best;   // "Best - m:ss.t" or empty
  // After a reset to the track: "Reset - wait %.1f" while the rider waits out
  // its penalty, then "Resets %d (+%d s)"; empty when never reset.
  std::string reset;
};

struct HudTach {
  bool shown = false;
  double cx = 0, cy = 0, scale = 0;   // dial centre and its half size
  float needle_degrees = 0;           // clockwise from straight up
  int gear_column = 0, gear_row = 0;  // the shifter picture's cell
};

struct HudLean {
  bool shown = false;
  double scale = 0;        // radius of the outer edge; centred in the view
  float angle = 0;         // c: the ground's tilt in the bike's frame
  float from = 0, to = 0;  // the ring segment, clockwise from straight up
  int segments = 0;
  bool red = false;
};

struct HudGraph {
  double cx = 0, cy = 0, scale = 0;  // the [-1, 1] box's centre and half size
  std::vector<float> travel;         // per sample, oldest first, clamped to [-1, 1]
  std::vector<float> speed;          // likewise
  std::vector<float> share;          // damping share per sample: 0 green .. 1 red
  std::array<std::string, 3> legend;
};

struct HudMarker {
  float x = 0, y = 0;  // view plane
  float half = 0;
  HudColour colour;
};

struct HudMap {
  bool shown = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the map picture's square
  std::vector<HudMarker> markers;         // in drawing order
  bool arrow = false;
  float arrow_x = 0, arrow_y = 0;
  float arrow_dx = 0, arrow_dy = 1;  // unit heading on the view plane
  float arrow_outline = 0, arrow_size = 0;
};

struct HudTitle {
  bool shown = false;
  float alpha = 0;
  std::vector<std::string> lines;
};

// One row of the results table.
struct HudResultRow {
  std::string place, number, laps, gap, best_time, best_lap;  // "-" and "" when no best lap
  bool shaded = false;                                        // every second row sits on a light band
  bool watched = false;                                       // drawn in white, the others in grey
};

struct HudResults {
  bool shown = false;
  bool final = false;
  std::string title;  // "Final Results" or "Unofficial Results"
  std::vector<HudResultRow> rows;
  std::string total_time;              // final only
  std::vector<std::string> penalties;  // final only
};

// The starter's board before the drop, as a starter holds it up: the
// 30-second card, then the 5-second card for the last five seconds.
struct HudStarter {
  bool shown = false;
  std::string card;  // "30" or "5"
};

struct HudModel {
  // The riding views.
  HudPitboard pitboard;
  std::string lapping;  // the warning band's text; empty = none
  HudTach tach;
  std::string followed_name;  // a recorded or remote rider's name on line 28 of 30
  HudLean lean;
  bool graphs_shown = false;
  HudGraph graphs[2];  // fork, shock
  HudMap map;
  HudTitle title;
  HudStarter starter;
  // Every view.
  HudResults results;
  std::vector<std::string> status;  // shadowed lines, with "Dabbing!" and the messages
  double status_x = 0;              // where they start: right of the table when it is shown
};

// The race ticker over the track cameras: a strip of cells, one per rider of
// the running order, scrolling right to left one cell every two seconds, and
// the lap box.
struct HudTickerCell {
  std::string place;   // "%d"
  std::string number;  // "%3s"
  std::string name;
  std::string gap;  // "%7.3f" behind the rider ahead; empty when the order gives none
};
struct HudTicker {
  std::vector<HudTickerCell> cells;
  // The strip runs cells 0..n-1 then one empty cell (index n) and repeats; its
  // left edge is `first` moved `shift` (0..1) of a cell to the left.
  int first = 0;
  double shift = 0;
  std::string lap;  // "Lap %d": the leader's lap
  bool last_lap = false;
  bool chequered = false;  // the leader has finished its last lap
};
HudTicker hud_ticker(const HudFacts& facts);

// The tic the status line's race time counts from: the gate drop, or in
// practice (a time trial) the start of the session.
int64_t hud_clock_origin_tic(const HudFacts& facts);

// "%d laps", "%d minutes + %d laps" or "%d minutes" for a moto of time_limit
// tics and laps laps.
std::string moto_length_text(int time_limit, int laps);
// m:ss.t of a time in seconds (truncated), and m:ss.mmm.
std::string lap_time_tenths(double seconds);
std::string lap_time_millis(double seconds);

// The pitboard's reset line for a rider waiting hold_tics more after a reset
// to the track, reset count times this race.
std::string pitboard_reset_text(int hold_tics, int count);

// The starter's card at tic for a gate drop at gate_drop_tic: "30" while the
// starter's board beside the gates shows its 30 side (so the two never
// disagree), "5" through the last five seconds, else "".
std::string starter_card(int tic, int gate_drop_tic);

// How many rows the results table holds above the pitboard's top (the
// table's frame is 50 lines of the view; a final table also writes its total
// time and one half line per penalty under the rows). pitboard: the pitboard
// is shown; without it the table may run to the foot of the view.
int results_rows_room(bool pitboard, bool final, int penalties);

// Needle angle in degrees clockwise from straight up: 0 rpm at -135, 8000 up.
float tach_needle_degrees(float rpm);

// The whole HUD of one frame. Updates the statistics' maxima and the frame
// rate in state.
HudModel hud_compute(const HudFacts& facts, HudState* state);

}  // namespace rv
