// "timing_gates" from untrusted text: the gates and lap lists stay within their
// limits, every lap entry names a checkpoint, and the written file reads back
// as the same gates.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sys/log.h"
#include "track/timing.h"

namespace {

void check(const rv::TimingGates& g) {
  if (g.start_gates.size() > size_t(rv::kMaxStartGates) || g.checkpoints.size() > size_t(rv::kMaxCheckpoints))
    abort();
  if (g.first_lap_length + g.normal_lap_length != int(g.sequence.size())) abort();
  for (int e : g.sequence)
    if (e < 0 || e % rv::kNotLineDivider >= g.checkpoint_count()) abort();
  for (const rv::StartGate& s : g.start_gates)
    if (!(std::fabs(s.heading) <= 3.1416f)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rv::TimingGates g = rv::parse_timing_gates(std::string(reinterpret_cast<const char*>(data), size));
  check(g);
  const rv::TimingGates back = rv::parse_timing_gates(rv::format_timing_gates(g));
  check(back);
  if (back.start_gates.size() != g.start_gates.size() || back.checkpoints.size() != g.checkpoints.size() ||
      back.sequence != g.sequence)
    abort();
  return 0;
}
