#include "race/telemetry.h"

#include "bike/suspension.h"

namespace rv {
namespace {

SuspensionHistory g_history;
bool g_on = false;

}  // namespace

void suspension_history_add(SuspensionHistory& h, const SuspensionReadout& r) {
  const int at = ((h.write % kSuspensionSamples) + kSuspensionSamples) % kSuspensionSamples;
  const float values[SuspensionHistory::kChannels] = {r.fork_travel,  r.fork_velocity, r.fork_damping_share,
                                                      r.shock_travel, r.shock_speed,   r.shock_damping_share};
  for (int c = 0; c < SuspensionHistory::kChannels; ++c) h.rings[size_t(c)][size_t(at)] = values[c];
  h.write = (at + 1) % kSuspensionSamples;
}

SuspensionHistory& suspension_history() {
  return g_history;
}
bool suspension_telemetry() {
  return g_on;
}
void set_suspension_telemetry(bool on) {
  g_on = on;
}

}  // namespace rv
