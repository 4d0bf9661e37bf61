// Recording: the header from the riders as they stand, then every 16 tics a
// record of the states the rider history gathered, and the race's crossings,
// erosion and (from the network) chat as they happen.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bike/bike_model.h"
#include "bike/rider.h"
#include "demo/demo.h"
#include "demo/demo_internal.h"
#include "files/files.h"
#include "files/settings.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "race/race.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/track.h"

namespace rv {
namespace {

constexpr int kStateEvery = 4;    // tics between the program's own riders' states
constexpr int kRecordEvery = 16;  // tics between state records
constexpr size_t kNameMax = 1024;

struct Recorder {
  Stream* file = nullptr;
  std::string path;  // the game-file name being written
  bool practice = false;
  uint32_t previous_length = 0;
  // The demo ordinal of each slot recorded, -1 for the others; fixed when the
  // recording starts, as the header's blocks are.
  std::array<int, kSlotCount> ordinal_of;
  std::string name;  // the name the default demo takes when it ends; empty: none
  std::vector<uint8_t> payload;
  bool failed_logged = false;

  Recorder() { ordinal_of.fill(-1); }
};

Recorder& rec() {
  static Recorder r;
  return r;
}

// Offline the program's own riders; online, riders racing or watched.
bool recorded_slot(int slot) {
  if (!slot_rider(slot)) return false;
  const int kind = slot_kind(slot);
  if (!race_online()) return kind == kSlotLocal || kind == kSlotRobot;
  if (race_player_has_race_slot()) return true;
  return kind == kSlotOutside || kind == kSlotRobot;
}

void write_bytes(const void* bytes, size_t n) {
  Recorder& r = rec();
  if (stream_write(r.file, bytes, n) != n && !r.failed_logged) {
    log("Can't write the demo '%s'\n", r.path.c_str());
    r.failed_logged = true;
  }
}

void write_record(int type, const void* bytes, size_t length) {
  Recorder& r = rec();
  uint8_t head[kDemoRecordHeadSize];
  demo_record_head(head, uint32_t(length), r.previous_length, uint32_t(race_clock().tic), uint8_t(type));
  write_bytes(head, sizeof head);
  if (length) write_bytes(bytes, length);
  r.previous_length = uint32_t(length);
}

// default%02d.rvdemo moves up one place for i = n - 2 .. 0, and the default
// demo becomes default00: n backups kept in all.
void rotate_backups(int n) {
  n = std::clamp(n, 0, kMaxDemoBackups);
  char from[64], to[64];
  for (int i = n - 2; i >= 0; --i) {
    std::snprintf(from, sizeof from, "@demos/default%02d.rvdemo", i);
    std::snprintf(to, sizeof to, "@demos/default%02d.rvdemo", i + 1);
    file_rename(from, to);
  }
  if (n > 0) file_rename(kDefaultDemo, "@demos/default00.rvdemo");
}

DemoRider rider_texts(int slot) {
  const RiderEntry& e = slot_entry(slot);
  DemoRider d;
  const Rider* r = slot_rider(slot);
  const BikeModel* row = r ? bike_model_row(r->model) : nullptr;
  // The name it was made from (a robot's may be an old short name the
  // aliases turn into the same model): results name the bike that way.
  d.bike = !e.bike.empty() ? e.bike : row ? row->name : "";
  d.rider_texture = e.rider_texture;
  d.bike_texture = e.bike_texture;
  d.wheel_texture = e.wheel_texture;
  d.head_texture = e.head_texture;
  d.number = e.number;
  d.name = e.name;
  return d;
}

}  // namespace

std::string demo_lastlap_name(const std::string& track_key) {
  return "@" + track_key + "/lastlap.rvdemo";
}
std::string demo_fastlap_name(const std::string& track_key) {
  return "@" + track_key + "/fastlap.rvdemo";
}

bool demo_recording() {
  return rec().file != nullptr;
}

void demo_record_start() {
  Recorder& r = rec();
  if (r.file) demo_record_stop();
  if (!race_exists()) return;
  // The history holds the short states of a version-4 demo while one plays.
  if (history_version() != kPackedStateVersion) {
    show_message("Can't record while an old demo plays - recording disabled");
    return;
  }
  r.practice = race_practice();
  if (r.practice) {
    r.path = demo_lastlap_name(current_track_key());
  } else {
    rotate_backups(settings().demo_backups);
    r.path = kDefaultDemo;
  }
  // Written straight into place: a race cut short by a crash keeps what was
  // recorded up to it (readers stop quietly where a file ends), and the
  // default demo it replaces has moved to the backups already.
  r.file = stream_open(r.path.c_str(), "wb");
  if (!r.file) {
    log("Can't record the demo '%s'\n", r.path.c_str());
    return;
  }
  r.failed_logged = false;
  DemoHeader h;
  const RaceClock& c = race_clock();
  h.race_length = c.time_limit;
  h.laps = c.laps;
  h.gate_drop_tic = c.gate_drop_tic;
  h.track = current_track_key();
  r.ordinal_of.fill(-1);
  for (int s = 0; s < kSlotCount; ++s) {
    if (!recorded_slot(s)) continue;
    r.ordinal_of[size_t(s)] = int(h.riders.size());
    h.riders.push_back(rider_texts(s));
  }
  const std::string text = format_demo_header(h);
  write_bytes(text.data(), text.size());
  r.previous_length = 0;
  // The riders' crossings follow as records.
  write_record(kDemoCrossings, nullptr, 0);
  // A replay digs as deep as this race does (online the server's level comes
  // as its own records).
  if (!race_online() && !r.practice && erosion_strength() >= 0) {
    char level[32];
    const int n = std::snprintf(level, sizeof level, "erode %d", erosion_strength());
    write_record(kDemoErosionLevel, level, size_t(n));
  }
  stream_flush(r.file);
}

void demo_record_tic(bool force) {
  Recorder& r = rec();
  if (!r.file || !race_exists()) return;
  const int tic = race_clock().tic;
  if (force || tic % kStateEvery == 0) {
    for (int s = 0; s < kSlotCount; ++s) {
      if (r.ordinal_of[size_t(s)] < 0) continue;
      const Rider* rider = slot_rider(s);
      const int kind = slot_kind(s);
      // Riders from outside reach the history from the network.
      if (!rider || (kind != kSlotLocal && kind != kSlotRobot)) continue;
      const PackedState state = pack_rider_state(*rider);
      add_state_to_history(s, state.data(), tic);
    }
  }
  if (!force && tic % kRecordEvery != 0) return;
  r.payload.clear();
  for (int s = 0; s < kSlotCount; ++s) {
    const int ordinal = r.ordinal_of[size_t(s)];
    if (ordinal < 0) continue;
    const int pending = history_pending(s);
    // Oldest first.
    for (int k = pending - 1; k >= 0; --k) {
      int state_tic = 0;
      const uint8_t* state = history_recent(s, k, &state_tic);
      if (!state) continue;
      const size_t at = r.payload.size();
      r.payload.resize(at + kDemoStateEntrySize);
      r.payload[at] = uint8_t(ordinal);
      demo_put_u32(&r.payload[at + 1], uint32_t(state_tic));
      std::memcpy(&r.payload[at + 5], state, kPackedStateSize);
    }
    history_take_pending(s);
  }
  // Nothing moved: no record.
  if (r.payload.empty()) return;
  write_record(kDemoRiderStates, r.payload.data(), r.payload.size());
  stream_flush(r.file);
}

void demo_record_stop() {
  Recorder& r = rec();
  if (!r.file) return;
  demo_record_tic(true);
  const bool ok = stream_close(r.file);
  r.file = nullptr;
  if (!ok) show_messagef("Can't write the demo \"%.200s\" (disk full?)", r.path.c_str());
  if (r.name.empty() || r.practice) return;
  const std::string to = "@demos/" + r.name;
  if (file_rename(kDefaultDemo, to.c_str()))
    show_messagef("Demo saved as \"%.200s\"", r.name.c_str());
  else
    show_messagef("Can't name the demo \"%.200s\": %.200s", r.name.c_str(), std::strerror(errno));
  r.name.clear();
}

void demo_write_record(int type, const void* bytes, size_t length) {
  Recorder& r = rec();
  if (!r.file || length > 0xffffffffu) return;
  write_record(type, bytes, length);
}

bool demo_set_name(const char* text) {
  Recorder& r = rec();
  if (!r.file || r.practice) {
    show_message("Not currently recording a demo");
    return false;
  }
  const char* p = text ? text : "";
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* end = p;
  while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  std::string name(p, size_t(end - p));
  if (name.empty()) {
    show_message("Usage: namedemo <name>");
    return false;
  }
  if (name.size() + 8 > kNameMax) {
    show_message("Name too long");
    return false;
  }
  // The demo stays in the demos folder, under a name of its own.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos) {
    show_message("A demo name can't hold \"/\", \"\\\" or \"..\"");
    return false;
  }
  static const std::string kTail = ".rvdemo";
  if (name.size() < kTail.size() || name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    name += kTail;
  r.name = name;
  show_message("Demo name updated");
  return true;
}

void demo_record_crossed(int slot, int p, int tic) {
  Recorder& r = rec();
  if (!r.file || slot < 0 || slot >= kSlotCount || p < 0) return;
  const int ordinal = r.ordinal_of[size_t(slot)];
  if (ordinal < 0) return;
  uint8_t entry[kDemoCrossingEntrySize];
  entry[0] = uint8_t(ordinal);
  demo_put_u32(entry + 1, uint32_t(p));
  demo_put_u32(entry + 5, uint32_t(tic));
  write_record(kDemoCrossings, entry, sizeof entry);
}

void demo_record_erosion(const uint8_t* bytes, size_t length) {
  // Practice laps ride alone on the player's own ruts: a ghost replaying
  // them would dig them twice.
  if (rec().practice) return;
  demo_write_record(kDemoErosion, bytes, length);
}

void demo_recorder_reset() {
  Recorder& r = rec();
  if (r.file) stream_abandon(r.file);
  r = Recorder();
}

}  // namespace rv
