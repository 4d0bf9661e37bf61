#include "server/robots.h"

#include <algorithm>
#include <type_traits>

#include "bike/physics.h"
#include "net/client.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "race/race.h"
#include "race/results.h"
#include "track/erosion.h"
#include "track/erosion_packet.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

static_assert(std::is_same_v<WireState, PackedState>, "states travel as they are packed");

std::vector<std::vector<uint8_t>> g_erosion;  // the robots' packets of this tic

// The robots' erosion: onto the server's own ground and out to the players.
void robots_eroded(const uint8_t* bytes, size_t length) {
  queue_erosion_packet(bytes, length);
  if (g_erosion.size() < 4096) g_erosion.emplace_back(bytes, bytes + length);
}

// The race keeps no results of its own here: the core keeps them for
// everyone, players included, and the robots' finishing follows its order.
void results_kept_by_the_core() {}

class RaceRobots final : public ServerSimulation {
 public:
  bool reset(const SimulationLineup& l) override {
    if (!track_loaded() || !physics_init()) return false;
    RaceHooks hooks;
    hooks.drive_outside = history_drive_remote_riders;
    hooks.reset_done = history_clear;
    hooks.erosion_packet = robots_eroded;
    hooks.results_update = results_kept_by_the_core;
    race_set_hooks(hooks);
    race_select_track(current_track_key());
    RaceLineup lineup;
    lineup.gate_drop_tic = l.gate_drop_tic;
    for (int s = 0; s < kSlotCount; ++s) {
      RiderEntry& e = lineup.slots[size_t(s)];
      if (l.slots[size_t(s)] == LineupKind::kRobot) {
        e.code = kCodeRobot;
      } else if (l.slots[size_t(s)] == LineupKind::kPlayer) {
        e = rider_entry_from_info(l.players[size_t(s)], kCodeRemote);
      }
    }
    set_configured_erosion_strength(l.erode_strength);
    g_erosion.clear();
    return reset_race(&lineup, false, false, l.time_limit, l.laps, l.robot_skill) == 1;
  }

  RiderInfo robot_info(int slot) const override { return rider_info_from_entry(slot_entry(slot)); }

  void tic(const RiderTiming* timing, int halfway_lap, int finish_lap) override {
    if (!race_exists()) return;
    // The players' timing is what they report: the robots' finish and the
    // leader they look at follow the same order as the results.
    for (int s = 0; s < kSlotCount; ++s)
      if (slot_kind(s) == kSlotOutside && slot_rider(s)) *slot_timing(s) = timing[s];
    race_clock().finish_lap = finish_lap;
    race_clock().halfway_lap = halfway_lap;
    race_tic();  // works off the erosion queue too, the players' packets with the robots'
  }

  void player_state(int slot, uint32_t tic, const WireState& state) override {
    add_state_to_history(slot, state.data(), int(std::min<uint32_t>(tic, 0x7fffffff)));
  }

  void erosion(std::span<const uint8_t> packet) override {
    queue_erosion_packet(packet.data(), packet.size());
  }

  bool robot_state(int slot, WireState* state) const override {
    const Rider* r = slot_rider(slot);
    if (!r || slot_kind(slot) != kSlotRobot) return false;
    *state = pack_rider_state(*r);
    return true;
  }

  const RiderTiming* robot_timing(int slot) const override {
    return slot_kind(slot) == kSlotRobot && slot_rider(slot) ? slot_timing(slot) : nullptr;
  }

  void take_erosion(std::vector<std::vector<uint8_t>>* out) override {
    out->swap(g_erosion);
    g_erosion.clear();
  }
};

}  // namespace

ServerSimulation* server_robots() {
  static RaceRobots robots;
  return &robots;
}

}  // namespace rv
