#pragma once
// The race the server simulates itself so that its robots can ride with the
// players: the core hands it each race's lineup and the players' states and
// erosion, runs it tic by tic, and relays what its robots do (their states,
// crossings and ruts) as if they were players.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/tic.h"
#include "net/protocol.h"

namespace rv {

struct RiderTiming;

// Who rides where in a new race.
enum class LineupKind : uint8_t { kEmpty, kPlayer, kRobot };
struct SimulationLineup {
  std::array<LineupKind, kSlotCount> slots{};
  std::array<RiderInfo, kSlotCount> players;  // the players' rider infos
  int gate_drop_tic = 0;
  int time_limit = 0;  // tics
  int laps = 0;
  int robot_skill = 1;
  int erode_strength = 0;
};

class ServerSimulation {
 public:
  virtual ~ServerSimulation() = default;
  // Resets the race for lineup; false when it cannot (then the race has no
  // robots).
  virtual bool reset(const SimulationLineup& lineup) = 0;
  // A robot's rider info after the reset.
  virtual RiderInfo robot_info(int slot) const = 0;
  // One race tic. timing: the core's timing of every slot (the players'
  // from their own reports), and the moto's length as the results have it.
  virtual void tic(const RiderTiming* timing, int halfway_lap, int finish_lap) = 0;
  // A player's state for tic, which drives its rider in this race.
  virtual void player_state(int slot, uint32_t tic, const WireState& state) = 0;
  // An erosion packet to apply to this race's ground.
  virtual void erosion(std::span<const uint8_t> packet) = 0;
  // A robot's state now; false when slot holds no robot.
  virtual bool robot_state(int slot, WireState* state) const = 0;
  // A robot's timing (null when slot holds no robot).
  virtual const RiderTiming* robot_timing(int slot) const = 0;
  // The erosion packets the robots made since the last call, moved to out.
  virtual void take_erosion(std::vector<std::vector<uint8_t>>* out) = 0;
};

}  // namespace rv
