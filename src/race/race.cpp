// The race's state, its reset and its tic on the loaded track and the
// program's physics world.
#include "race/race.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/loading.h"
#include "app/settings.h"
#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/contact.h"
#include "bike/friction.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "platform/log.h"
#include "race/results.h"
#include "race/robot.h"
#include "track/roost.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

// The drop-until-free placement raises a bike 0.25 ft per try; 4096 tries is
// 1024 ft, far above any ground a track can hold.
constexpr int kMaxDropTries = 4096;

struct SlotInfo {
  int kind = kSlotOutside;
  int identity = -1;
  std::string name, number, bike;
};

struct RaceState {
  RaceClock clock;
  std::array<Rider*, kSlotCount> riders{};
  std::array<SlotInfo, kSlotCount> slots;
  std::array<RiderTiming, kSlotCount> timing;
  std::vector<GateAnimation> gates;
  std::vector<StartGatePose> gate_poses;
  std::mt19937 rng{0};
  IdentityOrder identities;
  bool practice = false;
  bool exists = false;
  bool online = false;
  bool player_has_race_slot = false;
  Vec3 false_start_position;
  int penalty_tics = 0;
  std::string wanted_track;
  int watched = 0;
  int roost_frequency = 1000;  // the configuration's default roost density
  std::vector<int> order;      // collision sort scratch
};

RaceState g;
RaceHooks g_hooks;

// Body index of each rider part.
constexpr int kPartBody[kPartCount] = {kBodyFrontWheel, kBodyRearWheel, kBodyFrame, kBodyForkUpper,
                                       kBodyForkLower,  kBodySwingarm,  kBodyRider};

bool has_bike(const Rider* r) {
  return r && r->bodies[kBodyFrame];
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
  if (g_hooks.bike_alias) {
    const char* a = g_hooks.bike_alias(bike);
    if (a) return a;
  }
  return bike_name_upgrade(bike);  // old short names stand for their 2008 models
}

const char* or_null(const std::string& s) {
  return s.empty() ? nullptr : s.c_str();
}

// Creates the rider for code at slot; true when the slot got one.
bool create_rider(int slot, int code, bool demo_playing) {
  SlotInfo& info = g.slots[size_t(slot)];
  if (code == kCodeDemoRider) {
    if (!demo_playing || !g_hooks.demo_next_rider || !g_hooks.demo_next_rider(slot)) return false;
    info.kind = kSlotOutside;
    return has_bike(rider_of(slot));
  }
  if (code == kCodePlayer) {
    const char* bike = g_hooks.player_bike ? g_hooks.player_bike() : nullptr;
    if (!bike || !*bike) bike = "yz250f(2017)";
    Rider* r = bike_create(aliased(bike), slot, 1, "", nullptr, nullptr, nullptr, nullptr);
    if (!r) return false;
    info.kind = kSlotLocal;
    info.bike = bike;
    return true;
  }
  if (code == kCodeRemote) {
    if (!g_hooks.remote_rider_create || !g_hooks.remote_rider_create(slot)) return false;
    info.kind = kSlotOutside;
    return has_bike(rider_of(slot));
  }
  if (code == kCodeRobot || code == kCodeRobot125 || code == kCodeRobot250 || code >= kCodeIdentity) {
    const int row = take_identity(g.identities, code);
    const RobotIdentity& id = robot_identity(row);
    info.number = std::to_string(id.number);
    Rider* r = bike_create(aliased(id.bike), slot, 1, info.number.c_str(), or_null(id.body_texture),
                           or_null(id.head_texture), or_null(id.bike_texture), or_null(id.wheels_texture));
    if (!r) return false;
    info.kind = kSlotRobot;
    info.identity = row;
    info.name = "Dovuvozur";
    info.bike = id.bike;
    set_personality(*r, robots_options().practice ? "tester" : id.personality);
    return true;
  }
  return false;  // codes nobody knows leave the slot empty
}

void free_riders() {
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (r) robot_rider_removed(s);
    if (r) bike_destroy(*r);
    g.riders[size_t(s)] = nullptr;
    g.slots[size_t(s)] = SlotInfo();
    g.timing[size_t(s)] = RiderTiming();
  }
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
    sf.number = g.slots[size_t(s)].number;
    sf.bike = g.slots[size_t(s)].bike;
  }
  return f;
}

void results_update() {
  if (g_hooks.update_results) {
    g_hooks.update_results();
    return;
  }
  RaceFacts f = race_facts();
  update_results(f);
  g.clock.halfway_lap = f.halfway_lap;
  g.clock.finish_lap = f.finish_lap;
}

void stage(const char* text) {
  loading_status(text);
}

// ---- the tic's parts ----

// How far any part of a bike reaches from its frame's position: the pair
// test skips riders whose reaches cannot overlap.
float bike_reach(const Rider& r, Vec3 frame) {
  float reach = 0;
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
  }
  return reach;
}

void collide_offline() {
  const Ground& ground = bike_ground();
  g.order.clear();
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (!r || r->presence <= 0.25f) continue;
    const int kind = g.slots[size_t(s)].kind;
    if (kind == kSlotOutside) {
      const bool gates_live = double(g.clock.gate_drop_tic) * kTic + 10.0 >= double(g.clock.tic) * kTic;
      if (gates_live && g_hooks.scenery_collide) {
        const int gate = g_hooks.scenery_collide(*r, true);
        if (gate >= 0) gate_touched(gate);
      }
      continue;
    }
    bike_terrain_collide(*r, ground);
    if (g_hooks.scenery_collide) {
      const int gate = g_hooks.scenery_collide(*r, false);
      if (gate >= 0) gate_touched(gate);
    }
    g.order.push_back(s);
  }
  // Sorted along x: a pair is tested only when the two reaches overlap.
  static std::array<Vec3, kSlotCount> pos;
  static std::array<float, kSlotCount> reach;
  float max_reach = 0;
  for (int s : g.order) {
    pos[size_t(s)] = bike_frame_position(*g.riders[size_t(s)]);
    reach[size_t(s)] = bike_reach(*g.riders[size_t(s)], pos[size_t(s)]);
    max_reach = std::max(max_reach, reach[size_t(s)]);
  }
  std::sort(g.order.begin(), g.order.end(), [](int a, int b) {
    return pos[size_t(a)].x < pos[size_t(b)].x || (pos[size_t(a)].x == pos[size_t(b)].x && a < b);
  });
  for (size_t i = 0; i < g.order.size(); ++i) {
    const int a = g.order[i];
    const Vec3 pa = pos[size_t(a)];
    for (size_t j = i + 1; j < g.order.size(); ++j) {
      const int b = g.order[j];
      const Vec3 pb = pos[size_t(b)];
      if (pb.x - pa.x > reach[size_t(a)] + max_reach) break;
      const float r = reach[size_t(a)] + reach[size_t(b)];
      const Vec3 d = pb - pa;
      if (dot(d, d) > r * r) continue;
      riders_collide(*g.riders[size_t(a)], *g.riders[size_t(b)], false);
    }
  }
}

void timing_tic() {
  if (g_hooks.timing_tic) {
    g_hooks.timing_tic();
    return;
  }
  const TimingGates& gates = timing_gates();
  if (!gates.timing_on()) return;
  RaceFacts facts = race_facts();
  TimingClock tc{g.clock.tic, g.clock.finish_lap};
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (!has_bike(r)) continue;
    const dReal* p = dBodyGetPosition(r->bodies[kBodyFrontWheel]);
    const RiderTiming* leader = running_order_leader(facts);
    TimingStep st =
        update_timing(gates, g.timing[size_t(s)], {float(p[0]), float(p[1]), float(p[2])}, tc, leader);
    if (st.crossed >= 0) {
      results_update();
      facts = race_facts();
    }
    // Offline every rider feeds the robots' line recorder; online only the player.
    if (!g.online || g.slots[size_t(s)].kind == kSlotLocal) record_lines(*r, st.crossed);
  }
}

}  // namespace

void race_set_hooks(const RaceHooks& hooks) {
  g_hooks = hooks;
}
RaceHooks& race_hooks() {
  return g_hooks;
}

RaceClock& race_clock() {
  return g.clock;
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
  robot_module_reset();
}

int reset_race(const int* rider_set, bool playback, bool record_demo, int time_limit, int laps,
               int robot_skill) {
  RaceClock& c = g.clock;
  // 1.
  if (g_hooks.series_record) g_hooks.series_record();
  stage("Resetting...");
  log("Resetting\n");
  g.rng.seed(static_cast<uint32_t>(c.tic));
  g.identities = shuffle_identities(g.rng);
  // 2.
  stage("Remembering lines");
  save_lines();
  if (g_hooks.demo_stop) g_hooks.demo_stop();
  // 3.
  stage("Cleaning up");
  log("Deallocating bikes\n");
  free_riders();
  g.exists = false;
  log("Finished deallocating bikes\n");
  // 4.
  c = RaceClock();
  c.tic = 0;
  c.time_limit = std::max(0, time_limit);
  c.laps = std::max(0, laps);
  c.five_seconds = 5 * kRaceTicsPerSecond;
  // 5.
  g.online = g_hooks.online_race && g_hooks.online_race();
  g.player_has_race_slot = false;
  if (g.online && g_hooks.online_gate_drop_tic) {
    c.gate_drop_tic = g_hooks.online_gate_drop_tic(&g.player_has_race_slot);
    c.remote_delay = g.player_has_race_slot ? 0 : 127;
  } else {
    c.gate_drop_tic = gate_drop_tic_from_draw(static_cast<uint32_t>(g.rng()));
    c.remote_delay = 0;
  }
  if (g_hooks.erosion_reset) g_hooks.erosion_reset(g.online);
  // 6.
  if (!g.online && g_hooks.online_tables_clear) g_hooks.online_tables_clear();
  // 7.
  const char* demo_track = nullptr;
  const bool demo_playing =
      playback && g_hooks.demo_playback_track && g_hooks.demo_playback_track(true, &demo_track);
  std::string wanted = demo_playing && demo_track ? std::string(demo_track) : g.wanted_track;
  if (wanted.empty() && track_count() > 0) wanted = track_list().track_keys.front();
  if (track_load_needed(wanted, g.online)) {
    unload_track();
    set_current_track(wanted);
    if (!load_track()) {
      log("Can't load track '%s'\n", wanted.c_str());
      if (g_hooks.script_start) g_hooks.script_start();
      return 0;
    }
  }
  if (!track_loaded()) return 0;
  bike_ground_refresh();
  rider_controls_set_ground(&bike_ground());
  // The realign aid turns a fallen rider towards its racing line.
  rider_control_hooks().realign_target = robot_realign_target;
  if (g_hooks.script_start) g_hooks.script_start();
  if (g.online) terrain().edit_locked = true;
  // 8.
  const RiderSetPlan plan = plan_rider_set(rider_set, demo_playing);
  g.practice = plan.practice;
  if (plan.practice) c.tic = 300 * kRaceTicsPerSecond;
  g.watched = plan.watched_slot;
  // 9.
  stage("Remembering lines");
  load_lines(std::clamp(robot_skill, 0, 2));
  stage("Analyzing lines");
  prune_lines();
  compute_plans();
  // 10.
  stage("Loading bikes");
  g.gate_poses.clear();
  if (g_hooks.start_gates) {
    g.gate_poses = g_hooks.start_gates();
  } else {
    for (const StartGate& sg : timing_gates().start_gates) g.gate_poses.push_back({sg.position, sg.heading});
  }
  c.start_gates = int(g.gate_poses.size());
  const float world_size = terrain().world_size;
  for (int s = 0; s < kSlotCount; ++s) {
    const int code = plan.codes[size_t(s)];
    if (code == kCodeDemoRider && !demo_playing) continue;
    if (!create_rider(s, code, demo_playing)) {
      g.slots[size_t(s)] = SlotInfo();
      continue;
    }
    Rider* r = rider_of(s);
    g.riders[size_t(s)] = r;
    const StartPlace place = start_place(g.gate_poses.data(), c.start_gates, s, world_size);
    drop_bike(*r, place.x, place.z, place.heading);
    if (g.slots[size_t(s)].kind == kSlotLocal) {
      g.false_start_position = bike_frame_position(*r);
      g.penalty_tics = 0;
    }
    const bool remote = g.slots[size_t(s)].kind == kSlotOutside;
    if (g_hooks.apply_setup)
      g_hooks.apply_setup(*r, remote);
    else if (remote)
      bike_setup_remote(*r);
    else
      bike_setup_apply(*r);  // the normal setup: the player's and the robots' alike
  }
  // 11.
  if (g_hooks.remote_state_history_clear) g_hooks.remote_state_history_clear();
  if (g_hooks.demo_start) g_hooks.demo_start(record_demo, demo_playing);
  roost_reset();
  robot_markers_reset();
  // 12.
  if (g_hooks.release_unused_media) g_hooks.release_unused_media();
  // 13.
  race_length(c.time_limit, c.laps, &c.halfway_lap, &c.finish_lap);
  // 14.
  g.gates.assign(size_t(c.start_gates), GateAnimation());
  g.exists = true;
  bike_clock().tic = c.tic;
  bike_clock().race_start_tic = c.gate_drop_tic;
  bike_clock().first_tic = c.tic;
  // 15.
  if (g.practice) restart_attempt();
  // 16.
  log("Max loading delay was %f (%s)\n", loading_slowest_seconds(), loading_slowest_text());
  results_clear_final();
  results_update();
  // 17.
  if (!slot_rider(g.watched)) {
    const int leader = g_hooks.leader_slot ? g_hooks.leader_slot() : running_order_leader_slot();
    if (leader >= 0 && leader < kSlotCount) g.watched = leader;
  }
  Rider* watched = slot_rider(g.watched);
  if (watched && slot_kind(g.watched) == kSlotLocal) {
    if (g_hooks.apply_player_setup)
      g_hooks.apply_player_setup(*watched);
    else
      bike_setup_apply(*watched);
  }
  if (g_hooks.after_reset) g_hooks.after_reset(g.watched);
  return 1;
}

void race_tic() {
  if (!g.exists) return;
  RaceClock& c = g.clock;
  PhysicsWorld& world = physics_world();
  bike_clock().tic = c.tic;
  // 1.
  if (g_hooks.script_tic) g_hooks.script_tic();
  // 2.
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (r && g.slots[size_t(s)].kind == kSlotOutside && g_hooks.outside_rider_state)
      g_hooks.outside_rider_state(*r, c.tic - c.remote_delay);
  }
  // 3. Practice lap counts: with the practice laps (ghosts) issue.
  // 4. Online collisions are the network client's; offline here.
  collide_offline();
  // 5. Roost, starting at a rider that moves round with the tic.
  int riders[kSlotCount];
  int n = 0;
  for (int s = 0; s < kSlotCount; ++s)
    if (g.riders[size_t(s)]) riders[n++] = s;
  for (int k = 0; k < n; ++k)
    bike_emit_roost(*g.riders[size_t(riders[(k + c.tic % n) % n])], g.rng, g.roost_frequency, bike_ground());
  // 6.
  if (world.world) physics_world_step(world);
  // 7.
  const bool eroding = g_hooks.erosion_on && g_hooks.erosion_on() && g_hooks.erosion_points;
  // 8.
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = g.riders[size_t(s)];
    if (!r) continue;
    const int kind = g.slots[size_t(s)].kind;
    if (eroding && kind != kSlotOutside) g_hooks.erosion_points(*r);
    if (kind == kSlotRobot) drive_robot(*r);
    bike_step(*r);
    // The line recorder is fed from the timing update below, after the tic
    // counter moved on, where the crossings are known.
  }
  // 9. Online start rules: with the network client.
  // 10.
  step_roost_particles();
  // 11.
  gate_animation_tic(g.gates, c);
  if (g_hooks.turn_gate_statue && gates_animating(c)) {
    for (size_t i = 0; i < g.gates.size(); ++i)
      if (g.gates[i].fraction > 0) g_hooks.turn_gate_statue(int(i), gate_statue_turn(g.gates[i].fraction));
  }
  // 12.
  c.tic += 1;
  // 13.
  if (g_hooks.demo_tic) g_hooks.demo_tic();
  // Timing and results follow the riders through the gates.
  timing_tic();
  // 14.
  if (g.practice && g_hooks.practice_lap_tic) g_hooks.practice_lap_tic();
  // 15.
  Rider* watched = slot_rider(g.watched);
  if (watched && g_hooks.telemetry_tic) g_hooks.telemetry_tic(*watched);
}

void race_player_controls(int slot, const float values[9]) {
  Rider* r = slot_rider(slot);
  if (!r || slot_kind(slot) != kSlotLocal) return;
  ControlValues v;
  v.steer = values[0];
  v.throttle = values[1];
  v.front_brake = values[2];
  v.rear_brake = values[3];
  v.shift = values[4];
  v.clutch = values[5];
  v.dab = values[6];
  v.back_up = values[7];
  v.lean = values[8];
  apply_controls(*r, v);
}

void restart_attempt() {
  // Removing the ghosts and the lap run-up need demos and timing by lap: the
  // practice laps issue fills this.
  Rider* player = nullptr;
  for (int s = 0; s < kSlotCount; ++s)
    if (g.riders[size_t(s)] && g.slots[size_t(s)].kind == kSlotLocal) player = g.riders[size_t(s)];
  if (player && g_hooks.restart_attempt_timing) g_hooks.restart_attempt_timing(*player);
}

}  // namespace rv
