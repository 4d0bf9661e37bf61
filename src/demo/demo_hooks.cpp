// Where the race meets the demos: its reset, its tic, its crossings and
// erosion, the rider history's facts, and the practice ghost of the fastest
// lap.
#include <vector>

#include "demo/demo.h"
#include "demo/demo_internal.h"
#include "files/files.h"
#include "net/history.h"
#include "race/race.h"
#include "sys/log.h"
#include "track/track.h"

namespace rv {

namespace {

void reset_begin(bool playback) {
  demo_record_stop();
  // The caller opened the demo this reset plays.
  if (!playback) demo_close_playback();
}

void reset_end(bool record_demo) {
  demo_play_reset_end();
  if (record_demo) {
    demo_record_start();
    demo_record_tic(true);
  }
  demo_read_ahead();
}

void after_tic() {
  demo_play_after_tic();
  demo_record_tic(false);
}

void outside_states(int slot, int* oldest, int* newest) {
  *oldest = history_oldest_tic(slot);
  *newest = history_newest_tic(slot);
}

void practice_stop() {
  demo_record_stop();
  demo_close_playback();
}

bool practice_has_fastest() {
  Stream* s = stream_open(demo_fastlap_name(current_track_key()).c_str(), "rb");
  if (!s) return false;
  DemoHeader h;
  std::string why;
  const bool ok = read_demo_header(s, &h, &why) && h.track == current_track_key();
  stream_close(s);
  return ok;
}

// The lap just recorded becomes the track's fastest lap in the home folder,
// put in place whole or not at all.
void keep_last_lap() {
  const std::string key = current_track_key();
  const std::string from = demo_lastlap_name(key), to = demo_fastlap_name(key);
  Stream* in = stream_open(from.c_str(), "rb");
  if (!in) {
    log("Can't read '%s' to keep it as the fastest lap\n", from.c_str());
    return;
  }
  Stream* out = stream_open_replace(to.c_str());
  if (!out) {
    stream_close(in);
    log("Can't write '%s'\n", to.c_str());
    return;
  }
  std::vector<char> chunk(65536);
  bool ok = true;
  for (;;) {
    const size_t n = stream_read(in, chunk.data(), chunk.size());
    if (n == 0) break;
    ok &= stream_write(out, chunk.data(), n) == n;
  }
  stream_close(in);
  if (!ok) {
    stream_abandon(out);
    log("Can't write '%s'\n", to.c_str());
  } else if (!stream_close(out)) {
    log("Can't write '%s'\n", to.c_str());
  }
}

void practice_lap(bool keep_last) {
  if (keep_last) keep_last_lap();
  history_clear();
  if (practice_has_fastest() && demo_open_playback(nullptr)) demo_play_ghosts();
  demo_record_start();
  demo_record_tic(true);
  demo_read_ahead();
  // The ghosts stand at the start of their lap from now on, not in their
  // build pose until the next tic.
  history_drive_remote_riders();
}

}  // namespace

void demo_race_hooks(RaceHooks* hooks) {
  hooks->outside_states = outside_states;
  hooks->reset_begin = reset_begin;
  hooks->reset_end = reset_end;
  hooks->after_tic = after_tic;
  hooks->crossed = demo_record_crossed;
  hooks->timed_outside = demo_timed_outside;
  hooks->erosion_recorded = demo_record_erosion;
  hooks->practice_stop = practice_stop;
  hooks->practice_has_fastest = practice_has_fastest;
  hooks->practice_lap = practice_lap;
}

void demo_module_reset() {
  demo_recorder_reset();
  demo_close_playback();
  demo_set_accurate_skip(false);
}

}  // namespace rv
