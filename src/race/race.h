#pragma once
// The race: which riders take part and in which slots, where they start, when
// the starting gate drops, how long the moto runs, and the fixed-rate race tic
// that advances every rider, the roost, the starting gates and the timing by
// one step of 1/128 s.
//
// The module owns the slot tables, the race clock, the starting-gate animation
// and the random generators (the race's, and the roost's own). The pure rules
// (gate drop, rider codes, start places, gate animation, race length) are plain
// functions tested on their own; reset_race and race_tic run them in their
// order on the loaded track and the program's physics world, calling the
// modules they need directly; riders nobody steers here are driven by their
// controllers.
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bike/rider_model.h"
#include "bike/setup.h"
#include "common/tic.h"
#include "common/vec.h"
#include "race/identities.h"

namespace rv {

struct Rider;
struct RiderTiming;
struct TimingGates;
struct RaceFacts;

constexpr int kRaceNoSlot = 160;
constexpr int kRaceTicsPerSecond = 128;
// halfway_lap and finish_lap while the time limit is still running.
constexpr int kLapsWhileTimed = 1000000;

// slot_kind values.
enum SlotKind : int {
  kSlotLocal = 0,    // the local player
  kSlotOutside = 1,  // a remote rider of an online race, or a rider of a played-back demo
  kSlotRobot = 2,
};

// Rider codes of a rider set.
enum RiderCode : int {
  kCodeDemoRider = 0,    // the next rider of the played-back demo, else empty
  kCodePlayer = 1,       // the local player (the first slot only)
  kCodeRobot = 2,        // a robot with the next shuffled identity
  kCodeRobot125 = 3,     // a robot on a "125"
  kCodeRobot250 = 4,     // a robot on a "250"
  kCodeRemote = 5,       // a remote rider of the online race
  kCodeIdentity = 1000,  // 1000 + n: the robot identity numbered n
};

// What one slot of a race gets, filled by whoever starts the race: the menus
// from the settings, a demo's header, the network's rider infos. Robots take
// their bike, number and looks from the identity the reset hands them.
struct RiderEntry {
  int code = kCodeDemoRider;  // the rider code; kind and controller follow from it
  std::string bike;           // bike model name (old names pass through the aliases)
  std::string number, name;
  // Picture game-file names; empty = the bike model's own look.
  std::string rider_texture, bike_texture, wheel_texture, head_texture;
  // The local player's setup at menu scale; robots ride the default setup and
  // riders driven from outside the fixed remote one.
  BikeSetupValues setup;
};

// One entry per slot, and what an online race takes from its server.
struct RaceLineup {
  std::array<RiderEntry, kSlotCount> slots;
  bool online = false;
  // Online: the server's. Offline above 0: fixed (the server's own race, a
  // played demo's); else drawn.
  int gate_drop_tic = 0;
  int player_gate = kRaceNoSlot;  // online: the local player's gate; kRaceNoSlot while watching
};

// The slot kind a rider code gives.
int kind_of_code(int code);
// The local player's entry from the settings (bike, number, name, looks, setup).
RiderEntry player_entry_from_settings();
// A lineup from bare rider codes: the player's slot from the settings, the
// others carry only their code.
RaceLineup lineup_from_codes(const int* rider_set);

struct RaceClock {
  int tic = 0;  // tics since the race was reset
  int five_seconds = 640;
  int gate_drop_tic = 0;
  int remote_delay = 0;  // 0, or 127 while watching an online race
  int time_limit = 0;    // tics; 0 = laps only
  int laps = 0;
  int halfway_lap = kLapsWhileTimed;
  int finish_lap = kLapsWhileTimed;
  int start_gates = 0;
};

// One starting gate's animation: 1 = up, 0 = down.
struct GateAnimation {
  float fraction = 1;
  float speed = 0;
  int touched_tic = -1;  // the last tic a rider touched its statue
};

// A starting gate as the lineup needs it.
struct StartGatePose {
  Vec3 position;
  float heading = 0;  // a bike turned by it faces (-sin, -cos)
};

// Where a slot starts: x, z and the heading to turn the bike by.
struct StartPlace {
  float x = 0, z = 0, heading = 0;
};

// ---- Pure rules -----------------------------------------------------------

// The offline gate drop from one draw: a moment from 13 s up to 15 s, in tics.
int gate_drop_tic_from_draw(uint32_t u);

// A rider set resolved into the codes the slots get.
struct RiderSetPlan {
  std::array<int, kSlotCount> codes{};
  int watched_slot = 0;
  bool practice = false;  // no rider set: the local player rides alone
};
// rider_set: 160 codes, or null for practice. demo_playing: a demo supplies
// riders (code 0 then means its next rider).
RiderSetPlan plan_rider_set(const int* rider_set, bool demo_playing);

// Gate g = slot mod gates, row r = slot div gates, 0.625 behind the gate line
// plus 10 per row; without gates a row across the middle of the world.
StartPlace start_place(const StartGatePose* gates, int gate_count, int slot, float world_size);

// halfway_lap and finish_lap for a new moto.
void race_length(int time_limit, int laps, int* halfway_lap, int* finish_lap);

// Whether the gates still move at tic (up to 10 s after the drop).
bool gates_animating(const RaceClock& c);
// One tic of every gate's animation at clock c (before the tic counter
// advances). Held up before the drop; after it each gate falls unless a rider
// touched it in this very tic.
void gate_animation_tic(std::vector<GateAnimation>& gates, const RaceClock& c);
// The turn of a gate statue about its own horizontal axis for a raised fraction.
inline float gate_statue_turn(float fraction) {
  return 3.14159265358979f * 3.0f / 16.0f * fraction;
}

// ---- Reset to track -------------------------------------------------------

// A rider put back on the course waits this long before it may ride on: the
// time it pays for the shortcut back.
constexpr int kResetPenaltyTics = 5 * kRaceTicsPerSecond;

// The ground's height at (x, z).
using GroundHeightAt = std::function<float(float x, float z)>;

// A bike put back on the course starts from rest: it needs about this much
// run-up to clear a double, so a reset place has no take-off this near ahead.
constexpr float kResetRunUpFeet = 150;
// Whether the ground ahead of from along dir (horizontal part) rises like a
// jump's face, 4 ft within 20 ft of run, starting within reach feet.
bool take_off_ahead(const GroundHeightAt& height, Vec3 from, Vec3 dir, float reach);

// Where a rider put back on the course stands: on the last checkpoint it
// passed (lap position t.position - 1), facing along the course; before the
// first one, or on a track without timing, its start place. With the ground
// given, a checkpoint with a take-off less than kResetRunUpFeet ahead gives
// way to the one before it (at most two back, never before lap position 0):
// a rider who fell short of a jump would otherwise fall short again.
StartPlace reset_place(const TimingGates& g, const RiderTiming& t, const StartPlace& start,
                       const GroundHeightAt& height = {});

enum class ResetRefusal {
  kNone,       // done
  kNoRace,     // no race, or the slot holds no rider of the local player
  kOnlineOff,  // an online race whose server does not allow it
  kHeld,       // already waiting out a reset
};
// Why a reset of a local player's rider would be refused (kNone: allowed).
// online: the race is run by a server; allowed_online: the server's word.
ResetRefusal reset_refusal(bool has_local_rider, bool online, bool allowed_online, int hold_tics);

// ---- Controllers ----------------------------------------------------------

// Decides, each tic, the controls of a rider this program simulates but no
// player steers: robots, and the headless race driver's scripts. The race asks
// a slot's controller right before the slot's bike step.
class RiderController {
 public:
  virtual ~RiderController() = default;
  virtual RiderControls decide(int tic, const Rider& r) = 0;
};

// Gives slot its controller for the rest of the race (a reset clears them all);
// null: nobody drives it and its inputs stay as they are.
void race_set_controller(int slot, RiderController* controller);

// ---- Calls into the layers above -----------------------------------------

// What the race calls in the modules above it (the rider history, demos, the
// track script), installed once by the program; any may be null.
struct RaceHooks {
  // Before anything else in a tic: riders of kind 1 take their state for the
  // tic (the rider history, fed by the network or a played-back demo).
  void (*drive_outside)() = nullptr;
  // At a reset, once the riders stand at the gates: the rider histories start
  // empty.
  void (*reset_done)() = nullptr;
  // Online: whether the local player's touch test meets this remote rider
  // (not when its states stopped arriving); null: every one.
  bool (*outside_collides)(int slot) = nullptr;
  // Where the erosion packets of the riders simulated here go; null: the
  // local erosion queue. The call may come from a worker thread, while the
  // main thread drives the robots and steps the bikes.
  void (*erosion_packet)(const uint8_t* bytes, size_t length) = nullptr;
  // Brings the results up to date after a crossing and at the reset; null:
  // the race's own running order, results and series. The race server keeps
  // the results itself, from what its players report as well.
  void (*results_update)() = nullptr;

  // ---- the track script ----
  // First in every tic, before the riders move: the script's tic handler.
  void (*tic_begin)() = nullptr;
  // At a reset, once the track is chosen and loaded, before the riders are
  // made: the track's script starts afresh (key: the track's key). With null
  // the reset could not load a track and the old script stops.
  void (*track_script)(const char* key) = nullptr;
  // The tics of the oldest and newest state held for a rider of kind 1 (-1
  // when none): whether it is shown, and whether it holds the results open.
  void (*outside_states)(int slot, int* oldest, int* newest) = nullptr;

  // ---- demos ----
  // First in a reset: the recording ends, and a playback that this reset was
  // not asked to play closes.
  void (*reset_begin)(bool playback) = nullptr;
  // Last in a reset, the riders placed and the histories empty: a recording
  // starts when asked for, and the played demo is read ahead.
  void (*reset_end)(bool record_demo) = nullptr;
  // Every tic once the tic counter moved on, before the timing: the demo
  // records the tic, or reads ahead of it.
  void (*after_tic)() = nullptr;
  // A rider crossed lap position p at tic.
  void (*crossed)(int slot, int p, int tic) = nullptr;
  // Whether a rider's crossings come from outside (race_apply_crossing) and
  // not from its wheel.
  bool (*timed_outside)(int slot) = nullptr;
  // Offline, each erosion packet of the race's own riders as it goes into the
  // local queue (from a worker thread, like the queueing).
  void (*erosion_recorded)(const uint8_t* bytes, size_t length) = nullptr;

  // ---- practice: the ghost of the fastest lap ----
  // Recording and playing stop.
  void (*practice_stop)() = nullptr;
  // Whether the track has a fastest lap to race.
  bool (*practice_has_fastest)() = nullptr;
  // A lap line crossed: the lap just ridden becomes the fastest when
  // keep_last, the fastest lap's riders are made (race_add_outside_rider),
  // and a new lap is recorded.
  void (*practice_lap)(bool keep_last) = nullptr;
};
void race_set_hooks(const RaceHooks& hooks);
const RaceHooks& race_hooks();

// ---- Module state ---------------------------------------------------------

// 1 on success; 0 when the track could not be loaded (then no rider exists).
// lineup: one entry per slot, or null for practice (the local player alone,
// from the settings). playback: the entries of code 0 are a played-back
// demo's riders. time_limit in tics; robot_skill 0..2.
int reset_race(const RaceLineup* lineup, bool playback, bool record_demo, int time_limit, int laps,
               int robot_skill);
// Whether the next offline reset loads a track (none loaded, another one
// configured, or a reload requested): the caches of pictures and models then
// start a new generation before it.
bool race_reset_loads_track();
// One tic of the race, offline or online.
void race_tic();
// Practice: the local player back to the run-up of a lap (three lap
// positions before the lap line), riding alone; the last lap time cleared.
void restart_attempt();
// Practice: the last and the best lap time in tics (0: none).
void race_practice_laps(int* last_tics, int* best_tics);

// ---- what the layers above change ----

// A rider of kind 1 made in slot during the race (a practice ghost), with the
// remote riders' setup; false when the slot is out of range or the bike
// cannot be made. An old rider of the slot goes first.
bool race_add_outside_rider(int slot, const RiderEntry& entry);
// Frees the riders of slots first..159.
void race_remove_riders_from(int first);
// A crossing of lap position p at the current tic for a rider timed from
// outside: applied like the wheel's own when p lies where the wheel test could
// have found it (three behind to two ahead of its position), else ignored.
void race_apply_crossing(int slot, int p);
// Rebuilds the running order and the results (demo seeking).
void race_update_results();
// The nine control values of a tic (steer, throttle, front brake, rear brake,
// shift, clutch, dab, back up, lean) onto the slot's bike when it is the local
// player's.
void race_player_controls(int slot, const ControlValues& values);

// The player's way back onto the course: the slot's rider (the local
// player's) stands upright at reset_place, its controls held at rest with the
// brakes on for kResetPenaltyTics. Online only when the server allows it.
ResetRefusal race_reset_to_track(int slot);
// For looking at a crash: turns the local rider's bike over about its own
// length where it stands and lifts it 6 ft, so that it lands on its back.
// Offline only; false when refused.
bool race_turn_over(int slot);
// Online: the server's word on resets (the client sets it when the server
// says so, and clears it whenever the connection starts or ends). Offline
// races ignore it.
void race_allow_reset_online(bool allow);
bool race_reset_allowed_online();
// The tics a reset rider still waits, and how often it was reset this race.
int race_reset_hold(int slot);
int race_reset_count(int slot);

RaceClock& race_clock();
Rider* slot_rider(int slot);
int slot_kind(int slot);  // -1 outside 0..159
int rider_count();
bool race_practice();
bool race_exists();  // a reset succeeded and its riders stand on the track
bool race_online();  // the race is run by a server
// Online: the local player has a place in the race (not only watching).
bool race_player_has_race_slot();
// Which slots the picture leaves out this moment: those without a rider and
// those the results show as ghosts (is_ghosted). One call per frame.
void race_hidden_slots(bool hidden[kSlotCount]);
// The generator the reset and the robots draw from. The roost has its own, so
// that what is drawn never changes the race.
std::mt19937& race_rng();
const std::vector<GateAnimation>& gate_animations();
// The slot the camera and HUD follow. The main loop keeps its own copy (it
// changes it with the watch keys); the game program hands it over.
int watched_slot();
void set_watched_slot(int slot);
// The identity row each robot slot got at the reset (-1: not a robot).
int slot_identity(int slot);
// The number a slot's rider shows on its plates ("" when none or outside 0..159).
const std::string& slot_number(int slot);
// The rider's name ("" when none or outside 0..159).
const std::string& slot_name(int slot);
// The entry a slot's rider was made from (bike, looks, setup); an empty entry
// when none or outside 0..159.
const RiderEntry& slot_entry(int slot);
// The rider's timing in the race (null outside 0..159).
RiderTiming* slot_timing(int slot);
// The configured track the next reset loads (the Track setting); empty: the
// first track of the list.
void race_select_track(std::string_view key);
const std::string& race_selected_track();
// Marks a starting gate's statue as touched in the current tic.
void gate_touched(int gate);

// The configuration's roost frequency (0..1000).
void race_set_roost_frequency(int f);
int race_roost_frequency();

// --autopilot: the local player's rider is ridden by a robot (on the default
// personality) from the next reset on; it still counts as the player's.
void race_set_autopilot(bool on);

// Brings the running order and the results up to date (crossings of remote
// riders came in from the server).
void race_results_update();

// The race as the running order and the results see it, filled from the
// slot tables and the clock.
RaceFacts race_facts();

// Threads that share the riders' ground tests (1..16; 0 or less: the cores
// available, at most 4). Results are the same for every count.
void race_set_threads(int n);
int race_threads();

// Frees every rider (shutdown, tests).
void race_free_riders();
// Forgets all race state and hooks; the next reset is seeded with 0.
void race_module_reset();

}  // namespace rv
