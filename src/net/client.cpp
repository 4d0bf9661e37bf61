#include "net/client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "bike/bike.h"
#include "bike/rider.h"
#include "bike/setup.h"
#include "common/tic.h"
#include "files/settings.h"
#include "net/file_send.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "net/reliable.h"
#include "race/race.h"
#include "race/results.h"
#include "sys/clock.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

// Server tics beyond this are not believed (the race clock is an int, and no
// race runs for months).
constexpr uint32_t kServerTicMax = 1u << 30;
// Ruts of the player's own rider waiting for the next poll, at most.
constexpr size_t kErosionWaitingMax = 64;

struct DelayedDatagram {
  double arrival = 0;
  uint16_t length = 0;
  SocketAddress from;
  std::array<uint8_t, 1024> bytes{};
};

struct NetClient {
  NetHooks hooks;
  // The connection.
  std::string server_address;  // empty: stay offline
  std::string password;
  int socket = kNoSocket;
  SocketAddress server;
  int state = kNetContact;
  int client_slot = kNetNoSlot;
  uint32_t connection_key = 0;
  uint32_t race_id = 0;
  uint32_t client_id = 0;
  uint32_t server_value = 0;  // type 13 from the server: kept, unused
  double last_send_time = 0;
  int tic_target = 0;
  uint32_t latest_server_tic = 0;
  int last_bike_slot = kNetNoSlot;
  int reported_crossings = 0;
  int own_gate = kNetNoSlot;
  int race_duration = 0, race_laps = 0, race_start_tic = 0;
  Ripemd160Digest server_track_hash{};
  std::string track_name;
  ReliableOut out;
  ReliableIn in;
  bool info_changed = false;
  int last_state_tic = -1;
  bool fixed_files_ok = true;
  // Commanded settings.
  bool no_arcade = false;
  float off_course_bias = 10.0f, off_course_scale = 1.5f;
  // Per slot.
  std::array<int, kSlotCount> slot_kind{};
  std::array<int, kSlotCount> slot_latest_state_tic{};
  std::array<int, kSlotCount> slot_ping_tics{};
  std::array<RiderInfo, kSlotCount> slot_info{};
  // Debugging aids and their delay queue (made when first needed).
  double fake_lag = 0;
  int fake_loss = 0;
  std::vector<DelayedDatagram> delayed;
  size_t delayed_count = 0;
  std::mt19937 loss_rng{12345};
  uint64_t bytes_sent = 0;
  double connect_time = 0;
};

NetClient g;

void take_own_erosion(const uint8_t* bytes, size_t length);

// The player's ruts, handed over by the race tic (possibly from a worker
// thread) and sent by the next poll.
std::mutex g_erosion_mutex;
std::vector<std::vector<uint8_t>> g_erosion_waiting;

double now_seconds() {
  return clock_seconds();
}

void print(const char* text) {
  show_message(text);
}

void demo_record(int type, const void* bytes, size_t length) {
  if (g.hooks.demo_record) g.hooks.demo_record(type, bytes, length);
}

// A text from the server fit for the console: printable characters only.
std::string printable(std::span<const uint8_t> bytes, size_t max) {
  std::string s;
  for (size_t i = 0; i < bytes.size() && s.size() < max; ++i) {
    const uint8_t c = bytes[i];
    if (c == 0) break;
    s += c >= 32 && c != 127 ? char(c) : ' ';
  }
  return s;
}

bool send_bytes(std::span<const uint8_t> bytes) {
  g.bytes_sent += bytes.size();
  if (g.hooks.send) {
    g.hooks.send(bytes);
    return true;
  }
  if (g.socket == kNoSocket) return false;
  if (net_send_to(g.socket, bytes.data(), bytes.size(), g.server) < 0) {
    if (const char* e = last_socket_error()) show_messagef("sendto error (%.100s)", e);
    return false;
  }
  return true;
}

template <class P>
bool send_packet(const P& p) {
  uint8_t buf[1024];
  const size_t n = encode_packet(p, buf);
  return n > 0 && send_bytes(std::span<const uint8_t>(buf, n));
}

ClientHeader header() {
  return {uint32_t(g.client_slot), g.connection_key};
}

bool socket_open() {
  return g.socket != kNoSocket;
}

// ---- the reliable channel ---------------------------------------------------

bool queue_reliable(uint8_t inner, std::span<const uint8_t> payload) {
  if (!socket_open()) {
    print("Not connected to server");
    return false;
  }
  OutMessage* m = reliable_queue(g.out);
  if (!m) {
    log("Reliable queue full: message dropped\n");
    return false;
  }
  m->bytes.resize(kReliableMaxDatagram);
  m->bytes.resize(encode_packet(ClientReliablePacket{header(), m->seq, inner, payload}, m->bytes));
  return true;
}

bool queue_text(uint8_t inner, const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  return queue_reliable(inner, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), n));
}

// ---- resets -----------------------------------------------------------------

void clear_slot_tables() {
  g.slot_kind.fill(kNetSlotEmpty);
  g.slot_latest_state_tic.fill(0);
  g.slot_ping_tics.fill(0);
  for (RiderInfo& i : g.slot_info) i = RiderInfo();
}

void reset_connection() {
  // What the connection cost upstream, for the log.
  if (g.socket != kNoSocket && now_seconds() > g.connect_time + 1)
    log("Sent %llu bytes to the server in %.0f s (%.0f bytes a second)\n", (unsigned long long)g.bytes_sent,
        now_seconds() - g.connect_time, double(g.bytes_sent) / (now_seconds() - g.connect_time));
  if (g.socket != kNoSocket) net_close(g.socket);
  g.socket = kNoSocket;
  g.client_slot = kNetNoSlot;
  // Resets to the track wait for the next server's word.
  race_allow_reset_online(false);
  g.server_address.clear();
  g.tic_target = 0;
  g.latest_server_tic = 0;
  g.reported_crossings = 0;
  g.race_duration = g.race_laps = g.race_start_tic = 0;
  g.state = kNetContact;
  g.connection_key = 0;
  g.race_id = 0;
  g.last_send_time = 0;
  g.own_gate = kNetNoSlot;
  g.info_changed = false;
  g.no_arcade = false;
  set_setup_no_arcade(false);
  g.off_course_bias = 10.0f;
  g.off_course_scale = 1.5f;
  set_off_course(g.off_course_bias, g.off_course_scale);
  reliable_reset(g.out);
  reliable_reset(g.in);
  g.delayed_count = 0;
  g.last_state_tic = -1;
  // Offline the race's ruts stay in the local queue again.
  RaceHooks rh = race_hooks();
  if (rh.erosion_packet == take_own_erosion) {
    rh.erosion_packet = nullptr;
    race_set_hooks(rh);
  }
  std::lock_guard<std::mutex> lock(g_erosion_mutex);
  g_erosion_waiting.clear();
}

// ---- server commands --------------------------------------------------------

// The keyword at the start of text (after white space), followed by white
// space or the end; the rest after it, or false.
bool keyword(std::string_view text, std::string_view word, std::string_view* rest) {
  size_t i = 0;
  while (i < text.size() && std::isspace(uint8_t(text[i]))) ++i;
  text.remove_prefix(i);
  if (text.substr(0, word.size()) != word) return false;
  if (text.size() > word.size() && !std::isspace(uint8_t(text[word.size()]))) return false;
  *rest = text.substr(word.size());
  return true;
}

void command_no_arcade() {
  g.no_arcade = true;
  set_setup_no_arcade(true);
  if (settings().setup.arcade.selected) print("Arcade physics disabled");
  for (int s = 0; s < kSlotCount; ++s) {
    Rider* r = slot_rider(s);
    if (r && slot_kind(s) == kSlotLocal) set_arcade(*r, 0);
  }
}

void command_knockout(std::string_view rest) {
  const std::string text(rest);
  const char* p = text.c_str();
  long previous = 0;
  int* table = bike_clock().crash_penalty;
  for (int i = 0; i < 16; ++i) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end != p) {
      previous = v;
      p = end;
    }
    table[i] = int(std::clamp(previous, 0L, 460800L));
  }
}

void command_erode(std::string_view rest) {
  const std::string text(rest);
  int race = 0, level = 0;
  if (std::sscanf(text.c_str(), "%d %d", &race, &level) != 2) {
    print("Malformed erode command received");
    return;
  }
  if (uint32_t(race) != g.race_id) return;
  // Every network race starts with the level unset; a first word of "off"
  // changes nothing a replay needs to know.
  if (erosion_strength() == kErosionStrengthUnset && level == 0) {
    set_erosion_strength(0);
    return;
  }
  set_erosion_strength(std::max(level, 0));
  char record[32];
  const int n = std::snprintf(record, sizeof record, "erode %d", erosion_strength());
  demo_record(kNetRecordErosionLevel, record, size_t(n));
  // Ruts change the ground: the next reset loads the track afresh.
  if (erosion_strength() > 0) track_request_reload();
}

void handle_command(std::span<const uint8_t> payload) {
  const std::string text(reinterpret_cast<const char*>(payload.data()), payload.size());
  const std::string_view t(text.c_str());  // up to a stray terminator
  std::string_view rest;
  float f = 0;
  if (t == "no_arcade") {
    command_no_arcade();
  } else if (t == "allow_reset") {
    race_allow_reset_online(true);
  } else if (std::sscanf(text.c_str(), "off_course_bias %f", &f) == 1) {
    if (std::isfinite(f)) g.off_course_bias = f;
    set_off_course(g.off_course_bias, g.off_course_scale);
  } else if (std::sscanf(text.c_str(), "off_course_scale %f", &f) == 1) {
    if (std::isfinite(f)) g.off_course_scale = f;
    set_off_course(g.off_course_bias, g.off_course_scale);
  } else if (keyword(t, "knockout", &rest)) {
    command_knockout(rest);
  } else if (keyword(t, "erode", &rest)) {
    command_erode(rest);
  } else if (t == "sendready") {
    file_send_ready();
  } else if (keyword(t, "senddenied", &rest)) {
    file_send_denied();
  }
}

// ---- reliable messages from the server ------------------------------------

void take_crossings(std::span<const uint8_t> payload) {
  uint32_t race = 0;
  CrossingEntry entries[kMaxCrossingEntries];
  const int n = decode_crossings(payload, &race, entries);
  if (n < 0 || race != g.race_id) return;
  const int64_t finish = finish_line(timing_gates(), race_clock().finish_lap);
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    const CrossingEntry& e = entries[i];
    if (e.slot >= uint32_t(kSlotCount) || int(e.slot) == g.client_slot) continue;
    RiderTiming* t = slot_timing(int(e.slot));
    if (!slot_rider(int(e.slot)) || !t) continue;
    // An index past the race's last lap position, or far beyond what we know
    // of the rider, is not believed: it would only grow the list.
    const int64_t index = e.index;
    if (index > finish || index > int64_t(t->crossings.size()) + kCrossingLeadMax) continue;
    const bool same = index + 1 == t->position && size_t(index) < t->crossings.size() &&
                      t->crossings[size_t(index)] == e.tic;
    if (same) continue;
    set_crossing(*t, int(index), e.tic);
    changed = true;
  }
  if (!changed) return;
  // Our own wheel test may have finished a rider here before the server's
  // word on its crossing came: the server's tic wins, also in results that
  // were already written.
  if (results_final()) results_clear_final();
  race_results_update();
}

void deliver(std::span<const uint8_t> datagram) {
  ServerReliablePacket p;
  if (!decode_packet(datagram, &p)) return;
  switch (p.inner) {
    case kInnerChat: {
      // A replay shows the line as it was shown here.
      const std::string text = printable(p.payload, kMessageLineBytes - 1);
      print(text.c_str());
      demo_record(kNetRecordChat, text.data(), text.size());
      break;
    }
    case kInnerCrossing:
      take_crossings(p.payload);
      break;
    case kInnerCommand:
      handle_command(p.payload);
      break;
    case kInnerErosion: {
      uint32_t race = 0;
      std::span<const uint8_t> packet;
      // Ruts of another race are not this race's ground: neither dug nor
      // recorded.
      if (decode_erosion_message(p.payload, &race, &packet) && race == g.race_id) {
        queue_erosion_packet(packet.data(), packet.size());
        demo_record(kNetRecordErosion, packet.data(), packet.size());
      }
      break;
    }
    default:
      break;
  }
}

// ---- packets ----------------------------------------------------------------

void race_length_message() {
  const int minutes = int(std::lround(g.race_duration * kTic / 60.0));
  if (g.race_duration <= 0)
    show_messagef("%d laps", g.race_laps);
  else if (g.race_laps <= 0)
    show_messagef("%d minutes", minutes);
  else
    show_messagef("%d minutes + %d laps", minutes, g.race_laps);
}

void tic_sync(uint32_t server_tic, uint32_t echoed) {
  RaceClock& c = race_clock();
  if (echoed != 0 && g.client_slot < kSlotCount)
    g.slot_ping_tics[size_t(g.client_slot)] = int(c.tic - int(echoed));
  if (g.latest_server_tic == 0) c.tic = int(server_tic);
  if (server_tic > g.latest_server_tic) {
    g.latest_server_tic = server_tic;
    g.tic_target = int(server_tic);
  }
}

void reach_racing() {
  if (g.state == kNetRacing) return;
  race_length_message();
  g.state = kNetRacing;
}

bool track_known(std::string_view name) {
  for (const std::string& k : track_list().track_keys)
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
        }))
      return true;
  return false;
}

void take_track(const TrackPacket& p) {
  if (g.client_slot == kNetNoSlot || (g.state != kNetClientInfo && g.state != kNetRestartAck)) return;
  if (p.race_id != g.race_id && g.race_id != 0) return;
  g.race_id = p.race_id;
  g.race_duration = int(std::min<uint32_t>(p.duration, kServerTicMax));
  g.race_laps = int(std::min<uint32_t>(p.laps, 100000));
  g.race_start_tic = int(std::min<uint32_t>(p.start_tic, kServerTicMax));
  g.server_track_hash = p.hash;
  const std::string name = printable(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(p.name.data()), p.name.size()), 255);
  if (!track_known(name)) {
    show_messagef("Can't find track '%.150s'\n", name.c_str());
    g.state = kNetDisconnecting;
    return;
  }
  g.track_name = name;
  g.state = kNetTrackAck;
  g.last_send_time = 0;
  clear_slot_tables();
  history_clear();
  g.tic_target = 0;
  g.latest_server_tic = 0;
  g.own_gate = kNetNoSlot;
  g.last_bike_slot = kNetNoSlot;
  g.reported_crossings = 0;
}

void take_bike_info(const BikeInfoPacket& p) {
  if (g.client_slot == kNetNoSlot || (g.state != kNetTrackAck && g.state != kNetBikeAck)) return;
  if (p.race_id != g.race_id || p.slot >= uint32_t(kSlotCount)) return;
  if (g.last_bike_slot != kNetNoSlot && int(p.slot) <= g.last_bike_slot) return;
  g.slot_info[p.slot] = parse_rider_info(p.text);
  g.slot_kind[p.slot] = kNetSlotRemote;
  g.last_bike_slot = int(p.slot);
  g.state = kNetBikeAck;
  g.last_send_time = 0;
}

bool start_network_race() {
  RaceLineup lineup;
  lineup.online = true;
  lineup.gate_drop_tic = g.race_start_tic;
  lineup.player_gate = g.own_gate;
  for (int s = 0; s < kSlotCount; ++s) {
    if (g.slot_kind[size_t(s)] == kNetSlotRemote) {
      lineup.slots[size_t(s)] = rider_entry_from_info(g.slot_info[size_t(s)], kCodeRemote);
    } else if (g.slot_kind[size_t(s)] == kNetSlotOwn) {
      // The player's own setup, under the number and name the server knows.
      RiderEntry e = player_entry_from_settings();
      const RiderInfo& info = g.slot_info[size_t(s)];
      if (!info.number.empty()) e.number = info.number;
      if (!info.name.empty()) e.name = info.name;
      lineup.slots[size_t(s)] = e;
    }
  }
  if (g.hooks.start_race) return g.hooks.start_race(lineup, g.race_duration, g.race_laps) != 0;
  race_select_track(g.track_name);
  return reset_race(&lineup, false, settings().record.selected == 1, g.race_duration, g.race_laps,
                    settings().skill.selected) != 0;
}

void take_race_start(const RaceStartPacket& p) {
  if (g.client_slot == kNetNoSlot || (g.state != kNetTrackAck && g.state != kNetBikeAck)) return;
  if (p.race_id != g.race_id || p.own_gate > uint32_t(kNetNoSlot)) return;
  g.own_gate = int(p.own_gate);
  g.slot_info[size_t(g.client_slot)] = parse_rider_info(p.text);
  g.slot_kind[size_t(g.client_slot)] = kNetSlotOwn;
  g.slot_latest_state_tic.fill(0);
  if (!start_network_race()) log("The network race could not start on '%s'\n", g.track_name.c_str());
  g.state = kNetReady;
  g.last_send_time = 0;
  g.last_state_tic = -1;
  g.reported_crossings = 0;
  if (!track_loaded() || track_hash() != g.server_track_hash) {
    show_messagef("Client track modified - does not match server's track (%.100s)\n", g.track_name.c_str());
    g.state = kNetDisconnecting;
  }
}

bool racing_packet_allowed(uint32_t race_id) {
  return g.client_slot != kNetNoSlot && (g.state == kNetReady || g.state == kNetRacing) &&
         race_id == g.race_id;
}

void take_states(std::span<const uint8_t> bytes) {
  StatesHeader h;
  if (!decode_states_header(bytes, &h) || !racing_packet_allowed(h.race_id)) return;
  if (h.server_tic > kServerTicMax) return;
  for (uint32_t i = 0; i < h.count; ++i) {
    StateEntry e;
    if (!decode_state_entry(bytes, i, &e)) {
      print("State packet too small");
      return;
    }
    const int s = e.slot;
    if (s >= kSlotCount || !slot_rider(s) || slot_kind(s) != kSlotOutside) continue;
    if (e.tic > kServerTicMax || int(e.tic) <= g.slot_latest_state_tic[size_t(s)]) continue;
    g.slot_latest_state_tic[size_t(s)] = int(e.tic);
    g.slot_ping_tics[size_t(s)] = e.ping;
    add_state_to_history(s, e.state.data(), int(e.tic));
  }
  tic_sync(h.server_tic, h.echoed_tic);
  reach_racing();
}

void take_reliable(std::span<const uint8_t> bytes) {
  ServerReliablePacket p;
  if (!decode_packet(bytes, &p)) return;
  const Intake in = reliable_receive(g.in, p.seq, bytes, deliver);
  // Every copy is acknowledged, unless it lay too far ahead to keep: then
  // the server sends it again later.
  if (intake_acknowledges(in) && socket_open()) send_packet(ClientAckPacket{header(), p.seq});
}

void handle(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  switch (bytes[0]) {
    case kPacketServerFull: {
      ServerFullPacket p;
      if (decode_packet(bytes, &p)) print("Server is full\n");
      break;
    }
    case kPacketWelcome: {
      WelcomePacket p;
      if (!decode_packet(bytes, &p) || g.state != kNetContact) break;
      if (p.protocol != kServerProtocol) {
        print("Server version does not match client version\n");
        g.state = kNetDisconnecting;
        break;
      }
      if (p.slot >= uint32_t(kSlotCount)) break;
      g.client_slot = int(p.slot);
      g.connection_key = p.key;
      g.state = kNetClientInfo;
      break;
    }
    case kPacketTrack: {
      TrackPacket p;
      if (decode_packet(bytes, &p)) take_track(p);
      break;
    }
    case kPacketBikeInfo: {
      BikeInfoPacket p;
      if (decode_packet(bytes, &p)) take_bike_info(p);
      break;
    }
    case kPacketRaceStart: {
      RaceStartPacket p;
      if (decode_packet(bytes, &p)) take_race_start(p);
      break;
    }
    case kPacketTime: {
      TimePacket p;
      if (!decode_packet(bytes, &p) || !racing_packet_allowed(p.race_id) || p.server_tic > kServerTicMax)
        break;
      tic_sync(p.server_tic, p.echoed_tic);
      reach_racing();
      break;
    }
    case kPacketState:
      take_states(bytes);
      break;
    case kPacketRestartRequest: {
      ServerValuePacket p;
      if (decode_packet(bytes, &p) && g.client_slot != kNetNoSlot &&
          (g.state == kNetReady || g.state == kNetRacing))
        g.server_value = p.value;
      break;
    }
    case kPacketRestart: {
      RestartPacket p;
      if (!decode_packet(bytes, &p) || g.client_slot == kNetNoSlot ||
          (g.state != kNetReady && g.state != kNetRacing))
        break;
      if (p.race_id > g.race_id) {
        g.race_id = p.race_id;
        g.state = kNetRestartAck;
      }
      break;
    }
    case kPacketDisconnect: {
      DisconnectedPacket p;
      if (!decode_packet(bytes, &p)) break;
      print("Disconnected\n");
      reset_connection();
      break;
    }
    case kPacketError: {
      ErrorPacket p;
      if (!decode_packet(bytes, &p)) break;
      const std::string text =
          printable(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(p.text.data()), p.text.size()),
                    kMessageLineBytes - 1);
      print(text.c_str());
      g.state = kNetDisconnecting;
      g.last_send_time = 0;
      break;
    }
    case kPacketReliable:
      take_reliable(bytes);
      break;
    case kPacketAck: {
      ServerAckPacket p;
      if (decode_packet(bytes, &p)) reliable_acked(g.out, p.seq);
      break;
    }
    case kPacketRedirect: {
      RedirectPacket p;
      if (!decode_packet(bytes, &p) || g.state != kNetContact || p.client_id != g.client_id) break;
      const std::string address(p.address.substr(0, 127));
      reset_connection();
      g.server_address = printable(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(address.data()), address.size()), 127);
      break;
    }
    default:
      break;
  }
}

// ---- receiving --------------------------------------------------------------

bool dropped_by_fake_loss() {
  if (g.fake_loss <= 0) return false;
  if (g.fake_loss >= 100) return true;
  return int(g.loss_rng() % 32768) < g.fake_loss * 327;
}

void receive_all() {
  uint8_t buf[1024];
  SocketAddress from;
  const bool aids = g.fake_lag > 0 || g.fake_loss > 0;
  if (aids && g.delayed.empty()) g.delayed.resize(kFakeLagEntries);
  for (;;) {
    if (!socket_open()) return;
    int n;
    if (!aids) {
      n = net_receive_from(g.socket, buf, kMaxDatagram, &from);
      if (n < 0) break;
    } else {
      // Fill the delay queue with what arrived, dropping some.
      while (g.delayed_count < g.delayed.size()) {
        DelayedDatagram& d = g.delayed[g.delayed_count];
        d.arrival = now_seconds();
        const int got = net_receive_from(g.socket, d.bytes.data(), d.bytes.size(), &d.from);
        if (got < 0) break;
        if (dropped_by_fake_loss()) continue;
        d.length = uint16_t(got);
        ++g.delayed_count;
      }
      if (g.delayed_count == 0 || !(g.delayed[0].arrival + g.fake_lag < now_seconds())) return;
      const DelayedDatagram& d = g.delayed[0];
      n = std::min<int>(d.length, int(kMaxDatagram));
      std::memcpy(buf, d.bytes.data(), size_t(n));
      from = d.from;
      std::rotate(g.delayed.begin(), g.delayed.begin() + 1,
                  g.delayed.begin() + std::ptrdiff_t(g.delayed_count));
      --g.delayed_count;
    }
    net_handle_datagram(std::span<const uint8_t>(buf, size_t(n)), from);
  }
  if (const char* e = last_socket_error()) print(e);
}

// ---- sending ----------------------------------------------------------------

std::string own_info_text(size_t room) {
  return format_rider_info(rider_info_from_entry(player_entry_from_settings()), room);
}

void send_erosion_waiting() {
  std::vector<std::vector<uint8_t>> packets;
  {
    std::lock_guard<std::mutex> lock(g_erosion_mutex);
    packets.swap(g_erosion_waiting);
  }
  uint8_t payload[kClientReliableMaxPayload];
  for (const std::vector<uint8_t>& p : packets) {
    const size_t n = encode_erosion_message(g.race_id, p, payload);
    if (n) queue_reliable(kInnerErosion, std::span<const uint8_t>(payload, n));
  }
}

void racing_step() {
  const int slot = g.client_slot;
  Rider* r = slot != kNetNoSlot ? slot_rider(slot) : nullptr;
  const bool riding = slot != kNetNoSlot && g.own_gate != kNetNoSlot && r && slot_kind(slot) == kSlotLocal;
  if (riding) {
    // a. our newest lap-position crossing, when it changed.
    const RiderTiming* t = slot_timing(slot);
    const int n = t ? int(t->crossings.size()) : 0;
    if (n != g.reported_crossings) {
      g.reported_crossings = n;
      if (n > 0) {
        uint8_t payload[12];
        const size_t len = encode_crossing_report(
            CrossingReport{g.race_id, uint32_t(n - 1), t->crossings[size_t(n - 1)]}, payload);
        queue_reliable(kInnerCrossing, std::span<const uint8_t>(payload, len));
      }
    }
    // b. the state every 4th tic.
    const int tic = race_clock().tic;
    if (tic % 4 == 0 && tic != g.last_state_tic) {
      g.last_state_tic = tic;
      const PackedState s = pack_rider_state(*r);
      RiderStatePacket p{header(), g.race_id, g.latest_server_tic, uint32_t(tic), {}};
      std::copy(s.begin(), s.end(), p.state.begin());
      send_packet(p);
    }
    send_erosion_waiting();
  }
  // c. our looks, once the player has left the appearance pages.
  if (g.info_changed && !(g.hooks.appearance_menu_open && g.hooks.appearance_menu_open())) {
    g.info_changed = false;
    const std::string text = own_info_text(kInfoUpdateRoom);
    queue_text(kInnerClientInfo, text.c_str());
  }
}

void periodic() {
  switch (g.state) {
    case kNetContact:
      if (send_packet(ContactPacket{g.password.empty() ? 0u : 1u, 0, kClientProtocol, g.client_id, 0}))
        print("Contacting server\n");
      break;
    case kNetClientInfo: {
      const std::string text = own_info_text(kClientInfoRoom);
      if (send_packet(ClientInfoPacket{
              header(), password_word(g.password, g.connection_key), 0, g.client_id, {}, text}))
        print("Sending client info\n");
      g.info_changed = false;
      break;
    }
    case kNetTrackAck:
      if (send_packet(TrackAckPacket{header(), g.race_id})) print("Sending track acknowledgment\n");
      break;
    case kNetBikeAck:
      if (send_packet(BikeAckPacket{header(), g.race_id, uint32_t(g.last_bike_slot)}))
        show_messagef("Sending bike acknowledgment %d\n", g.last_bike_slot);
      break;
    case kNetReady:
      send_packet(ReadyPacket{header(), g.race_id});
      break;
    case kNetRestartAck:
      if (send_packet(RestartAckPacket{header(), g.race_id})) print("Sending restart\n");
      break;
    case kNetDisconnecting:
      if (send_packet(DisconnectPacket{header()})) print("Disconnecting\n");
      break;
    default:
      break;
  }
}

void connect() {
  if (!g.fixed_files_ok) {
    print("Fixed file mismatch\n");
    g.server_address.clear();
    return;
  }
  if (!net_resolve(&g.server, g.server_address.c_str(), kDefaultServerPort)) {
    print("Can't resolve address\n");
    g.server_address.clear();
    return;
  }
  g.socket = net_open_socket();
  if (g.socket == kNoSocket) {
    print("Can't create socket\n");
    g.server_address.clear();
    return;
  }
  g.state = kNetContact;
  g.client_id = uint32_t(calendar_seconds());
  g.last_send_time = now_seconds();
  g.bytes_sent = 0;
  g.connect_time = g.last_send_time;
  if (send_packet(ContactPacket{g.password.empty() ? 0u : 1u, 0, kClientProtocol, g.client_id, 0}))
    print("Contacting server\n");
}

// The race hands over the player's ruts; they go out with the next poll.
void take_own_erosion(const uint8_t* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(g_erosion_mutex);
  if (g_erosion_waiting.size() < kErosionWaitingMax) g_erosion_waiting.emplace_back(bytes, bytes + length);
}

}  // namespace

RiderInfo rider_info_from_entry(const RiderEntry& e) {
  RiderInfo info;
  info.bike = e.bike;
  info.rider_texture = e.rider_texture;
  info.bike_texture = e.bike_texture;
  info.wheel_texture = e.wheel_texture;
  info.head_texture = e.head_texture;
  info.number = e.number;
  info.name = e.name;
  return info;
}

RiderEntry rider_entry_from_info(const RiderInfo& info, int code) {
  RiderEntry e;
  e.code = code;
  e.bike = info.bike;
  e.number = info.number;
  e.name = info.name;
  e.rider_texture = info.rider_texture.value_or("");
  e.bike_texture = info.bike_texture.value_or("");
  e.wheel_texture = info.wheel_texture.value_or("");
  e.head_texture = info.head_texture.value_or("");
  return e;
}

void net_set_hooks(const NetHooks& hooks) {
  g.hooks = hooks;
}

void net_connect_to(const char* address) {
  g.server_address = address ? std::string(address).substr(0, 127) : std::string();
}

void net_set_password(const char* password) {
  g.password = password ? password : "";
}

void net_set_fake_lag(double seconds) {
  g.fake_lag = std::clamp(seconds, 0.0, 1.0);
}

void net_set_fake_loss(int percent) {
  g.fake_loss = std::clamp(percent, 0, 100);
}

void net_set_fixed_files_ok(bool ok) {
  g.fixed_files_ok = ok;
}

void net_poll() {
  if (!g.server_address.empty() && !socket_open()) connect();
  if (!socket_open()) return;
  // The race's ruts of the player come to us while connected.
  RaceHooks rh = race_hooks();
  if (rh.erosion_packet != take_own_erosion) {
    rh.erosion_packet = take_own_erosion;
    race_set_hooks(rh);
  }
  if (g.tic_target > 0) ++g.tic_target;
  receive_all();
  if (!socket_open()) return;
  const double now = now_seconds();
  file_send_step(now);
  const OutMessage* due[1];
  if (reliable_due(g.out, now, kReliableResendSeconds, due)) send_bytes(due[0]->bytes);
  if (g.state == kNetRacing) {
    racing_step();
    return;
  }
  if (now < g.last_send_time + kNetResendInterval) return;
  g.last_send_time = now;
  periodic();
}

void net_disconnect() {
  if (!socket_open() && g.server_address.empty()) return;
  if (g.state != kNetContact) {
    g.state = kNetDisconnecting;
    g.last_send_time = 0;
    return;
  }
  print("Disconnected\n");
  reset_connection();
}

void net_leave() {
  if (socket_open()) {
    if (send_packet(DisconnectPacket{header()})) print("Disconnecting\n");
  }
  reset_connection();
}

void net_shutdown() {
  net_leave();
  net_cleanup();
}

void net_request_restart() {
  if (!socket_open() || g.state != kNetRacing) return;
  send_packet(RestartRequestPacket{header(), 1});
  print("Requesting restart\n");
}

void net_send_chat(const char* text) {
  queue_text(kInnerChat, text);
}

void net_send_command(const char* text) {
  queue_text(kInnerCommand, text);
}

void net_send_bytes_command(const void* bytes, size_t length) {
  queue_reliable(kInnerCommand, std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), length));
}

void net_info_changed() {
  g.info_changed = true;
}

bool net_connected() {
  return socket_open();
}
int net_state() {
  return g.state;
}
int net_client_slot() {
  return g.client_slot;
}
int net_own_gate() {
  return g.own_gate;
}
uint32_t net_race_id() {
  return g.race_id;
}
uint32_t net_client_id() {
  return g.client_id;
}
int net_tic_target() {
  return g.tic_target;
}
uint32_t net_latest_server_tic() {
  return g.latest_server_tic;
}
int net_slot_kind(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.slot_kind[size_t(slot)] : kNetSlotEmpty;
}
int net_slot_ping_tics(int slot) {
  return slot >= 0 && slot < kSlotCount ? g.slot_ping_tics[size_t(slot)] : 0;
}
const RiderInfo& net_slot_info(int slot) {
  static const RiderInfo kNone;
  return slot >= 0 && slot < kSlotCount ? g.slot_info[size_t(slot)] : kNone;
}
const std::string& net_track_name() {
  return g.track_name;
}
int net_race_duration() {
  return g.race_duration;
}
int net_race_laps() {
  return g.race_laps;
}
int net_race_start_tic() {
  return g.race_start_tic;
}
uint64_t net_bytes_sent() {
  return g.bytes_sent;
}

void net_handle_datagram(std::span<const uint8_t> bytes, const SocketAddress& from) {
  // Only the server speaks to us.
  if (!same_address(from, g.server)) return;
  const std::span<const uint8_t> taken = bytes.first(std::min(bytes.size(), kMaxDatagram));
  if (g.hooks.received) g.hooks.received(taken);
  handle(taken);
}

int net_socket() {
  return g.socket;
}

const SocketAddress& net_server_address() {
  return g.server;
}

void net_reset() {
  reset_connection();
}

void net_module_reset() {
  reset_connection();
  g = NetClient();
  bike_clock();
  for (int& v : bike_clock().crash_penalty) v = 0;
}

}  // namespace rv
