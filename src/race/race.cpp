// The race's state, its reset and its tic on the loaded track and the
// program's physics world.
#include "race/race.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/contact.h"
#include "bike/friction.h"
#include "bike/physics.h"
#include "bike/remote_state.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "bike/suspension.h"
#include "files/settings.h"
#include "race/results.h"
#include "race/robot.h"
#include "race/series.h"
#include "race/telemetry.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "sys/memory.h"
#include "sys/workers.h"
#include "track/erosion.h"
#include "track/roost.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

// The drop-until-free placement raises a bike 0.25 ft per try; 4096 tries is
// 1024 ft, far above any ground a track can hold.
constexpr int kMaxDropTries = 4096;

// Keeps the roost's sequence apart from the race's, which starts from the same tic.
constexpr uint32_t kRoostSeed = 0x9e3779b9u;

struct SlotInfo {
  int kind = kSlotOutside;
  int identity = -1;
  RiderEntry entry;  // what the rider was made from
  RiderController* controller = nullptr;
};

struct RaceState {
  RaceClock clock;
  std::array<Rider*, kSlotCount> riders{};
  std::array<SlotInfo, kSlotCount> slots;
  std::array<RiderTiming, kSlotCount> timing;
  std::vector<GateAnimation> gates;
  std::vector<StartGatePose> gate_poses;
  std::mt19937 rng{0};
  // The roost's own draws: how many particles fly depends on the roost
  // density, a graphics setting, and must not change the race.
  std::mt19937 roost_rng{0};
  IdentityOrder identities;
  bool practice = false;
  bool exists = false;
  bool online = false;
  bool player_has_race_slot = false;
  Vec3 false_start_position;
  int penalty_tics = 0;
  // Reset to track: the tics each slot still waits, and its resets this race.
  std::array<int, kSlotCount> reset_hold{};
  std::array<int, kSlotCount> reset_count{};
  bool reset_allowed_online = false;                  // the server's word; kept across races
  std::array<StartPlace, kSlotCount> start_places{};  // where each slot was dropped at the reset
  std::string wanted_track;
  int watched = 0;
  int roost_frequency = 1000;               // the configuration's default roost density
  std::vector<int> order;                   // collision sort scratch
  std::vector<std::pair<int, int>> pairs;   // rider pairs close enough to test, in test order
  std::vector<RiderPairTest> pair_tests;    // what each pair's test found
  std::array<BikeRoost, kSlotCount> roost;  // the bikes' wheels for the roost, in throwing order
  int roost_count = 0;
  // Crossings applied from outside in this tic, for the line recorder (-1: none).
  std::array<int, kSlotCount> outside_crossed;
  // Practice: the last and best lap times (tics, 0: none), and the lap counts
  // of the player and the ghost when the tic began.
  int practice_last_lap = 0, practice_best_lap = 0;
  int player_laps_before = 0, ghost_laps_before = 0;

  RaceState() { outside_crossed.fill(-1); }
};

RaceState g;
RaceHooks g_hooks;
bool g_autopilot = false;  // the run's --autopilot

// The riders' ground tests and the world step's islands are shared among
// these threads; the joints the ground tests queue are made afterwards in
// slot order, so the world sees the same joints in the same order whatever
// the thread count.
WorkerPool& ground_workers() {
  static WorkerPool pool;
  static const bool started = (pool.set_threads(default_thread_count()), physics_set_workers(&pool), true);
  (void)started;
  return pool;
}
// One cache line or more each: the workers fill them side by side.
struct alignas(64) HeldContacts {
  GroundContacts contacts;
};
std::array<HeldContacts, kSlotCount> g_held;

// Fewer riders than this step the world and fly the roost on the main thread:
// handing a few islands to the pool costs more than it saves.
constexpr int kShareIslandsFrom = 4;

// Body index of each rider part.
constexpr int kPartBody[kPartCount] = {kBodyFrontWheel, kBodyRearWheel, kBodyFrame, kBodyForkUpper,
                                       kBodyForkLower,  kBodySwingarm,  kBodyRider};

void queue_local_erosion(const uint8_t* bytes, size_t length) {
  queue_erosion_packet(bytes, length);
  // A recording keeps them, so that a replay ruts the ground the same way.
  if (g_hooks.erosion_recorded) g_hooks.erosion_recorded(bytes, length);
}

// Work that goes on beside the caller's on a worker (or, not shared, at once).
// done is false only while it is pending; the caller waits with
// help_until(done) before it needs the result.
struct Beside {
  void (*work)();
  std::atomic<bool> done{true};

  explicit Beside(void (*w)()) : work(w) {}
  void start(bool shared) {
    if (!shared) {
      work();
      return;
    }
    done = false;
    ground_workers().post(
        [](void* arg) {
          Beside* b = static_cast<Beside*>(arg);
          b->work();
          b->done.store(true, std::memory_order_release);
        },
        this);
  }
};

// The roost read into g.roost thrown, in that order.
void throw_riders_roost() {
  for (int k = 0; k < g.roost_count; ++k)
    throw_roost(g.roost[size_t(k)], g.roost_rng, g.roost_frequency, g.clock.tic);
}

// Every rider's wheel contacts of the tic become erosion points in the local
// queue, in slot order.
void erode_riders() {
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (r && g.slots[size_t(s)].kind != kSlotOutside)
      bike_erode(*r, g.clock.tic, g_hooks.erosion_packet ? g_hooks.erosion_packet : queue_local_erosion);
  }
}

bool has_bike(const Rider* r) {
  return r && r->bodies[kBodyFrame];
}

// Part of the erosion queue worked off into the ground, once every tic, with
// the terrain's edit lock lifted for it. Here, where the race runs, the game
// and every headless race rut their ground alike, and the same race ruts the
// same way whatever the frame rate. Points near the first local rider wait
// until it has moved on.
void erode_ground() {
  const int strength = erosion_strength();
  if (strength < 1) return;
  const Vec3* at = nullptr;
  Vec3 position;
  for (int s = 0; s < kSlotCount && !at; ++s) {
    const Rider* r = g.riders[size_t(s)];
    if (has_bike(r) && g.slots[size_t(s)].kind == kSlotLocal) {
      position = bike_frame_position(*r);
      at = &position;
    }
  }
  Terrain& t = terrain();
  const bool locked = t.edit_locked;
  t.edit_locked = false;
  apply_erosion(at, float(strength) / 1024.0f, g.clock.tic);
  t.edit_locked = locked;
}

// Turns every body of a bike in its build pose by heading about the vertical
// axis through the origin, then moves it by (x, y, z).
void bike_turn_and_put(Rider& r, float heading, float x, float y, float z) {
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, 0, 1, 0, heading);
  for (dBodyID b : r.bodies) {
    if (!b) continue;
    const dReal* p = dBodyGetPosition(b);
    dVector3 q;
    dMultiply0_331(q, turn, p);
    dBodySetPosition(b, q[0] + x, q[1] + y, q[2] + z);
    dMatrix3 rot;
    dMultiply0_333(rot, turn, dBodyGetRotation(b));
    dBodySetRotation(b, rot);
  }
}

// Drops a bike at (x, z) facing heading: from the ground vertex's height, up
// 0.25 ft at a time until it is free.
void drop_bike(Rider& r, float x, float z, float heading) {
  const Terrain& t = terrain();
  float y = 0;
  if (t.loaded() && t.spacing > 0) {
    const int col = std::clamp(int(x / t.spacing), 0, t.verts - 1);
    const int row = std::clamp(int(z / t.spacing), 0, t.verts - 1);
    y = t.height(col, row);
  }
  for (int tries = 0;; ++tries) {
    bike_reset(r);
    bike_turn_and_put(r, heading, x, y, z);
    if (!bike_touches_ground(r, bike_ground())) return;
    if (tries + 1 >= kMaxDropTries) {
      log("Slot %d still stuck in the ground after %d tries; left at %.2f %.2f %.2f\n", r.slot, kMaxDropTries,
          double(x), double(y), double(z));
      return;
    }
    y += 0.25f;
  }
}

const char* aliased(const char* bike) {
  return bike_name_upgrade(bike);  // old short names stand for their 2008 models
}

// The default setup at menu scale: what robots ride.
const BikeSetupValues& default_setup_values() {
  static const BikeSetupValues values = [] {
    BikeSetupValues v;
    setup_values_from(RiderSetup(), v);
    return v;
  }();
  return values;
}

// Creates the rider for entry at slot; true when the slot got one.
// demo_playing: entries of code 0 are a demo's riders (a bike named), else empty.
// Whether the slot's bike is driven by the auto pilot this tic: robots, and
// the local player's rider under --autopilot.
bool autopiloted(const SlotInfo& slot) {
  return slot.kind == kSlotRobot || (slot.kind == kSlotLocal && g_autopilot);
}

bool create_rider(int slot, const RiderEntry& entry, bool demo_playing) {
  SlotInfo& info = g.slots[size_t(slot)];
  const int code = entry.code;
  const int kind = kind_of_code(code);
  if (kind < 0) return false;  // codes nobody knows leave the slot empty
  if (code == kCodeDemoRider && (!demo_playing || entry.bike.empty())) return false;
  info.entry = entry;
  info.entry.number = entry.number.substr(0, 3);
  if (kind == kSlotRobot) {
    const int row = take_identity(g.identities, code);
    const RobotIdentity& id = robot_identity(row);
    info.identity = row;
    info.entry.bike = id.bike;
    info.entry.number = std::to_string(id.number);
    info.entry.name = "Dovuvozur";
    info.entry.rider_texture = id.body_texture;
    info.entry.bike_texture = id.bike_texture;
    info.entry.wheel_texture = id.wheels_texture;
    info.entry.head_texture = id.head_texture;
    info.entry.setup = default_setup_values();
  } else if (kind == kSlotLocal && info.entry.bike.empty()) {
    info.entry.bike = "yz250f(2017)";
  }
  Rider* r = bike_create(aliased(info.entry.bike.c_str()), slot, kind != kSlotOutside);
  if (!r) return false;
  info.kind = kind;
  if (kind == kSlotRobot)
    set_personality(*r, robots_options().practice ? "tester" : robot_identity(info.identity).personality);
  else if (kind == kSlotLocal && g_autopilot)
    set_personality(*r, "kesto");
  return true;
}

// The setup a new rider rides with: the local player's own, the robots' the
// default one, and riders driven from outside the fixed remote settings.
void apply_entry_setup(Rider& r, const SlotInfo& info) {
  if (info.kind == kSlotOutside) {
    bike_setup_remote(r);
    bike_set_presence(r, 0);  // placed from its states, touching nothing
  } else {
    setup_apply_values(r, info.entry.setup, info.kind == kSlotLocal && setup_no_arcade());
  }
}

void free_rider(int s) {
  Rider* r = g.riders[size_t(s)];
  if (r) robot_rider_removed(s);
  if (r) bike_destroy(*r);
  g.riders[size_t(s)] = nullptr;
  g.slots[size_t(s)] = SlotInfo();
  g.timing[size_t(s)] = RiderTiming();
  g.outside_crossed[size_t(s)] = -1;
  g.reset_hold[size_t(s)] = 0;
  g.reset_count[size_t(s)] = 0;
}

void free_riders() {
  for (int s = 0; s < kSlotCount; ++s) free_rider(s);
}

void results_update() {
  if (g_hooks.results_update) {
    g_hooks.results_update();
    return;
  }
  RaceFacts f = race_facts();
  const bool was_final = results_final();
  update_results(f);
  g.clock.halfway_lap = f.halfway_lap;
  g.clock.finish_lap = f.finish_lap;
  // An entered points-series event ends with its final results.
  if (!was_final && results_final()) record_series_result();
}

void stage(const char* text) {
  loading_status(text);
}

// ---- the tic's parts ----

// The box round every part of a bike, each part as far as it reaches from
// its body (tyre or shape).
struct PartsBox {
  Vec3d lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
};

// Whether two riders' boxes come within a 64th of a foot of each other (far
// more than the rounding of the positions) on every axis: riders whose boxes
// do not cannot touch, and the pair test is skipped.
bool parts_boxes_meet(const PartsBox& a, const PartsBox& b) {
  constexpr double slack = 1.0 / 64;
  return a.lo.x <= b.hi.x + slack && b.lo.x <= a.hi.x + slack && a.lo.y <= b.hi.y + slack &&
         b.lo.y <= a.hi.y + slack && a.lo.z <= b.hi.z + slack && b.lo.z <= a.hi.z + slack;
}

// How far any part of a bike reaches from its frame's position (the pair
// test skips riders whose reaches cannot overlap), and the box round its parts.
float bike_reach(const Rider& r, Vec3 frame, PartsBox* box) {
  float reach = 0;
  *box = PartsBox();
  for (int b = 0; b < kBikeBodyCount; ++b) {
    if (!r.bodies[b]) continue;
    const dReal* p = dBodyGetPosition(r.bodies[b]);
    float extent = 0;
    if (b == kBodyFrontWheel)
      extent = r.front_contact.ring_radius + r.front_contact.tube_radius;
    else if (b == kBodyRearWheel)
      extent = r.rear_contact.ring_radius + r.rear_contact.tube_radius;
    if (const Shape* s = r.shapes[b].get()) extent = std::max(extent, s->bounding_radius);
    const Vec3 d{float(p[0]) - frame.x, float(p[1]) - frame.y, float(p[2]) - frame.z};
    reach = std::max(reach, length(d) + extent);
    box->lo = {std::min(box->lo.x, p[0] - extent), std::min(box->lo.y, p[1] - extent),
               std::min(box->lo.z, p[2] - extent)};
    box->hi = {std::max(box->hi.x, p[0] + extent), std::max(box->hi.y, p[1] + extent),
               std::max(box->hi.z, p[2] + extent)};
  }
  return reach;
}

// Online, the local player with a place in the race bumps into the remote
// riders: only a touch is found, and the rider touched becomes a physical
// object for a while (its presence).
void collide_online_riders() {
  if (!g.online || !g.player_has_race_slot) return;
  Rider* player = nullptr;
  for (int s = 0; s < kSlotCount && !player; ++s)
    if (g.slots[size_t(s)].kind == kSlotLocal && has_bike(g.riders[size_t(s)])) player = g.riders[size_t(s)];
  if (!player || player->presence <= 0.25f) return;
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (!has_bike(r) || g.slots[size_t(s)].kind != kSlotOutside) continue;
    if (g_hooks.outside_collides && !g_hooks.outside_collides(s)) continue;
    riders_collide(*player, *r, true);
  }
}

void collide_riders() {
  const Ground& ground = bike_ground();
  // The ground tests touch nothing beyond their own rider: they run on the
  // workers, in any order.
  static std::array<int, kSlotCount> tested;
  int n_tested = 0;
  // A rider driven from outside takes part only while a touch has made it a
  // physical object; then it stands on the ground like any other.
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* r = g.riders[size_t(s)];
    if (r && r->presence > 0.25f) tested[size_t(n_tested++)] = s;
  }
  // The scenery tests of the same riders go with them, reading the statues'
  // shapes made fresh here first.
  bike_scenery_refresh();
  ground_workers().run(n_tested, [&](int i) {
    const int s = tested[size_t(i)];
    bike_terrain_collide(*g.riders[size_t(s)], ground, &g_held[size_t(s)].contacts);
    bike_scenery_collide(*g.riders[size_t(s)], &g_held[size_t(s)].contacts);
  });
  g.order.clear();
  const bool gates_live =
      double(g.clock.gate_drop_tic) * kSecondsPerTic + 10.0 >= double(g.clock.tic) * kSecondsPerTic;
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (!r) continue;
    const bool outside = g.slots[size_t(s)].kind == kSlotOutside;
    if (r->presence > 0.25f) {
      bike_ground_contacts_apply(*r, g_held[size_t(s)].contacts);
      // Riders driven from outside meet the others only through the online
      // touch test.
      if (!outside) g.order.push_back(s);
    } else if (outside && gates_live && !(g.online && g.player_has_race_slot)) {
      // A placed rider only tells the starting gates it touched them, while
      // they fall (a replay's gates stop where the race's did).
      bike_scenery_collide(*r, true);
    }
  }
  // A gate statue touched in this tic stops its gate falling.
  const std::vector<StartGate>& start_gates = timing_gates().start_gates;
  for (size_t i = 0; i < start_gates.size() && i < g.gates.size(); ++i) {
    const Statue* statue = statue_at(start_gates[i].statue);
    if (statue && statue->last_hit_tic == g.clock.tic) gate_touched(int(i));
  }
  // Sorted along x: a pair is tested only when the two reaches overlap.
  static std::array<Vec3, kSlotCount> pos;
  static std::array<float, kSlotCount> reach;
  static std::array<PartsBox, kSlotCount> box;
  float max_reach = 0;
  for (int s : g.order) {
    pos[size_t(s)] = bike_frame_position(*g.riders[size_t(s)]);
    reach[size_t(s)] = bike_reach(*g.riders[size_t(s)], pos[size_t(s)], &box[size_t(s)]);
    max_reach = std::max(max_reach, reach[size_t(s)]);
  }
  std::sort(g.order.begin(), g.order.end(), [](int a, int b) {
    return pos[size_t(a)].x < pos[size_t(b)].x || (pos[size_t(a)].x == pos[size_t(b)].x && a < b);
  });
  g.pairs.clear();
  for (size_t i = 0; i < g.order.size(); ++i) {
    const int a = g.order[i];
    const Vec3 pa = pos[size_t(a)];
    for (size_t j = i + 1; j < g.order.size(); ++j) {
      const int b = g.order[j];
      const Vec3 pb = pos[size_t(b)];
      if (pb.x - pa.x > reach[size_t(a)] + max_reach) break;
      const float r = reach[size_t(a)] + reach[size_t(b)];
      const Vec3 d = pb - pa;
      if (dot(d, d) > r * r || !parts_boxes_meet(box[size_t(a)], box[size_t(b)])) continue;
      g.pairs.push_back({a, b});
    }
  }
  // The pairs are looked at on the workers and resolved here in order, as if
  // each had been collided in turn. Most are quickly found apart: a worker
  // takes a run of them, so two threads do not write side by side.
  constexpr int kPairsPerJob = 32;
  if (g.pair_tests.size() < g.pairs.size()) g.pair_tests.resize(g.pairs.size());
  const int n_pairs = int(g.pairs.size());
  ground_workers().run((n_pairs + kPairsPerJob - 1) / kPairsPerJob, [&](int job) {
    for (int k = job * kPairsPerJob; k < std::min(n_pairs, (job + 1) * kPairsPerJob); ++k) {
      const auto [a, b] = g.pairs[size_t(k)];
      riders_find(*g.riders[size_t(a)], *g.riders[size_t(b)], &g.pair_tests[size_t(k)]);
    }
  });
  for (size_t k = 0; k < g.pairs.size(); ++k) {
    const auto [a, b] = g.pairs[k];
    riders_resolve(*g.riders[size_t(a)], *g.riders[size_t(b)], g.pair_tests[k]);
  }
  collide_online_riders();
}

void timing_tic() {
  const TimingGates& gates = timing_gates();
  if (!gates.timing_on()) return;
  RaceFacts facts = race_facts();
  TimingClock tc{g.clock.tic, g.clock.finish_lap};
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (!has_bike(r)) continue;
    TimingStep st;
    if (g.slots[size_t(s)].kind == kSlotOutside && g_hooks.timed_outside && g_hooks.timed_outside(s)) {
      // Its crossings came with the demo, applied before the timing.
      st.crossed = g.outside_crossed[size_t(s)];
      g.outside_crossed[size_t(s)] = -1;
    } else {
      const dReal* p = dBodyGetPosition(r->bodies[kBodyFrontWheel]);
      const RiderTiming* leader = running_order_leader(facts);
      st = update_timing(gates, g.timing[size_t(s)], {float(p[0]), float(p[1]), float(p[2])}, tc, leader);
      if (st.crossed >= 0) {
        if (g_hooks.crossed) g_hooks.crossed(s, st.crossed, g.clock.tic);
        results_update();
        facts = race_facts();
      }
    }
    // Offline every rider feeds the robots' line recorder; online only the player.
    if (!g.online || g.slots[size_t(s)].kind == kSlotLocal) record_lines(*r, st.crossed);
  }
}

// The player's lap in practice: from the crossing of the lap line at F - 1 to
// the next one at F + N - 1, valid only when every lap position between was
// crossed. 0 when not valid.
int practice_lap_time(const RiderTiming& t) {
  const TimingGates& gates = timing_gates();
  const int F = gates.first_lap_length, N = gates.normal_lap_length;
  if (F < 1 || N < 1) return 0;
  for (int p = F - 1; p <= F + N - 1; ++p)
    if (crossing_tic(t, p) < 0) return 0;
  const int time = crossing_tic(t, F + N - 1) - crossing_tic(t, F - 1);
  return time > 0 ? time : 0;
}

void keep_best_lap(int time) {
  if (time > 0 && (g.practice_best_lap == 0 || time < g.practice_best_lap)) g.practice_best_lap = time;
}

// Where the player stands after a lap line: the line just crossed is this
// lap's start. Riding on from lap position F - 1 again, the wheel still inside
// the line's checkpoint would cross it once more at once and end the lap it
// has only begun.
void start_lap_timing(RiderTiming& t) {
  const TimingGates& gates = timing_gates();
  const int F = gates.first_lap_length;
  set_timing_position(t, std::max(F - 1, 0));
  if (F < 1) return;
  t.crossings.resize(size_t(F - 1), -1);
  t.crossings.push_back(g.clock.tic);
  t.position = F;
}

// Practice, each tic: the ghost's lap may set the best time; the player's lap
// ends one attempt and starts the next against the fastest lap's ghost.
void practice_lap_handling() {
  if (!g.practice || !timing_gates().timing_on()) return;
  const TimingGates& gates = timing_gates();
  const RiderTiming& ghost = g.timing[1];
  if (g.riders[1] && laps_completed(gates, ghost.position) != g.ghost_laps_before)
    keep_best_lap(practice_lap_time(ghost));
  int player = -1;
  for (int s = 0; s < kSlotCount && player < 0; ++s)
    if (g.riders[size_t(s)] && g.slots[size_t(s)].kind == kSlotLocal) player = s;
  if (player < 0) return;
  RiderTiming& t = g.timing[size_t(player)];
  if (laps_completed(gates, t.position) == g.player_laps_before) return;
  const int player_position = t.position;
  const int ghost_position = g.riders[1] ? ghost.position : -1;
  if (g_hooks.practice_stop) g_hooks.practice_stop();
  race_remove_riders_from(std::max(player, 0) + 1);
  const int time = practice_lap_time(t);
  g.practice_last_lap = time;
  keep_best_lap(time);
  // Only a whole lap can become the ghost: a lap that missed a checkpoint (or
  // a run-up that was never recorded) would leave a ghost no clean lap could
  // ever beat.
  const bool keep = time > 0 && (!g_hooks.practice_has_fastest || !g_hooks.practice_has_fastest() ||
                                 player_position > ghost_position);
  if (g_hooks.practice_lap) g_hooks.practice_lap(keep);
  for (int s = 0; s < kSlotCount; ++s)
    if (g.riders[size_t(s)]) start_lap_timing(g.timing[size_t(s)]);
  results_update();
}

}  // namespace

void race_set_autopilot(bool on) {
  g_autopilot = on;
}

void race_results_update() {
  results_update();
}

RaceFacts race_facts() {
  RaceFacts f;
  f.tic = g.clock.tic;
  f.gate_drop_tic = g.clock.gate_drop_tic;
  f.time_limit = g.clock.time_limit;
  f.laps = g.clock.laps;
  f.halfway_lap = g.clock.halfway_lap;
  f.finish_lap = g.clock.finish_lap;
  f.online = g.online;
  f.player_has_race_slot = g.player_has_race_slot;
  f.watched_slot = watched_slot();
  f.track_key = current_track_key();
  for (int s = 0; s < kSlotCount; ++s) {
    if (!g.riders[size_t(s)]) continue;
    SlotFacts& sf = f.slots[s];
    sf.timing = &g.timing[size_t(s)];
    sf.kind = g.slots[size_t(s)].kind;
    sf.number = g.slots[size_t(s)].entry.number;
    sf.bike = g.slots[size_t(s)].entry.bike;
    if (sf.kind == kSlotOutside && g_hooks.outside_states) {
      g_hooks.outside_states(s, &sf.history_oldest, &sf.history_newest);
      if (sf.history_newest >= 0) sf.latest_state_age = std::max(0, f.tic - sf.history_newest);
    }
  }
  return f;
}

void race_set_controller(int slot, RiderController* controller) {
  if (slot >= 0 && slot < kSlotCount) g.slots[size_t(slot)].controller = controller;
}

RaceClock& race_clock() {
  return g.clock;
}
bool race_online() {
  return g.online;
}
void race_hidden_slots(bool hidden[kSlotCount]) {
  const RaceFacts f = race_facts();
  for (int s = 0; s < kSlotCount; ++s) hidden[s] = is_ghosted(f, s);
}
Rider* slot_rider(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.riders[size_t(slot)] : nullptr;
}
int slot_kind(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.slots[size_t(slot)].kind : -1;
}
int slot_identity(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.slots[size_t(slot)].identity : -1;
}
const std::string& slot_number(int slot) {
  static const std::string kNone;
  return slot >= 0 && slot < kSlotCount ? g.slots[size_t(slot)].entry.number : kNone;
}
const std::string& slot_name(int slot) {
  static const std::string kNone;
  return slot >= 0 && slot < kSlotCount ? g.slots[size_t(slot)].entry.name : kNone;
}
const RiderEntry& slot_entry(int slot) {
  static const RiderEntry kNone;
  return slot >= 0 && slot < kSlotCount ? g.slots[size_t(slot)].entry : kNone;
}
void race_set_hooks(const RaceHooks& hooks) {
  g_hooks = hooks;
}
const RaceHooks& race_hooks() {
  return g_hooks;
}

int kind_of_code(int code) {
  switch (code) {
    case kCodePlayer:
      return kSlotLocal;
    case kCodeDemoRider:
    case kCodeRemote:
      return kSlotOutside;
    case kCodeRobot:
    case kCodeRobot125:
    case kCodeRobot250:
      return kSlotRobot;
    default:
      return code >= kCodeIdentity ? kSlotRobot : -1;
  }
}

RiderEntry player_entry_from_settings() {
  const RiderSetup& setup = settings().setup;
  RiderEntry e;
  e.code = kCodePlayer;
  const char* bike = choice_text(setup.bike);
  e.bike = bike && *bike ? bike : "yz250f(2017)";
  e.number = setup.number.value;
  e.name = setup.name.value;
  e.rider_texture = setup.rider_texture.value;
  e.bike_texture = setup.bike_texture.value;
  e.wheel_texture = setup.wheel_texture.value;
  e.head_texture = setup.head_texture.value;
  setup_values_from(setup, e.setup);
  return e;
}

RaceLineup lineup_from_codes(const int* rider_set) {
  RaceLineup l;
  for (int s = 0; s < kSlotCount; ++s) {
    const int code = rider_set ? rider_set[s] : kCodeDemoRider;
    if (code == kCodePlayer)
      l.slots[size_t(s)] = player_entry_from_settings();
    else
      l.slots[size_t(s)].code = code;
  }
  return l;
}
int rider_count() {
  int n = 0;
  for (Rider* r : g.riders) n += r != nullptr;
  return n;
}
bool race_practice() {
  return g.practice;
}
bool race_exists() {
  return g.exists;
}
std::mt19937& race_rng() {
  return g.rng;
}
const std::vector<GateAnimation>& gate_animations() {
  return g.gates;
}
int watched_slot() {
  return g.watched;
}
void set_watched_slot(int slot) {
  if (slot >= 0 && slot < kSlotCount) g.watched = slot;
}
RiderTiming* slot_timing(int slot) {
  return slot >= 0 && slot < kSlotCount ? &g.timing[size_t(slot)] : nullptr;
}

void gate_touched(int gate) {
  if (gate >= 0 && size_t(gate) < g.gates.size()) g.gates[size_t(gate)].touched_tic = g.clock.tic;
}

void race_set_roost_frequency(int f) {
  g.roost_frequency = std::clamp(f, 0, 1000);
}
int race_roost_frequency() {
  return g.roost_frequency;
}
bool race_player_has_race_slot() {
  return g.player_has_race_slot;
}

void race_practice_laps(int* last_tics, int* best_tics) {
  *last_tics = g.practice_last_lap;
  *best_tics = g.practice_best_lap;
}

bool race_add_outside_rider(int slot, const RiderEntry& entry) {
  if (slot < 0 || slot >= kSlotCount || !g.exists) return false;
  free_rider(slot);
  RiderEntry e = entry;
  e.code = kCodeDemoRider;
  if (!create_rider(slot, e, true)) {
    g.slots[size_t(slot)] = SlotInfo();
    return false;
  }
  Rider* r = rider_of(slot);
  g.riders[size_t(slot)] = r;
  apply_entry_setup(*r, g.slots[size_t(slot)]);
  return true;
}

void race_remove_riders_from(int first) {
  for (int s = std::max(first, 0); s < kSlotCount; ++s) free_rider(s);
}

void race_apply_crossing(int slot, int p) {
  const TimingGates& gates = timing_gates();
  if (slot < 0 || slot >= kSlotCount || !g.riders[size_t(slot)] || !gates.timing_on()) return;
  RiderTiming& t = g.timing[size_t(slot)];
  if (p < t.position - 3 || p > t.position + 2) return;
  RaceFacts facts = race_facts();
  const TimingStep st =
      apply_crossing(gates, t, p, {g.clock.tic, g.clock.finish_lap}, running_order_leader(facts));
  if (st.crossed < 0) return;
  g.outside_crossed[size_t(slot)] = st.crossed;
  results_update();
}

void race_update_results() {
  results_update();
}

void restart_attempt() {
  if (!g.practice || !g.exists) return;
  if (g_hooks.practice_stop) g_hooks.practice_stop();
  race_remove_riders_from(1);
  g.practice_last_lap = 0;
  const TimingGates& gates = timing_gates();
  Rider* player = g.riders[0];
  if (gates.timing_on() && has_bike(player) && g.slots[0].kind == kSlotLocal) {
    // A run-up of three checkpoints before the lap line.
    const int p = std::max(gates.first_lap_length - 3, 0);
    const Checkpoint& cp = gates.checkpoints[size_t(checkpoint_at(gates, p))];
    const float heading = std::atan2(-cp.direction.x, -cp.direction.z);
    drop_bike(*player, cp.centre.x, cp.centre.z, heading);
    physics_discard_temporary(physics_world());
    set_timing_position(g.timing[0], p);
  }
  results_update();
}
void race_set_threads(int n) {
  // The next tic decides whether its world step shares its islands.
  ground_workers().set_threads(n > 0 ? n : default_thread_count());
}
int race_threads() {
  return ground_workers().threads();
}
void race_select_track(std::string_view key) {
  g.wanted_track = std::string(key);
}
const std::string& race_selected_track() {
  return g.wanted_track;
}

void race_free_riders() {
  free_riders();
  rider_controls_set_ground(nullptr);
  g.exists = false;
}

void race_module_reset() {
  race_free_riders();
  g = RaceState();
  g_hooks = RaceHooks();
  g_autopilot = false;
  robot_module_reset();
}

namespace {

// The configured track, or the first of the list.
std::string wanted_track() {
  std::string wanted = g.wanted_track;
  if (wanted.empty() && track_count() > 0) wanted = track_list().track_keys.front();
  return wanted;
}

}  // namespace

bool race_reset_loads_track() {
  return track_load_pending(wanted_track(), false);
}

int reset_race(const RaceLineup* lineup, bool playback, bool record_demo, int time_limit, int laps,
               int robot_skill) {
  // Practice: the local player alone, from the settings.
  RaceLineup practice;
  if (!lineup) practice.slots[0] = player_entry_from_settings();
  const RaceLineup& entries = lineup ? *lineup : practice;
  RaceClock& c = g.clock;
  // An entered points-series event left before its end counts as it stands.
  record_series_result();
  // A new seed from the tic the old race reached, and a fresh identity order.
  stage("Resetting...");
  log("Resetting\n");
  g.rng.seed(static_cast<uint32_t>(c.tic));
  g.roost_rng.seed(static_cast<uint32_t>(c.tic) ^ kRoostSeed);
  g.identities = shuffle_identities(g.rng);
  // The robots' lines of the ended race are written back (when learning);
  // the recording of the ended race stops.
  stage("Remembering lines");
  save_lines();
  if (g_hooks.reset_begin) g_hooks.reset_begin(playback);
  // The old riders go.
  stage("Cleaning up");
  log("Deallocating bikes\n");
  free_riders();
  g.exists = false;
  log("Finished deallocating bikes\n");
  // A fresh clock; offline the gate drops 13 to 15 s ahead, online when the
  // server said.
  c = RaceClock();
  c.tic = 0;
  c.time_limit = std::max(0, time_limit);
  c.laps = std::max(0, laps);
  c.five_seconds = 5 * kRaceTicsPerSecond;
  g.online = lineup && lineup->online;
  g.player_has_race_slot = g.online && lineup->player_gate >= 0 && lineup->player_gate < kRaceNoSlot;
  // The server's own race and a played demo drop the gates when they are told.
  const bool fixed_drop = g.online || (lineup && lineup->gate_drop_tic > 0);
  c.gate_drop_tic = fixed_drop ? std::max(0, lineup->gate_drop_tic)
                               : gate_drop_tic_from_draw(static_cast<uint32_t>(g.rng()));
  // Watching an online race shows the riders 127 tics in the past.
  c.remote_delay = g.online && !g.player_has_race_slot ? 127 : 0;
  // Online the strength waits for the server's word; offline it is the configured one.
  erosion_race_reset(g.online);
  // The track, loaded when it changed. A replay starts on the ground as the
  // track holds it: the ruts of earlier races come back with the demo's own.
  const bool demo_playing = playback;
  const std::string wanted = wanted_track();
  if (demo_playing && track_loaded() && (terrain().modified & kTerrainModified)) track_request_reload();
  if (track_load_needed(wanted, g.online)) {
    unload_track();
    set_current_track(wanted);
    if (!load_track()) {
      log("Can't load track '%s'\n", wanted.c_str());
      if (g_hooks.track_script) g_hooks.track_script(nullptr);
      return 0;
    }
  }
  if (!track_loaded()) {
    if (g_hooks.track_script) g_hooks.track_script(nullptr);
    return 0;
  }
  if (g_hooks.track_script) g_hooks.track_script(current_track_key().c_str());
  // Online only the server changes the ground.
  terrain().edit_locked = g.online;
  bike_ground_refresh();
  rider_controls_set_ground(&bike_ground());
  // Who rides where.
  std::array<int, kSlotCount> codes;
  for (int s = 0; s < kSlotCount; ++s) codes[size_t(s)] = entries.slots[size_t(s)].code;
  const RiderSetPlan plan = plan_rider_set(lineup ? codes.data() : nullptr, demo_playing);
  g.practice = plan.practice;
  if (plan.practice) c.tic = 300 * kRaceTicsPerSecond;
  g.watched = plan.watched_slot;
  // The robots' lines of the track for the skill, pruned and planned.
  stage("Remembering lines");
  load_lines(std::clamp(robot_skill, 0, 2));
  stage("Analyzing lines");
  prune_lines();
  compute_plans();
  // The riders, each dropped onto its place behind the gates with its setup.
  stage("Loading bikes");
  g.gate_poses.clear();
  for (const StartGate& sg : timing_gates().start_gates) g.gate_poses.push_back({sg.position, sg.heading});
  c.start_gates = int(g.gate_poses.size());
  const float world_size = terrain().world_size;
  // Online, riders driven from outside line up behind the gates in list order
  // until their states arrive.
  int outside_place = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    RiderEntry entry = entries.slots[size_t(s)];
    entry.code = plan.codes[size_t(s)];
    if (entry.code == kCodeDemoRider && !demo_playing) continue;
    if (!create_rider(s, entry, demo_playing)) {
      g.slots[size_t(s)] = SlotInfo();
      continue;
    }
    Rider* r = rider_of(s);
    g.riders[size_t(s)] = r;
    const int kind = g.slots[size_t(s)].kind;
    int place_slot = s;
    if (g.online && kind == kSlotLocal)
      place_slot = g.player_has_race_slot ? lineup->player_gate : 0;
    else if (g.online && kind == kSlotOutside)
      place_slot = std::max(c.start_gates, 1) + outside_place++;
    const StartPlace place = start_place(g.gate_poses.data(), c.start_gates, place_slot, world_size);
    drop_bike(*r, place.x, place.z, place.heading);
    g.start_places[size_t(s)] = place;
    if (kind == kSlotLocal) {
      g.false_start_position = bike_frame_position(*r);
      g.penalty_tics = 0;
    }
    apply_entry_setup(*r, g.slots[size_t(s)]);
  }
  // The histories of the riders driven from outside start empty.
  if (g_hooks.reset_done) g_hooks.reset_done();
  g.practice_last_lap = g.practice_best_lap = 0;
  roost_reset();
  robot_markers_reset();
  // The race length, the gates up, the bike clock on the race's.
  race_length(c.time_limit, c.laps, &c.halfway_lap, &c.finish_lap);
  g.gates.assign(size_t(c.start_gates), GateAnimation());
  g.exists = true;
  bike_clock().tic = c.tic;
  bike_clock().race_start_tic = c.gate_drop_tic;
  bike_clock().first_tic = c.tic;
  // Practice starts on the run-up to a lap.
  if (g.practice) restart_attempt();
  // The results start empty; the recording starts and the played demo is
  // read ahead.
  log("Max loading delay was %f (%s)\n", loading_slowest_seconds(), loading_slowest_text());
  if (g_hooks.reset_end) g_hooks.reset_end(record_demo);
  results_clear_final();
  results_update();
  // Watch the leader when the watched slot has no rider; the local player gets
  // the configured setup.
  if (!slot_rider(g.watched)) {
    const int leader = running_order_leader_slot();
    if (leader >= 0 && leader < kSlotCount) g.watched = leader;
  }
  Rider* watched = slot_rider(g.watched);
  if (watched && slot_kind(g.watched) == kSlotLocal) bike_setup_apply(*watched);
  tune_process();
  return 1;
}

void race_tic() {
  if (!g.exists) return;
  // The track script's tic handler comes first.
  if (g_hooks.tic_begin) g_hooks.tic_begin();
  RaceClock& c = g.clock;
  PhysicsWorld& world = physics_world();
  bike_clock().tic = c.tic;
  // Riders driven from outside take their state for this tic.
  if (g_hooks.drive_outside) g_hooks.drive_outside();
  // Practice: the lap counts before this tic's crossings.
  if (g.practice) {
    const TimingGates& gates = timing_gates();
    g.player_laps_before = laps_completed(gates, g.timing[0].position);
    g.ghost_laps_before = laps_completed(gates, g.timing[1].position);
  }
  // Riders against the ground, the scenery and each other.
  collide_riders();
  // Roost, starting at a rider that moves round with the tic.
  int riders[kSlotCount];
  int n = 0;
  for (int s = 0; s < kSlotCount; ++s)
    if (g.riders[size_t(s)]) riders[n++] = s;
  const bool share = n >= kShareIslandsFrom;
  bool all_simulated = true;
  for (int k = 0; k < n; ++k) all_simulated &= g.riders[size_t(riders[k])]->simulated;
  Beside thrown(throw_riders_roost);
  if (share && all_simulated) {
    // Read here, before the world moves on, and thrown beside the world step.
    for (int k = 0; k < n; ++k)
      g.roost[size_t(k)] = bike_roost_of(*g.riders[size_t(riders[(k + c.tic % n) % n])]);
    g.roost_count = n;
    thrown.start(true);
  } else {
    for (int k = 0; k < n; ++k)
      bike_emit_roost(*g.riders[size_t(riders[(k + c.tic % n) % n])], g.roost_rng, g.roost_frequency,
                      bike_ground());
  }
  // The world moves on one tic, its islands shared among the threads once
  // there are enough riders to share.
  physics_world_apply_threads(world, share);
  // A world of placed riders only (a demo played back) has nothing to move.
  bool any_present = false;
  for (int k = 0; k < n; ++k) any_present |= g.riders[size_t(riders[k])]->presence > 0.25f;
  if (world.world && any_present)
    physics_world_step(world);
  else if (world.world)
    physics_discard_temporary(world);
  ground_workers().help_until(thrown.done);
  // Wheel contacts become erosion points, offline into the local queue.
  // Online they go to the server as erosion records instead (the network
  // client's hook), only while the player has a race slot.
  // Without controllers (which may do anything) the points are made beside
  // the robots and the bike steps: they read only the wheels' contacts and
  // velocities of the step, which neither changes.
  bool controllers = false;
  for (int k = 0; k < n; ++k) controllers |= g.slots[size_t(riders[k])].controller != nullptr;
  Beside eroded(erode_riders);
  const bool makes_ruts = !g.online || (g.player_has_race_slot && g_hooks.erosion_packet);
  if (makes_ruts && erosion_strength() > 0) eroded.start(share && !controllers);
  // Online, a remote rider touched a moment ago settles back onto its states.
  if (g.online)
    for (int k = 0; k < n; ++k)
      if (g.slots[size_t(riders[k])].kind == kSlotOutside) remote_presence_fade(*g.riders[size_t(riders[k])]);
  // Every bike: the auto pilot's or its controller's decision, then its step.
  // Where the realign aid turns a bike when it stops: along its racing line.
  auto realign = [](Rider& r) {
    r.realign_target_set = length(bike_frame_velocity(r)) < 5 && robot_realign_target(r, &r.realign_target);
  };
  // A rider waiting out a reset stands with both brakes on, whoever rides it:
  // the auto pilot waits with the player's hands.
  auto held = [](int slot) { return g.reset_hold[size_t(slot)] > 0; };
  auto hold = [](Rider& r) {
    robot_wait(r);
    ControlValues c;
    c.front_brake = c.rear_brake = 1;
    apply_controls(r, c);
  };
  if (share && !controllers) {
    // The robots plan in slot order and drive side by side; no bike step
    // comes between, and none would change what a robot sees.
    for (int k = 0; k < n; ++k) {
      if (!autopiloted(g.slots[size_t(riders[k])])) continue;
      if (held(riders[k]))
        hold(*g.riders[size_t(riders[k])]);
      else
        robot_plan(*g.riders[size_t(riders[k])]);
    }
    ground_workers().run(n, [&](int k) {
      Rider& r = *g.riders[size_t(riders[k])];
      if (autopiloted(g.slots[size_t(riders[k])]) && !held(riders[k])) robot_drive(r);
      realign(r);
    });
    // The roost flies on beside the bikes' steps: it touches nothing of theirs.
    Beside flown([] { step_roost_particles(); });
    flown.start(true);
    for (int k = 0; k < n; ++k) bike_step(*g.riders[size_t(riders[k])]);
    ground_workers().help_until(flown.done);
    ground_workers().help_until(eroded.done);
  } else {
    for (int k = 0; k < n; ++k) {
      Rider& r = *g.riders[size_t(riders[k])];
      SlotInfo& slot = g.slots[size_t(riders[k])];
      if (autopiloted(slot)) {
        if (held(riders[k]))
          hold(r);
        else if (slot.controller)
          apply_rider_controls(r, slot.controller->decide(c.tic, r));
        else
          drive_robot(r);
      }
      realign(r);
      bike_step(r);
    }
    step_roost_particles();
  }
  // The ground ruts once nothing reads it: the bike steps and the roost are done.
  erode_ground();
  // The line recorder is fed from the timing below, after the tic counter
  // moved on, where the crossings are known.
  gate_animation_tic(g.gates, c);
  // The gate statues swing with their gates.
  if (gates_animating(c)) {
    const std::vector<StartGate>& start_gates = timing_gates().start_gates;
    for (size_t i = 0; i < g.gates.size() && i < start_gates.size(); ++i)
      if (g.gates[i].fraction > 0) turn_statue(start_gates[i].statue, gate_statue_turn(g.gates[i].fraction));
  }
  c.tic += 1;
  for (int& h : g.reset_hold)
    if (h > 0) --h;
  // The demo records this tic or reads ahead of it.
  if (g_hooks.after_tic) g_hooks.after_tic();
  // Timing and results follow the riders through the gates.
  timing_tic();
  practice_lap_handling();
  // The watched rider's suspension for the HUD's graphs.
  if (suspension_telemetry()) {
    if (Rider* r = slot_rider(g.watched); has_bike(r))
      suspension_history_add(suspension_history(), bike_suspension_readout(*r));
  }
}

void race_player_controls(int slot, const ControlValues& values) {
  Rider* r = slot_rider(slot);
  if (!r || slot_kind(slot) != kSlotLocal) return;
  if (g.reset_hold[size_t(slot)] > 0) {
    // Waiting out a reset: standing with both brakes on.
    ControlValues held;
    held.front_brake = held.rear_brake = 1;
    apply_controls(*r, held);
    return;
  }
  apply_controls(*r, values);
}

bool take_off_ahead(const GroundHeightAt& height, Vec3 from, Vec3 dir, float reach) {
  constexpr float kStep = 2, kFaceRun = 20, kFaceRise = 4;
  const float len = std::hypot(dir.x, dir.z);
  if (!height || !(len > 0)) return false;
  const float ux = dir.x / len, uz = dir.z / len;
  std::vector<float> h;
  for (float s = 0; s <= reach + kFaceRun; s += kStep) h.push_back(height(from.x + ux * s, from.z + uz * s));
  const size_t face = size_t(kFaceRun / kStep);
  for (size_t i = 0; float(i) * kStep <= reach && i < h.size(); ++i)
    for (size_t j = i + 1; j <= i + face && j < h.size(); ++j)
      if (h[j] - h[i] >= kFaceRise) return true;
  return false;
}

StartPlace reset_place(const TimingGates& g, const RiderTiming& t, const StartPlace& start,
                       const GroundHeightAt& height) {
  if (!g.timing_on() || t.position <= 0) return start;
  int64_t at = t.position - 1;
  for (int back = 0; back < 2 && at > 0 && height; ++back) {
    const Checkpoint& ahead = g.checkpoints[size_t(checkpoint_at(g, at))];
    if (!take_off_ahead(height, ahead.centre, ahead.direction, kResetRunUpFeet)) break;
    --at;
  }
  const Checkpoint& cp = g.checkpoints[size_t(checkpoint_at(g, at))];
  StartPlace p;
  p.x = cp.centre.x;
  p.z = cp.centre.z;
  // A bike turned by heading faces (-sin, -cos): along the checkpoint's direction.
  p.heading = (cp.direction.x == 0 && cp.direction.z == 0) ? start.heading
                                                           : std::atan2(-cp.direction.x, -cp.direction.z);
  return p;
}

ResetRefusal reset_refusal(bool has_local_rider, bool online, bool allowed_online, int hold_tics) {
  if (!has_local_rider) return ResetRefusal::kNoRace;
  if (online && !allowed_online) return ResetRefusal::kOnlineOff;
  if (hold_tics > 0) return ResetRefusal::kHeld;
  return ResetRefusal::kNone;
}

ResetRefusal race_reset_to_track(int slot) {
  Rider* r = slot_rider(slot);
  const bool local = g.exists && has_bike(r) && slot_kind(slot) == kSlotLocal;
  const ResetRefusal why =
      reset_refusal(local, g.online, g.reset_allowed_online, local ? g.reset_hold[size_t(slot)] : 0);
  if (why != ResetRefusal::kNone) return why;
  const StartPlace p = reset_place(timing_gates(), g.timing[size_t(slot)], g.start_places[size_t(slot)],
                                   [](float x, float z) { return terrain_height_at(terrain(), x, z); });
  drop_bike(*r, p.x, p.z, p.heading);
  physics_discard_temporary(physics_world());
  g.reset_hold[size_t(slot)] = kResetPenaltyTics;
  g.reset_count[size_t(slot)] += 1;
  return ResetRefusal::kNone;
}

bool race_turn_over(int slot) {
  Rider* r = slot_rider(slot);
  if (!g.exists || g.online || !has_bike(r) || slot_kind(slot) != kSlotLocal) return false;
  const dReal* at = dBodyGetPosition(r->bodies[kBodyFrame]);
  const dReal* m = dBodyGetRotation(r->bodies[kBodyFrame]);
  const dReal centre[3] = {at[0], at[1], at[2]};
  // Half a turn about the frame's forward axis (its -z), through its centre.
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, -m[2], -m[6], -m[10], M_PI);
  constexpr dReal kLift = 6;
  for (dBodyID b : r->bodies) {
    if (!b) continue;
    const dReal* p = dBodyGetPosition(b);
    const dVector3 d = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2], 0};
    dVector3 q;
    dMultiply0_331(q, turn, d);
    dBodySetPosition(b, q[0] + centre[0], q[1] + centre[1] + kLift, q[2] + centre[2]);
    dMatrix3 rot;
    dMultiply0_333(rot, turn, dBodyGetRotation(b));
    dBodySetRotation(b, rot);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
  }
  physics_discard_temporary(physics_world());
  return true;
}

void race_allow_reset_online(bool allow) {
  g.reset_allowed_online = allow;
}
bool race_reset_allowed_online() {
  return g.reset_allowed_online;
}
int race_reset_hold(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.reset_hold[size_t(slot)] : 0;
}
int race_reset_count(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.reset_count[size_t(slot)] : 0;
}

}  // namespace rv
