#pragma once
// The simulation's clock and slot numbering, shared by every subsystem: all
// simulation, network and demo time is counted in tics of 1/128 s, and riders
// are addressed by slots 0..159.
namespace rv {

constexpr double kTic = 1.0 / 128.0;  // seconds per tic
constexpr int kTicsPerSecond = 128;
constexpr int kSlotCount = 160;
constexpr int kNoSlot = 160;  // "no slot"

}  // namespace rv
