// Hostile demo files through the player: the header, reading ahead as the
// clock runs, rewinds and skips. No crash, no hang, no allocation beyond what
// the file's size bounds, and the rider history keeps its order.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "demo/demo.h"
#include "files/stream.h"
#include "net/history.h"
#include "race/race.h"
#include "track/terrain.h"

namespace {

float hills(float x, float z) {
  return 20.0f + 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f);
}

void check_order() {
  int tics[rv::kHistoryLength];
  for (int slot = 0; slot < rv::kSlotCount; slot += 7) {
    const int n = rv::history_tics(slot, tics);
    for (int i = 1; i < n; ++i)
      if (tics[i - 1] >= tics[i]) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = rv::terrain_create(rv::terrain(), 7, 4.0f, hills) == 1;
  if (!ready) abort();
  static std::unique_ptr<rv::RaceLineup> lineup(new rv::RaceLineup);
  rv::history_clear();
  rv::RaceClock& clock = rv::race_clock();
  clock = rv::RaceClock();
  if (!rv::demo_play_stream(rv::stream_open_memory(data, size), "fuzz")) return 0;
  *lineup = rv::RaceLineup();
  rv::demo_fill_lineup(lineup.get());
  // The clock runs on in steps, with a rewind or a skip now and then; the
  // last byte chooses the pace.
  const int pace = size ? 1 + data[size - 1] % 97 : 1;
  rv::demo_read_ahead();
  for (int step = 0; step < 200; ++step) {
    if (clock.tic > (1 << 29)) break;
    clock.tic += pace;
    rv::demo_read_ahead();
    if (step % 17 == 5) rv::demo_seek(-1);
    if (step % 23 == 11) rv::demo_seek(1);
    check_order();
  }
  rv::demo_close_playback();
  return 0;
}
