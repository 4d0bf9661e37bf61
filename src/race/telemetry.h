#pragma once
// Suspension telemetry: with the graph switched on, every race tic stores the
// watched rider's fork and shock read-outs in a ring of 1024 samples, which
// the HUD draws as two graphs.
#include <array>

namespace rv {

struct SuspensionReadout;

constexpr int kSuspensionSamples = 1024;

struct SuspensionHistory {
  enum Channel {
    kForkTravel,
    kForkVelocity,
    kForkDamping,
    kShockTravel,
    kShockSpeed,
    kShockDamping,
    kChannels
  };
  std::array<std::array<float, kSuspensionSamples>, kChannels> rings{};
  int write = 0;  // the next sample's index; the newest is write - 1
};

// Appends one tic's read-outs, overwriting the oldest.
void suspension_history_add(SuspensionHistory& h, const SuspensionReadout& r);

// The run's ring and its switch (the console's togglegraph); it keeps its
// samples across races.
SuspensionHistory& suspension_history();
bool suspension_telemetry();
void set_suspension_telemetry(bool on);

}  // namespace rv
