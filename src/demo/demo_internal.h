#pragma once
// What the demo module's recording and playback halves share (not for other
// modules).
#include <cstddef>
#include <cstdint>

namespace rv {

// The recorder's side of the race's hooks.
void demo_record_crossed(int slot, int p, int tic);
void demo_record_erosion(const uint8_t* bytes, size_t length);
void demo_recorder_reset();

// The playback's side.
void demo_play_reset_end();
void demo_play_after_tic();
bool demo_timed_outside(int slot);
// Practice: the open fastest lap's riders made as ghosts in slots 1...
void demo_play_ghosts();

}  // namespace rv
