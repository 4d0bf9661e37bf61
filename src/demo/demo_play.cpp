// Playback: the header hands the race its riders, then the records (or the
// frames of versions 4 and 5) are read ahead of the race clock into the rider
// history; recorded crossings wait for their tic, chat and erosion are
// replayed once, and seeking moves the read position, the clock and the
// timing.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "demo/demo.h"
#include "demo/demo_internal.h"
#include "files/files.h"
#include "files/settings.h"
#include "net/history.h"
#include "race/race.h"
#include "race/results.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

constexpr int kRecordsPerCall = 128;
constexpr int kReadAheadTics = 64;      // version 6: the history reaches this far ahead
constexpr int kFrameReadAheadTics = 8;  // versions 4 and 5
// Tics beyond this are not a race's: a record claiming one ends the reading
// (the clock and every tic sum stay far from overflowing).
constexpr int64_t kMaxDemoTic = int64_t(1) << 30;
// Crossings waiting for their tic: a race's riders cross a few times a second
// at most, and the file is read a second ahead.
constexpr size_t kMaxPendingCrossings = 16384;
// Erosion packets waiting for their tic: a race makes a few a tic.
constexpr size_t kMaxPendingPackets = 4096;

struct PendingCrossing {
  int tic;
  int slot;
  int position;
};

struct PendingPacket {
  int tic;
  std::string bytes;
};

struct Player {
  Stream* file = nullptr;
  std::string what;  // the file's name for messages
  DemoHeader header;
  int64_t record_pos = 0;        // the next record (or frame) to read
  uint32_t previous_length = 0;  // the record before record_pos
  int read_tic = 1;              // race tic up to which the file has been read
  int first_tic = -1;            // tic of the first rider-states record
  int tic_offset = 0;            // added to every tic read
  int64_t replayed_pos = 0;      // the last record whose chat or erosion was replayed
  bool ended = false;            // a read failed: nothing more until a seek
  bool crossings_recorded = false;
  std::array<int, kSlotCount> slot_of;  // by ordinal
  std::array<bool, kSlotCount> demo_slot{};
  std::array<bool, kSlotCount> slot_ended{};
  std::vector<PendingCrossing> crossings;
  std::vector<PendingPacket> packets;
  bool accurate_skip = false;

  Player() { slot_of.fill(-1); }
};

Player& pb() {
  static Player p;
  return p;
}

bool read_exact(Stream* s, void* buffer, size_t n) {
  return stream_read(s, buffer, n) == n;
}

// Skips n bytes: a seek where the stream allows one, else read and dropped
// (never more than the file holds).
bool skip_bytes(Stream* s, int64_t n) {
  if (n <= 0) return true;
  if (stream_seek(s, stream_tell(s) + n)) return true;
  uint8_t chunk[4096];
  while (n > 0) {
    const size_t want = size_t(std::min<int64_t>(n, int64_t(sizeof chunk)));
    if (stream_read(s, chunk, want) != want) return false;
    n -= int64_t(want);
  }
  return true;
}

// A text record's first 1023 bytes; whole when the payload fitted.
bool read_text(Stream* s, uint32_t length, std::string* text, bool* whole) {
  const uint32_t take = std::min<uint32_t>(length, kDemoTextMax);
  text->resize(take);
  if (take && !read_exact(s, text->data(), take)) return false;
  *whole = take == length;
  return skip_bytes(s, int64_t(length) - take);
}

// A tic read from the file, shifted into the race's; -1 when out of reach.
int shifted(int64_t file_tic) {
  const int64_t t = file_tic + pb().tic_offset;
  return t >= 0 && t <= kMaxDemoTic ? int(t) : -1;
}

void read_rider_states(Stream* s, uint32_t length, uint32_t record_tic) {
  Player& p = pb();
  RaceClock& c = race_clock();
  if (length % kDemoStateEntrySize != 0) {
    p.ended = !skip_bytes(s, length);
    return;
  }
  if (p.first_tic < 0) {
    p.first_tic = int(record_tic);
    // A practice ghost's lap starts now; a replay's clock jumps to the
    // recording's.
    if (race_practice())
      p.tic_offset = c.tic - p.first_tic;
    else
      c.tic = p.first_tic;
  }
  uint8_t entry[kDemoStateEntrySize];
  for (uint32_t n = length / kDemoStateEntrySize; n > 0; --n) {
    if (!read_exact(s, entry, sizeof entry)) {
      p.ended = true;
      return;
    }
    const int ordinal = entry[0];
    // Ordinals beyond the header's riders belong to nobody.
    if (ordinal >= int(p.header.riders.size())) continue;
    const int slot = p.slot_of[size_t(ordinal)];
    const int tic = shifted(demo_get_u32(entry + 1));
    if (slot >= 0 && tic >= 0) add_state_to_history(slot, entry + 5, tic);
  }
}

void read_crossings(Stream* s, uint32_t length) {
  Player& p = pb();
  p.crossings_recorded = true;
  if (length % kDemoCrossingEntrySize != 0) {
    p.ended = !skip_bytes(s, length);
    return;
  }
  uint8_t entry[kDemoCrossingEntrySize];
  for (uint32_t n = length / kDemoCrossingEntrySize; n > 0; --n) {
    if (!read_exact(s, entry, sizeof entry)) {
      p.ended = true;
      return;
    }
    const int ordinal = entry[0];
    if (ordinal >= int(p.header.riders.size())) continue;
    const int slot = p.slot_of[size_t(ordinal)];
    const uint32_t position = demo_get_u32(entry + 1);
    const int tic = shifted(demo_get_u32(entry + 5));
    // One the clock has passed was kept through the rewind that re-read it.
    if (slot < 0 || tic <= race_clock().tic || position > uint32_t(INT_MAX)) continue;
    if (p.crossings.size() >= kMaxPendingCrossings) continue;
    const PendingCrossing pc{tic, slot, int(position)};
    // In tic order, those of one tic in the order they were recorded.
    auto at =
        std::upper_bound(p.crossings.begin(), p.crossings.end(), pc,
                         [](const PendingCrossing& a, const PendingCrossing& b) { return a.tic < b.tic; });
    p.crossings.insert(at, pc);
  }
}

// One record at record_pos; false when the reading stops here.
bool read_record() {
  Player& p = pb();
  Stream* s = p.file;
  uint8_t head[kDemoRecordHeadSize];
  if (!read_exact(s, head, sizeof head)) return false;
  const uint32_t length = demo_get_u32(head) ^ p.previous_length;
  const uint32_t tic = demo_get_u32(head + 4);
  if (tic > kMaxDemoTic) return false;
  switch (head[8]) {
    case kDemoRiderStates:
      read_rider_states(s, length, tic);
      break;
    case kDemoCrossings:
      read_crossings(s, length);
      break;
    case kDemoChat: {
      std::string text;
      bool whole = false;
      if (!read_text(s, length, &text, &whole)) return false;
      // Shown once, not again after a rewind.
      if (p.replayed_pos < p.record_pos) {
        p.replayed_pos = p.record_pos;
        std::replace(text.begin(), text.end(), '\0', ' ');
        show_message(text.c_str());
      }
      break;
    }
    case kDemoErosionLevel: {
      std::string text;
      bool whole = false;
      if (!read_text(s, length, &text, &whole)) return false;
      int level = 0;
      char tail = 0;
      if (whole && std::sscanf(text.c_str(), "erode %d%c", &level, &tail) == 1)
        set_erosion_strength(std::clamp(level, kErosionStrengthUnset, 100 * 1024));
      break;
    }
    case kDemoErosion: {
      std::string bytes;
      bool whole = false;
      if (!read_text(s, length, &bytes, &whole)) return false;
      // Applied once: the ground keeps what a rewind passes again. The
      // ruts appear as the wheels made them, not a read-ahead early.
      if (whole && p.replayed_pos < p.record_pos) {
        p.replayed_pos = p.record_pos;
        const int at = shifted(tic);
        if (at >= 0 && p.packets.size() < kMaxPendingPackets) p.packets.push_back({at, std::move(bytes)});
      }
      break;
    }
    default:
      if (!skip_bytes(s, length)) return false;
      break;
  }
  if (p.ended) return false;
  p.previous_length = length;
  p.record_pos += int64_t(length) + kDemoRecordHeadSize;
  if (p.first_tic >= 0) {
    const int t = shifted(tic);
    if (t >= 0) p.read_tic = t;
  }
  return true;
}

void read_ahead_records() {
  Player& p = pb();
  for (int n = 0; n < kRecordsPerCall; ++n) {
    if (!p.file || p.ended || race_clock().tic < p.read_tic - kReadAheadTics) return;
    if (!read_record()) {
      p.ended = true;
      // Where the last whole record ended, should the file grow or a seek
      // come back here.
      stream_seek(p.file, p.record_pos);
      return;
    }
  }
}

void read_ahead_frames() {
  Player& p = pb();
  const RaceClock& c = race_clock();
  if (!p.file || c.tic < p.read_tic - kFrameReadAheadTics) return;
  if (p.first_tic < 0) {
    p.read_tic = c.tic;
    p.first_tic = 0;
  }
  const int size = demo_frame_state_size(p.header.version);
  uint8_t state[kPackedStateSize] = {};
  while (p.read_tic <= c.tic + kFrameReadAheadTics) {
    for (size_t n = 0; n < p.header.riders.size(); ++n) {
      const int slot = p.slot_of[n];
      const bool got = !p.ended && read_exact(p.file, state, size_t(size));
      if (!got) p.ended = true;
      if (slot < 0) continue;
      // The engine falls silent where its frames end.
      p.slot_ended[size_t(slot)] = !got;
      if (got) add_state_to_history(slot, state, p.read_tic);
    }
    p.read_tic += 1;
  }
}

// Erosion packets made in a tic that has ended, as the race queued them.
void queue_due_packets() {
  Player& p = pb();
  const int tic = race_clock().tic;
  size_t n = 0;
  while (n < p.packets.size() && p.packets[n].tic < tic) {
    queue_erosion_packet(reinterpret_cast<const uint8_t*>(p.packets[n].bytes.data()),
                         p.packets[n].bytes.size());
    ++n;
  }
  p.packets.erase(p.packets.begin(), p.packets.begin() + std::ptrdiff_t(n));
}

// Crossings whose tic the clock has reached, before the race's timing.
void apply_due_crossings() {
  Player& p = pb();
  const int tic = race_clock().tic;
  size_t n = 0;
  while (n < p.crossings.size() && p.crossings[n].tic <= tic) {
    race_apply_crossing(p.crossings[n].slot, p.crossings[n].position);
    ++n;
  }
  p.crossings.erase(p.crossings.begin(), p.crossings.begin() + std::ptrdiff_t(n));
}

bool every_rider_outside() {
  for (int s = 0; s < kSlotCount; ++s)
    if (slot_rider(s) && slot_kind(s) != kSlotOutside) return false;
  return true;
}

// Version 6: walks back over the records to the last one at or before tic
// `to` (or the data start). A length chain that does not add up stops the
// walk where it is.
void walk_back(int to) {
  Player& p = pb();
  const int64_t start = p.header.data_start;
  while (p.record_pos > start) {
    if (!demo_can_step_back(p.record_pos, p.previous_length, start)) break;
    const int64_t at = p.record_pos - int64_t(p.previous_length) - kDemoRecordHeadSize;
    uint8_t head[8];
    if (!stream_seek(p.file, at) || !read_exact(p.file, head, sizeof head)) break;
    const uint32_t before = demo_get_u32(head) ^ p.previous_length;
    const bool chained = at == start ? before == 0 : demo_can_step_back(at, before, start);
    if (!chained) break;
    p.record_pos = at;
    p.previous_length = before;
    if (int64_t(demo_get_u32(head + 4)) + p.tic_offset <= to) break;
  }
  stream_seek(p.file, p.record_pos);
}

}  // namespace

bool demo_playing() {
  return pb().file != nullptr;
}

const DemoHeader& demo_header() {
  return pb().header;
}

void demo_close_playback() {
  Player& p = pb();
  if (p.file) stream_close(p.file);
  const bool accurate = p.accurate_skip;
  p = Player();
  p.accurate_skip = accurate;
  history_set_version(kPackedStateVersion);
}

bool demo_play_stream(Stream* s, const char* what) {
  demo_close_playback();
  if (!s) return false;
  Player& p = pb();
  std::string why;
  if (!read_demo_header(s, &p.header, &why)) {
    log("Can't play the demo '%s': %s\n", what, why.c_str());
    show_messagef("Can't play the demo \"%.200s\": %.200s", what, why.c_str());
    stream_close(s);
    p.header = DemoHeader();
    return false;
  }
  p.file = s;
  p.what = what;
  p.record_pos = p.header.data_start;
  history_set_version(p.header.version == 4 ? 4 : kPackedStateVersion);
  return true;
}

bool demo_open_playback(const char* name) {
  const std::string chosen = name              ? std::string(name)
                             : race_practice() ? demo_fastlap_name(current_track_key())
                                               : kDefaultDemo;
  Stream* s = stream_open(chosen.c_str(), "rb");
  if (!s) {
    show_messagef("Can't open the demo \"%.200s\"", chosen.c_str());
    return false;
  }
  if (!demo_play_stream(s, chosen.c_str())) return false;
  const std::string& track = pb().header.track;
  const std::vector<std::string>& keys = track_list().track_keys;
  bool known = false;
  for (const std::string& k : keys) known |= k == track;
  // A demo's states only mean something on the ground they were made on.
  if (!known || (name == nullptr && race_practice() && track != current_track_key())) {
    show_messagef("Can't play the demo \"%.200s\": no track \"%.200s\"", chosen.c_str(), track.c_str());
    demo_close_playback();
    return false;
  }
  return true;
}

void demo_fill_lineup(RaceLineup* lineup) {
  Player& p = pb();
  if (!p.file) return;
  size_t ordinal = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    RiderEntry& e = lineup->slots[size_t(s)];
    if (e.code != kCodeDemoRider) continue;
    if (ordinal >= p.header.riders.size()) {
      e.bike.clear();  // no rider left: the slot stays empty
      continue;
    }
    const DemoRider& d = p.header.riders[ordinal];
    e.bike = d.bike;
    e.rider_texture = d.rider_texture;
    e.bike_texture = d.bike_texture;
    e.wheel_texture = d.wheel_texture;
    e.head_texture = d.head_texture;
    e.number = d.number;
    e.name = d.name;
    p.slot_of[ordinal] = s;
    ++ordinal;
  }
  lineup->gate_drop_tic = p.header.gate_drop_tic;
}

bool demo_prepare_race(const char* name, const int* codes, DemoRace* race) {
  if (!demo_open_playback(name)) return false;
  const DemoHeader& h = pb().header;
  log("Playing the demo '%s' on '%s': %d riders\n", pb().what.c_str(), h.track.c_str(), int(h.riders.size()));
  race_select_track(h.track);
  race->lineup = lineup_from_codes(codes);
  demo_fill_lineup(&race->lineup);
  race->time_limit = h.race_length;
  race->laps = h.laps;
  return true;
}

int demo_slot_of(int ordinal) {
  return ordinal >= 0 && ordinal < kSlotCount ? pb().slot_of[size_t(ordinal)] : -1;
}

bool demo_slot_ended(int slot) {
  return slot >= 0 && slot < kSlotCount && pb().slot_ended[size_t(slot)];
}

void demo_set_accurate_skip(bool on) {
  pb().accurate_skip = on;
}

void demo_read_ahead() {
  Player& p = pb();
  if (!p.file) return;
  if (p.header.version == kDemoVersion)
    read_ahead_records();
  else
    read_ahead_frames();
}

void demo_seek(int seconds) {
  Player& p = pb();
  if (!p.file || demo_recording() || !every_rider_outside() || seconds == 0) return;
  RaceClock& c = race_clock();
  if (seconds > 0 && (p.header.version == kDemoVersion || p.accurate_skip)) {
    // Forward by running the race; no roost meanwhile.
    const int64_t target = int64_t(c.tic) + int64_t(seconds) * kRaceTicsPerSecond;
    const int roost = race_roost_frequency();
    race_set_roost_frequency(0);
    while (c.tic < target && race_exists()) race_tic();
    race_set_roost_frequency(roost);
    return;
  }
  const int to =
      int(std::clamp<int64_t>(int64_t(c.tic) + int64_t(seconds) * kRaceTicsPerSecond - 1, 0, kMaxDemoTic));
  if (p.header.version == kDemoVersion) {
    walk_back(std::max(to - kReadAheadTics, 0));
  } else {
    const int64_t frame = int64_t(p.header.riders.size()) * demo_frame_state_size(p.header.version);
    const int64_t at = p.header.data_start + int64_t(to) * frame;
    if (frame > 0 && !stream_seek(p.file, at)) return;
    p.record_pos = at;
  }
  p.ended = false;
  p.read_tic = to;
  // Going back: crossings after the new clock are undone.
  if (to < c.tic) {
    bool lowered = false;
    for (int s = 0; s < kSlotCount; ++s) {
      RiderTiming* t = slot_rider(s) ? slot_timing(s) : nullptr;
      if (!t) continue;
      while (t->position > 0) {
        const int crossed = crossing_tic(*t, t->position - 1);
        if (crossed >= 0 && crossed <= to) break;
        set_timing_position(*t, t->position - 1);
        lowered = true;
      }
    }
    if (lowered) results_clear_final();
    race_update_results();
  }
  c.tic = to;
  history_clear();
  p.crossings.clear();
  demo_read_ahead();
  race_tic();
}

// ---- the race's side ----

void demo_play_reset_end() {
  Player& p = pb();
  if (!p.file) return;
  // Ordinals whose slot got no rider of kind 1 belong to nobody.
  for (int& slot : p.slot_of) {
    if (slot >= 0 && (!slot_rider(slot) || slot_kind(slot) != kSlotOutside)) slot = -1;
    if (slot >= 0) p.demo_slot[size_t(slot)] = true;
  }
}

void demo_play_after_tic() {
  if (!pb().file) return;
  demo_read_ahead();
  queue_due_packets();
  apply_due_crossings();
}

bool demo_timed_outside(int slot) {
  const Player& p = pb();
  return p.file && p.crossings_recorded && slot >= 0 && slot < kSlotCount && p.demo_slot[size_t(slot)];
}

// Practice: the fastest lap's riders become ghosts in slots 1.., their lap
// starting now.
void demo_play_ghosts() {
  Player& p = pb();
  if (!p.file) return;
  const size_t n = std::min<size_t>(p.header.riders.size(), kSlotCount - 1);
  for (size_t k = 0; k < n; ++k) {
    const DemoRider& d = p.header.riders[k];
    RiderEntry e;
    e.bike = d.bike;
    e.rider_texture = d.rider_texture;
    e.bike_texture = d.bike_texture;
    e.wheel_texture = d.wheel_texture;
    e.head_texture = d.head_texture;
    e.number = d.number;
    e.name = d.name;
    const int slot = int(k) + 1;
    if (race_add_outside_rider(slot, e)) {
      p.slot_of[k] = slot;
      p.demo_slot[size_t(slot)] = true;
    }
  }
}

}  // namespace rv
