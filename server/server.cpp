#include "server/server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "net/reliable.h"
#include "race/race.h"
#include "race/results.h"
#include "server/uploads.h"
#include "sys/log.h"
#include "track/erosion_packet.h"
#include "track/timing.h"

namespace rv {
namespace {

// Contacts one address may make: a burst of this many, then one more every
// kContactRefillSeconds.
constexpr double kContactBurst = 5;
constexpr double kContactRefillSeconds = 0.5;
constexpr size_t kContactTableSize = 1024;
// A slot just left keeps answering its client's disconnect packets this long,
// in case the answer was lost.
constexpr double kLeftMemorySeconds = kClientTimeoutSeconds;
constexpr double kNagSeconds = 0.25;  // restart reminders to a client still in an old race
constexpr size_t kPendingCrossingsMax = 1024;
constexpr size_t kChatMax = 200;

struct SlotState {
  bool has = false;
  uint32_t tic = 0;
  uint16_t ping = 0;
  WireState state{};
};

struct Client {
  bool in_use = false;
  SocketAddress address;
  uint32_t key = 0;
  uint32_t client_id = 0;
  double last_heard = 0;
  bool password_flag = false;
  bool refused = false;  // sent an error; only its disconnect is awaited
  bool has_info = false;
  std::string info_text;
  RiderInfo info;
  uint32_t race_id = 0;  // the race the client is in, as it last told us
  bool streaming = false;
  uint32_t commands_race = 0;  // the race the start commands went out for
  uint32_t echo_tic = 0;       // the client's tic of its latest state
  double last_nag = -1e9;
  double last_chat = -1e9;
  std::array<uint32_t, kSlotCount> sent_tic{};  // per slot, the newest state relayed to this client
  ReliableOut out;
  ReliableIn in;
  Upload upload;
};

struct LeftSlot {
  SocketAddress address;
  uint32_t key = 0;
  double until = -1;
};

struct ContactBucket {
  uint32_t ip = 0;
  double tokens = 0;
  double stamp = 0;
  bool used = false;
};

struct Race {
  RacePhase phase = RacePhase::kIdle;
  uint32_t id = 0;
  double start_time = 0;  // when tic 0 was
  int tic = 0;
  int gate_drop_tic = 0;
  int time_limit = 0;
  int laps = 0;
  int halfway_lap = kRaceLapsRunning;
  int finish_lap = kRaceLapsRunning;
  std::array<LineupKind, kSlotCount> lineup{};
  std::array<RiderInfo, kSlotCount> riders;  // who rides each slot
  std::array<std::string, kSlotCount> rider_text;
  std::array<RiderTiming, kSlotCount> timing;
  std::array<SlotState, kSlotCount> states;
  double restart_at = -1;  // a restart is due then (joins gathered, results shown)
  double last_restart = -1e9;
};

struct Server {
  ServerSettings settings;
  ServerTrack track;
  ServerSend send = nullptr;
  ServerSimulation* sim = nullptr;
  std::vector<Client> clients;  // one per slot
  std::array<LeftSlot, kSlotCount> left;
  std::vector<ContactBucket> contacts;
  Race race;
  std::mt19937_64 rng;
  std::vector<CrossingEntry> crossings;  // to relay at the end of this update
  std::vector<std::vector<uint8_t>> robot_erosion;
  uint64_t bytes_sent = 0, datagrams_sent = 0;
};

std::unique_ptr<Server> g;

// ---- sending ----

void send_bytes(const SocketAddress& to, std::span<const uint8_t> bytes) {
  if (bytes.empty() || !g->send) return;
  g->send(to, bytes);
  g->bytes_sent += bytes.size();
  ++g->datagrams_sent;
}

template <class P>
void send_packet(const SocketAddress& to, const P& p) {
  uint8_t buf[1024];
  send_bytes(to, std::span<const uint8_t>(buf, encode_packet(p, buf)));
}

// Control characters from a client never reach the log, the results or
// other clients' consoles.
void make_printable(std::string& text) {
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
}

RiderInfo printable_info(std::string_view text) {
  RiderInfo info = parse_rider_info(text);
  make_printable(info.bike);
  make_printable(info.number);
  make_printable(info.name);
  return info;
}

int slot_of(const Client& c) {
  return int(&c - g->clients.data());
}

void drop_client(Client& c, const char* why, bool tell);

// Queues a reliable message for c; a client too far behind to take more is dropped.
void queue_reliable(Client& c, uint8_t inner, std::span<const uint8_t> payload) {
  if (!c.in_use) return;
  OutMessage* m = reliable_queue(c.out);
  if (!m) {
    drop_client(c, "too far behind", true);
    return;
  }
  m->bytes.resize(kReliableMaxDatagram);
  m->bytes.resize(encode_packet(ServerReliablePacket{m->seq, inner, payload}, m->bytes));
}

void queue_text(Client& c, uint8_t inner, std::string_view text) {
  queue_reliable(c, inner,
                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// ---- the race ----

const TimingGates& gates() {
  return g->track.gates ? *g->track.gates : timing_gates();
}

bool is_racer(int slot) {
  return g->race.lineup[size_t(slot)] == LineupKind::kPlayer;
}

int players_with_places() {
  int n = 0;
  for (const Client& c : g->clients)
    if (c.in_use && is_racer(slot_of(c))) ++n;
  return n;
}

int clients_with_info() {
  int n = 0;
  for (const Client& c : g->clients) n += c.in_use && c.has_info && !c.refused;
  return n;
}

// Once someone has finished, a rider who has not passed a lap position for
// kStragglerSeconds no longer holds the results open.
bool straggling(int slot) {
  const Race& r = g->race;
  bool anyone_finished = false;
  for (const RiderTiming& t : r.timing) anyone_finished |= t.finished;
  if (!anyone_finished) return false;
  int last = r.gate_drop_tic;
  for (int c : r.timing[size_t(slot)].crossings) last = std::max(last, c);
  return r.tic - last > kStragglerSeconds * kTicsPerSecond;
}

RaceFacts race_facts_now() {
  Race& r = g->race;
  RaceFacts f;
  f.gates = &gates();
  f.tic = r.tic;
  f.gate_drop_tic = r.gate_drop_tic;
  f.time_limit = r.time_limit;
  f.laps = r.laps;
  f.halfway_lap = r.halfway_lap;
  f.finish_lap = r.finish_lap;
  f.online = true;
  f.player_has_race_slot = false;  // the server rides no bike of its own
  f.watched_slot = kNoSlot;
  f.track_key = g->track.key;
  for (int s = 0; s < kSlotCount; ++s) {
    if (r.lineup[size_t(s)] == LineupKind::kEmpty) continue;
    SlotFacts& sf = f.slots[s];
    sf.timing = &r.timing[size_t(s)];
    sf.kind = r.lineup[size_t(s)] == LineupKind::kRobot ? kSlotRobot : kSlotOutside;
    sf.number = r.riders[size_t(s)].number;
    sf.bike = r.riders[size_t(s)].bike;
    const SlotState& st = r.states[size_t(s)];
    if (st.has) sf.history_newest = sf.history_oldest = int(st.tic);
    // The server rides no bike of its own to hold the results open: a player
    // still connected counts as riding, one who left does not, and neither
    // does one who has not passed a lap position for a minute once the
    // winner is in.
    const bool connected = sf.kind == kSlotOutside && g->clients[size_t(s)].in_use;
    sf.latest_state_age = connected && !straggling(s) ? 0 : std::numeric_limits<int>::max();
  }
  return f;
}

void log_results() {
  const std::vector<RunningEntry>& order = final_order();
  log("Race %u results on %s:\n", g->race.id, g->track.key.c_str());
  int place = 0;
  for (const RunningEntry& e : order) {
    const RiderTiming& t = g->race.timing[size_t(e.slot)];
    if (!t.finished) continue;
    const RiderInfo& who = g->race.riders[size_t(e.slot)];
    const int64_t ms = int64_t(std::max(0, e.tic - g->race.gate_drop_tic)) * 1000 / kTicsPerSecond;
    log("  %2d. #%-3.3s %-20.20s %-14.14s %3d laps %3d:%02d.%03d\n", ++place, who.number.c_str(),
        who.name.c_str(), who.bike.c_str(), laps_completed(gates(), e.position), int(ms / 60000),
        int(ms / 1000 % 60), int(ms % 1000));
  }
  if (place == 0) log("  nobody finished\n");
}

void results_update() {
  Race& r = g->race;
  if (r.phase == RacePhase::kIdle) return;
  RaceFacts f = race_facts_now();
  update_results(f);
  r.halfway_lap = f.halfway_lap;
  r.finish_lap = f.finish_lap;
  if (results_final() && r.phase != RacePhase::kFinished) {
    r.phase = RacePhase::kFinished;
    r.restart_at = g->race.start_time + r.tic * kTic + kRestartAfterResultsSeconds;
    log_results();
  }
}

// The settings every race starts with, once the client's race has been reset.
void send_race_commands(Client& c) {
  if (c.commands_race == g->race.id) return;
  c.commands_race = g->race.id;
  const ServerSettings& s = g->settings;
  queue_text(c, kInnerCommand,
             "erode " + std::to_string(g->race.id) + " " + std::to_string(s.erode_strength));
  std::string knockout = "knockout";
  for (int v : s.knockout) knockout += " " + std::to_string(v);
  queue_text(c, kInnerCommand, knockout);
  if (s.no_arcade) queue_text(c, kInnerCommand, "no_arcade");
  if (s.allow_reset) queue_text(c, kInnerCommand, "allow_reset");
  char text[64];
  std::snprintf(text, sizeof text, "off_course_bias %g", double(s.off_course_bias));
  queue_text(c, kInnerCommand, text);
  std::snprintf(text, sizeof text, "off_course_scale %g", double(s.off_course_scale));
  queue_text(c, kInnerCommand, text);
}

// A new race: every client with a rider info gets a place, robots fill the
// slots nobody holds.
void race_restart(double now, const char* why) {
  Race& r = g->race;
  const uint32_t id = r.id + 1;
  r = Race();
  r.id = id;
  r.last_restart = now;
  r.phase = RacePhase::kWarmup;
  r.start_time = now;
  r.tic = 0;
  r.gate_drop_tic = gate_drop_tic_from_draw(uint32_t(g->rng()));
  r.time_limit = std::max(0, g->settings.minutes) * 60 * kTicsPerSecond;
  r.laps = std::max(0, g->settings.laps);
  race_length(r.time_limit, r.laps, &r.halfway_lap, &r.finish_lap);
  results_clear_final();
  int players = 0, robots = 0;
  for (Client& c : g->clients) {
    if (!c.in_use || !c.has_info || c.refused) continue;
    const int s = slot_of(c);
    r.lineup[size_t(s)] = LineupKind::kPlayer;
    r.riders[size_t(s)] = c.info;
    r.rider_text[size_t(s)] = c.info_text;
    ++players;
  }
  // Robots take the lowest slots no client holds (one still in its handshake
  // keeps its slot for the next race).
  for (int s = 0; s < kSlotCount && g->sim && robots < g->settings.robots; ++s) {
    if (r.lineup[size_t(s)] != LineupKind::kEmpty || g->clients[size_t(s)].in_use) continue;
    r.lineup[size_t(s)] = LineupKind::kRobot;
    ++robots;
  }
  if (g->sim) {
    SimulationLineup l;
    l.slots = r.lineup;
    l.players = r.riders;
    l.gate_drop_tic = r.gate_drop_tic;
    l.time_limit = r.time_limit;
    l.laps = r.laps;
    l.robot_skill = g->settings.robot_skill;
    l.erode_strength = g->settings.erode_strength;
    if (!g->sim->reset(l)) {
      for (auto& k : r.lineup)
        if (k == LineupKind::kRobot) k = LineupKind::kEmpty;
      robots = 0;
    }
    for (int s = 0; s < kSlotCount; ++s) {
      if (r.lineup[size_t(s)] != LineupKind::kRobot) continue;
      r.riders[size_t(s)] = g->sim->robot_info(s);
      r.rider_text[size_t(s)] = format_rider_info(r.riders[size_t(s)], kClientInfoRoom);
    }
  }
  for (Client& c : g->clients) {
    if (!c.in_use) continue;
    c.streaming = false;
    c.sent_tic.fill(0);
    c.echo_tic = 0;
    // Clients racing the old race are told at once; the others when they
    // next speak in the old race.
    if (c.race_id != 0 && c.race_id != id) {
      send_packet(c.address, RestartPacket{id});
      c.last_nag = now;
    }
  }
  g->crossings.clear();
  log("Race %u on %s (%s): %d players, %d robots, %d laps, %d minutes, the gate drops at %.1f s\n", id,
      g->track.key.c_str(), why, players, robots, r.laps, g->settings.minutes, r.gate_drop_tic * kTic);
}

// The race goes idle when nobody is left to race; results that are final
// now (the robots in, the players gone) are kept first.
void race_idle() {
  Race& r = g->race;
  if (r.phase == RacePhase::kIdle) return;
  results_update();
  const uint32_t id = r.id;
  r = Race();
  r.id = id;
  log("No players left: the race waits\n");
}

// ---- clients ----

void drop_client(Client& c, const char* why, bool tell) {
  if (!c.in_use) return;
  const int s = slot_of(c);
  if (tell) send_packet(c.address, DisconnectedPacket{});
  log("Slot %d left (%s): %s\n", s, why, c.has_info ? c.info.name.c_str() : address_text(c.address).c_str());
  g->left[size_t(s)] = {c.address, c.key, c.last_heard + kLeftMemorySeconds};
  upload_abandon(c.upload);
  c = Client();
  c.out.window = kServerReliableWindow;
  c.out.max_messages = kServerReliableQueueMax;
}

void send_error(Client& c, const char* text) {
  send_packet(c.address, ErrorPacket{text});
  c.refused = true;
  log("Slot %d refused: %s\n", slot_of(c), text);
}

bool contact_allowed(const SocketAddress& from, double now) {
  const uint32_t ip = address_ipv4(from);
  ContactBucket& b = g->contacts[(ip * 2654435761u) % kContactTableSize];
  if (!b.used || b.ip != ip) b = {ip, kContactBurst, now, true};
  b.tokens = std::min(kContactBurst, b.tokens + (now - b.stamp) / kContactRefillSeconds);
  b.stamp = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

bool slot_taken_by_robot(int s) {
  return g->race.lineup[size_t(s)] == LineupKind::kRobot;
}

void handle_contact(std::span<const uint8_t> bytes, const SocketAddress& from, double now) {
  ContactPacket p;
  if (!decode_packet(bytes, &p) || !contact_allowed(from, now)) return;
  if (p.protocol != kClientProtocol) {
    send_packet(from, ErrorPacket{"Client version does not match server version"});
    return;
  }
  // The same client asking again (its welcome was lost) gets the same
  // welcome. A contact with another client id from a known address is a new
  // client: the old one keeps its slot until it leaves or falls silent, so a
  // forged contact cannot push anyone out.
  for (Client& c : g->clients) {
    if (c.in_use && same_address(c.address, from) && c.client_id == p.client_id) {
      c.last_heard = now;
      send_packet(from, WelcomePacket{uint32_t(slot_of(c)), c.key, kServerProtocol});
      return;
    }
  }
  const int max = std::clamp(g->settings.max_clients, 1, kSlotCount);
  int count = 0;
  for (const Client& c : g->clients) count += c.in_use;
  Client* free = nullptr;
  for (int s = 0; s < kSlotCount && !free; ++s)
    if (!g->clients[size_t(s)].in_use && !slot_taken_by_robot(s)) free = &g->clients[size_t(s)];
  if (count >= max || !free) {
    send_packet(from, ServerFullPacket{});
    return;
  }
  Client& c = *free;
  c = Client();
  c.in_use = true;
  c.address = from;
  c.client_id = p.client_id;
  c.password_flag = p.password_flag != 0;
  do c.key = uint32_t(g->rng());
  while (c.key == 0);
  c.last_heard = now;
  c.out.window = kServerReliableWindow;
  c.out.max_messages = kServerReliableQueueMax;
  g->left[size_t(slot_of(c))] = LeftSlot();
  send_packet(from, WelcomePacket{uint32_t(slot_of(c)), c.key, kServerProtocol});
  log("Slot %d contacted from %s\n", slot_of(c), address_text(from).c_str());
}

TrackPacket track_packet(uint32_t race_id) {
  const Race& r = g->race;
  TrackPacket t;
  t.race_id = race_id;
  t.duration = uint32_t(r.time_limit);
  t.laps = uint32_t(r.laps);
  t.start_tic = uint32_t(r.gate_drop_tic);
  t.hash = g->track.hash;
  t.name = g->track.key;
  return t;
}

void handle_client_info(Client& c, std::span<const uint8_t> bytes, double now) {
  ClientInfoPacket p;
  if (!decode_packet(bytes, &p) || p.client_id != c.client_id) return;
  const std::string& password = g->settings.password;
  if (!password.empty() && (!c.password_flag || p.password_word != password_word(password, c.key))) {
    send_error(c, c.password_flag ? "Wrong password" : "This server needs a password");
    return;
  }
  const bool joining = !c.has_info;
  c.has_info = true;
  c.info_text = std::string(p.text.substr(0, kClientInfoRoom));
  c.info = printable_info(c.info_text);
  if (joining) {
    log("Slot %d joined from %s: %s (#%s, %s)\n", slot_of(c), address_text(c.address).c_str(),
        c.info.name.c_str(), c.info.number.c_str(), c.info.bike.c_str());
    Race& r = g->race;
    if (r.phase == RacePhase::kIdle)
      race_restart(now, "a player joined");
    else if (r.phase == RacePhase::kWarmup && r.restart_at < 0)
      r.restart_at = now + kJoinRestartDelaySeconds;  // the joins of the next moment go in together
  }
  send_packet(c.address, track_packet(g->race.id));
}

// The next rider after `after` (160: from the first) the client has not been
// told about, or kNoSlot.
int next_bike_slot(const Client& c, uint32_t after) {
  const int from = after >= kWireNoSlot ? 0 : int(after) + 1;
  for (int s = from; s < kSlotCount; ++s)
    if (s != slot_of(c) && g->race.lineup[size_t(s)] != LineupKind::kEmpty) return s;
  return kNoSlot;
}

// After the track, the riders one by one in ascending slots, then the start.
void send_next_setup(Client& c, uint32_t race_id, uint32_t after) {
  if (race_id != g->race.id) {
    // An old race: straight to its start, so the client can be restarted.
    send_packet(c.address, RaceStartPacket{race_id, kWireNoSlot, c.info_text});
    return;
  }
  const int next = next_bike_slot(c, after);
  if (next != kNoSlot) {
    send_packet(c.address, BikeInfoPacket{race_id, uint32_t(next), g->race.rider_text[size_t(next)]});
    return;
  }
  const int s = slot_of(c);
  send_packet(c.address, RaceStartPacket{race_id, is_racer(s) ? uint32_t(s) : kWireNoSlot, c.info_text});
}

void time_packet(Client& c) {
  send_packet(c.address, TimePacket{g->race.id, uint32_t(std::max(1, g->race.tic)), c.echo_tic});
}

// A client that comes in after the gate drop learns the crossings made so
// far, as far as its queue has room for them.
void send_crossings_so_far(Client& c) {
  const Race& r = g->race;
  const size_t room = c.out.max_messages - std::min(c.out.max_messages, c.out.queue.size() + 64);
  std::vector<CrossingEntry> all;
  for (int s = 0; s < kSlotCount; ++s) {
    if (s == slot_of(c)) continue;
    const std::vector<int>& x = r.timing[size_t(s)].crossings;
    for (size_t i = 0; i < x.size() && all.size() < room * kMaxCrossingEntries; ++i)
      all.push_back({uint32_t(s), uint32_t(i), x[i]});
  }
  uint8_t payload[kServerReliableMaxPayload];
  for (size_t from = 0; from < all.size(); from += kMaxCrossingEntries) {
    const size_t n = std::min(kMaxCrossingEntries, all.size() - from);
    queue_reliable(c, kInnerCrossing, {payload, encode_crossings(r.id, {all.data() + from, n}, payload)});
  }
}

// A client still in an old race is reminded of the new one.
void nag_restart(Client& c, double now) {
  if (now - c.last_nag < kNagSeconds || g->race.phase == RacePhase::kIdle) return;
  c.last_nag = now;
  send_packet(c.address, RestartPacket{g->race.id});
}

void handle_state(Client& c, std::span<const uint8_t> bytes, double now) {
  RiderStatePacket p;
  if (!decode_packet(bytes, &p)) return;
  if (p.race_id != g->race.id) {
    nag_restart(c, now);
    return;
  }
  const int s = slot_of(c);
  if (!is_racer(s)) return;
  Race& r = g->race;
  SlotState& st = r.states[size_t(s)];
  // States from the future of the race's clock by more than a second are
  // nonsense; older ones than the newest are late and worth nothing.
  if (p.tic > uint32_t(r.tic) + kTicsPerSecond || (st.has && p.tic <= st.tic)) return;
  st.has = true;
  st.tic = p.tic;
  st.state = p.state;
  if (p.latest_server_tic > 0 && p.latest_server_tic <= uint32_t(r.tic))
    st.ping = uint16_t(std::min<uint32_t>(uint32_t(r.tic) - p.latest_server_tic, 0xffff));
  c.echo_tic = p.tic;
  if (g->sim) g->sim->player_state(s, p.tic, p.state);
}

void relay_erosion(std::span<const uint8_t> packet) {
  uint8_t payload[kServerReliableMaxPayload];
  const size_t n = encode_erosion_message(g->race.id, packet, payload);
  if (n == 0) return;
  for (Client& c : g->clients)
    if (c.in_use && c.streaming && c.race_id == g->race.id) queue_reliable(c, kInnerErosion, {payload, n});
}

void handle_command(Client& c, std::span<const uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  const std::string& folder = g->settings.upload_folder;
  const int s = slot_of(c);
  if (text == "sendfile") {
    if (folder.empty() || !upload_begin(c.upload, folder, s)) {
      queue_text(c, kInnerCommand, "senddenied");
      return;
    }
    queue_text(c, kInnerCommand, "sendready");
    return;
  }
  constexpr std::string_view kPart = "sendpart -", kName = "namefile ";
  if (text.starts_with(kPart)) {
    if (!c.upload.file) return;  // a piece of a transfer already refused
    const UploadPiece got = upload_piece(c.upload, payload.subspan(kPart.size()), g->settings.upload_cap);
    if (got != UploadPiece::kTaken) {
      log("Slot %d upload refused: %s\n", s, got == UploadPiece::kTooBig ? "too big" : "cannot write");
      queue_text(c, kInnerCommand, "senddenied");
    }
    return;
  }
  if (text.starts_with(kName)) {
    if (!c.upload.file) return;
    const int64_t size = c.upload.size;
    const std::string path = upload_finish(c.upload, folder, text.substr(kName.size()));
    if (path.empty()) {
      log("Slot %d upload dropped: no usable name\n", s);
      queue_text(c, kInnerCommand, "senddenied");
    } else {
      log("Slot %d uploaded %s (%lld bytes)\n", s, path.c_str(), static_cast<long long>(size));
    }
  }
}

void handle_crossing(Client& c, std::span<const uint8_t> payload) {
  CrossingReport rep;
  const int s = slot_of(c);
  if (!decode_crossing_report(payload, &rep) || rep.race_id != g->race.id || !is_racer(s)) return;
  // A rider moves on one lap position at a time, missing a few at most (a lap
  // is the most anyone could skip), and not before the race began or ahead of
  // the clock by more than a second.
  RiderTiming& t = g->race.timing[size_t(s)];
  const int64_t reach = int64_t(t.position) + std::max(1, gates().normal_lap_length);
  if (int64_t{rep.index} > reach || rep.index >= uint32_t(kMaxCrossingPositions)) return;
  if (rep.tic < -1 || rep.tic > g->race.tic + kTicsPerSecond) return;
  set_crossing(t, int(rep.index), rep.tic);
  if (g->crossings.size() < kPendingCrossingsMax) g->crossings.push_back({uint32_t(s), rep.index, rep.tic});
  results_update();
}

void deliver(Client& c, std::span<const uint8_t> datagram, double now) {
  ClientReliablePacket p;
  if (!decode_packet(datagram, &p)) return;
  const int s = slot_of(c);
  switch (p.inner) {
    case kInnerClientInfo: {
      // Takes effect from the next race on.
      c.info_text = std::string(reinterpret_cast<const char*>(p.payload.data()),
                                std::min(p.payload.size(), kInfoUpdateRoom - 1));
      c.info = printable_info(c.info_text);
      break;
    }
    case kInnerChat: {
      if (now - c.last_chat < kChatSpacingSeconds) break;
      c.last_chat = now;
      std::string line = c.info.name.empty() ? "Slot " + std::to_string(s) : c.info.name;
      line += ": ";
      line.append(reinterpret_cast<const char*>(p.payload.data()), std::min(p.payload.size(), kChatMax));
      make_printable(line);
      log("Chat: %s\n", line.c_str());
      for (Client& other : g->clients)
        if (other.in_use && other.has_info) queue_text(other, kInnerChat, line);
      break;
    }
    case kInnerCrossing:
      handle_crossing(c, p.payload);
      break;
    case kInnerCommand:
      handle_command(c, p.payload);
      break;
    case kInnerErosion: {
      uint32_t race = 0;
      std::span<const uint8_t> packet;
      ErosionPoint points[kErosionPacketPoints];
      if (!decode_erosion_message(p.payload, &race, &packet) || race != g->race.id || !is_racer(s)) break;
      if (decode_erosion_packet(packet.data(), packet.size(), g->track.world_size, points) == 0) break;
      if (g->sim) g->sim->erosion(packet);
      relay_erosion(packet);
      break;
    }
    default:
      break;
  }
}

void handle_reliable(Client& c, std::span<const uint8_t> bytes, double now) {
  ClientReliablePacket p;
  if (!decode_packet(bytes, &p)) return;
  const int s = slot_of(c);
  const Intake in = reliable_receive(c.in, p.seq, bytes, [&c, s, now](std::span<const uint8_t> d) {
    // A delivery may drop the client (its queue overflowed).
    if (g->clients[size_t(s)].in_use) deliver(c, d, now);
  });
  if (intake_acknowledges(in) && c.in_use) send_packet(c.address, ServerAckPacket{p.seq});
}

// Whether a handshake packet for race_id may move the client: a client's race
// only moves forward, and one already taking the race's stream has finished
// its handshake for it (a late copy changes nothing).
bool moves_on(const Client& c, uint32_t race_id) {
  if (race_id == 0 || race_id > g->race.id || race_id < c.race_id) return false;
  return !(race_id == c.race_id && c.streaming);
}

void handle_client_datagram(Client& c, std::span<const uint8_t> bytes, double now) {
  c.last_heard = now;
  const uint8_t type = bytes[0];
  if (type == kPacketDisconnect) {
    drop_client(c, "disconnected", true);
    return;
  }
  if (c.refused) return;  // only its disconnect is awaited
  if (type == kPacketClientInfo) {
    handle_client_info(c, bytes, now);
    return;
  }
  if (!c.has_info) return;
  switch (type) {
    case kPacketTrackAck: {
      TrackAckPacket p;
      if (!decode_packet(bytes, &p) || !moves_on(c, p.race_id)) return;
      c.race_id = p.race_id;
      send_next_setup(c, p.race_id, kWireNoSlot);
      return;
    }
    case kPacketBikeAck: {
      BikeAckPacket p;
      if (!decode_packet(bytes, &p) || !moves_on(c, p.race_id)) return;
      c.race_id = p.race_id;
      send_next_setup(c, p.race_id, p.last_bike_slot);
      return;
    }
    case kPacketReady: {
      ReadyPacket p;
      if (!decode_packet(bytes, &p) || p.race_id < c.race_id) return;
      if (p.race_id != g->race.id) {
        nag_restart(c, now);
        return;
      }
      c.race_id = p.race_id;
      if (!c.streaming) {
        c.streaming = true;
        send_race_commands(c);
        send_crossings_so_far(c);
      }
      time_packet(c);
      return;
    }
    case kPacketState:
      handle_state(c, bytes, now);
      return;
    case kPacketRestartRequest: {
      RestartRequestPacket p;
      Race& r = g->race;
      if (!decode_packet(bytes, &p) || !is_racer(slot_of(c)) || c.race_id != r.id) return;
      if (now - r.last_restart < kRestartRequestSpacing) return;
      log("Slot %d asked for a restart\n", slot_of(c));
      race_restart(now, "a rider asked");
      return;
    }
    case kPacketRestart: {
      RestartAckPacket p;
      if (!decode_packet(bytes, &p) || !moves_on(c, p.race_id)) return;
      // The client takes only a track of the race it was restarted into.
      c.race_id = p.race_id;
      c.streaming = false;
      send_packet(c.address, track_packet(p.race_id));
      return;
    }
    case kPacketReliable:
      handle_reliable(c, bytes, now);
      return;
    case kPacketAck: {
      ClientAckPacket p;
      if (decode_packet(bytes, &p)) reliable_acked(c.out, p.seq);
      return;
    }
    default:
      return;
  }
}

// ---- the clock ----

void relay(Client& c) {
  const Race& r = g->race;
  const int own = slot_of(c);
  StateEntry entries[kMaxStateEntries];
  size_t n = 0;
  bool sent = false;
  uint8_t buf[1024];
  const StatesHeader h{r.id, uint32_t(std::max(1, r.tic)), c.echo_tic, 0};
  for (int s = 0; s < kSlotCount; ++s) {
    const SlotState& st = r.states[size_t(s)];
    if (!st.has || s == own || st.tic <= c.sent_tic[size_t(s)]) continue;
    c.sent_tic[size_t(s)] = st.tic;
    entries[n++] = {uint16_t(s), st.ping, st.tic, st.state};
    if (n == kMaxStateEntries) {
      send_bytes(c.address, std::span<const uint8_t>(buf, encode_states(h, {entries, n}, buf)));
      n = 0;
      sent = true;
    }
  }
  if (n > 0 || !sent) {
    if (n > 0)
      send_bytes(c.address, std::span<const uint8_t>(buf, encode_states(h, {entries, n}, buf)));
    else
      time_packet(c);
  }
}

void robots_tic() {
  Race& r = g->race;
  if (!g->sim) return;
  g->sim->tic(r.timing.data(), r.halfway_lap, r.finish_lap);
  for (int s = 0; s < kSlotCount; ++s) {
    if (r.lineup[size_t(s)] != LineupKind::kRobot) continue;
    if (const RiderTiming* t = g->sim->robot_timing(s)) {
      RiderTiming& mine = r.timing[size_t(s)];
      const bool moved = t->position != mine.position || t->crossings != mine.crossings;
      if (moved) {
        // Crossings made or changed since the last tic go to the players.
        for (size_t i = 0; i < t->crossings.size(); ++i)
          if (i >= mine.crossings.size() || mine.crossings[i] != t->crossings[i])
            if (g->crossings.size() < kPendingCrossingsMax)
              g->crossings.push_back({uint32_t(s), uint32_t(i), t->crossings[i]});
        mine.position = t->position;
        mine.crossings = t->crossings;
        results_update();
      }
    }
    if (r.tic % kRelayEveryTics == 0) {
      SlotState& st = r.states[size_t(s)];
      if (g->sim->robot_state(s, &st.state)) {
        st.has = true;
        st.tic = uint32_t(r.tic);
        st.ping = 0;
      }
    }
  }
  g->robot_erosion.clear();
  g->sim->take_erosion(&g->robot_erosion);
  for (const std::vector<uint8_t>& packet : g->robot_erosion) relay_erosion(packet);
}

void flush_crossings() {
  if (g->crossings.empty()) return;
  uint8_t payload[kServerReliableMaxPayload];
  for (size_t from = 0; from < g->crossings.size(); from += kMaxCrossingEntries) {
    const size_t n = std::min(kMaxCrossingEntries, g->crossings.size() - from);
    const size_t len = encode_crossings(g->race.id, {g->crossings.data() + from, n}, payload);
    for (Client& c : g->clients)
      if (c.in_use && c.streaming && c.race_id == g->race.id)
        queue_reliable(c, kInnerCrossing, {payload, len});
  }
  g->crossings.clear();
}

void send_due_reliable(double now) {
  const OutMessage* due[kServerReliableWindow];
  for (Client& c : g->clients) {
    if (!c.in_use) continue;
    const size_t n = reliable_due(c.out, now, kReliableResendSeconds, due);
    for (size_t i = 0; i < n; ++i) send_bytes(c.address, due[i]->bytes);
  }
}

void race_clock(double now) {
  Race& r = g->race;
  if (r.phase == RacePhase::kIdle) return;
  int target = int(std::floor((now - r.start_time) * kTicsPerSecond));
  if (target - r.tic > kMaxCatchUpTics) {
    // Stalled (a slow machine, a stopped process): the clock skips ahead
    // rather than racing to catch up; the clients follow the server's tic.
    r.start_time += double(target - r.tic - kMaxCatchUpTics) * kTic;
    target = r.tic + kMaxCatchUpTics;
  }
  while (r.tic < target) {
    ++r.tic;
    if (r.phase == RacePhase::kWarmup && r.tic >= r.gate_drop_tic) r.phase = RacePhase::kRacing;
    robots_tic();
    if (r.tic % 128 == 0) results_update();
    if (r.tic % kRelayEveryTics == 0)
      for (Client& c : g->clients)
        if (c.in_use && c.streaming && c.race_id == r.id) relay(c);
  }
}

}  // namespace

void server_start(const ServerSettings& settings, const ServerTrack& track, ServerSend send,
                  ServerSimulation* sim, double now) {
  (void)now;
  g = std::make_unique<Server>();
  g->settings = settings;
  g->track = track;
  g->send = send;
  g->sim = settings.robots > 0 ? sim : nullptr;
  g->clients.resize(kSlotCount);
  for (Client& c : g->clients) {
    c.out.window = kServerReliableWindow;
    c.out.max_messages = kServerReliableQueueMax;
  }
  g->contacts.resize(kContactTableSize);
  if (settings.seed != 0) {
    g->rng.seed(settings.seed);
  } else {
    std::random_device seed;
    g->rng.seed((uint64_t(seed()) << 32) ^ seed());
  }
  results_reset();
  set_off_course(settings.off_course_bias, settings.off_course_scale);
}

void server_datagram(std::span<const uint8_t> bytes, const SocketAddress& from, double now) {
  if (!g || bytes.empty()) return;
  bytes = bytes.first(std::min(bytes.size(), kMaxDatagram));
  if (bytes[0] == kPacketContact) {
    handle_contact(bytes, from, now);
    return;
  }
  ClientHeader h;
  if (!decode_client_header(bytes, &h)) return;
  if (h.slot < uint32_t(kSlotCount)) {
    Client& c = g->clients[h.slot];
    if (c.in_use && c.key == h.key && same_address(c.address, from)) {
      handle_client_datagram(c, bytes, now);
      flush_crossings();
      return;
    }
    // The client of a slot just left may not have heard the answer to its
    // disconnect.
    const LeftSlot& l = g->left[h.slot];
    if (bytes[0] == kPacketDisconnect && now < l.until && l.key == h.key && same_address(l.address, from))
      send_packet(from, DisconnectedPacket{});
  }
}

void server_update(double now) {
  if (!g) return;
  Race& r = g->race;
  for (Client& c : g->clients)
    if (c.in_use && now - c.last_heard > kClientTimeoutSeconds) drop_client(c, "timed out", true);
  // Nobody to race with: the race waits; the last player of a race gone: the
  // watchers get the next one at once.
  if (r.phase != RacePhase::kIdle) {
    if (clients_with_info() == 0)
      race_idle();
    else if (players_with_places() == 0 && r.restart_at < 0)
      r.restart_at = now;
  }
  if (r.restart_at >= 0 && now >= r.restart_at) race_restart(now, "the next race");
  race_clock(now);
  flush_crossings();
  send_due_reliable(now);
}

double server_next_update(double now) {
  if (!g || g->race.phase == RacePhase::kIdle) return now + 0.1;
  return std::max(now, g->race.start_time + (g->race.tic + 1) * kTic);
}

void server_stop() {
  if (!g) return;
  for (Client& c : g->clients)
    if (c.in_use) drop_client(c, "server stopping", true);
  g.reset();
}

int server_client_count() {
  int n = 0;
  if (g)
    for (const Client& c : g->clients) n += c.in_use;
  return n;
}

ServerClientView server_client(int slot) {
  ServerClientView v;
  if (!g || slot < 0 || slot >= kSlotCount) return v;
  const Client& c = g->clients[size_t(slot)];
  v.in_use = c.in_use;
  v.address = c.address;
  v.key = c.key;
  v.name = c.info.name;
  v.racing = c.in_use && is_racer(slot);
  v.streaming = c.streaming;
  v.reliable_queued = c.out.queue.size();
  return v;
}

uint32_t server_race_id() {
  return g ? g->race.id : 0;
}
RacePhase server_phase() {
  return g ? g->race.phase : RacePhase::kIdle;
}
int server_tic() {
  return g ? g->race.tic : 0;
}
int server_gate_drop_tic() {
  return g ? g->race.gate_drop_tic : 0;
}
int server_lineup_count() {
  int n = 0;
  if (g)
    for (LineupKind k : g->race.lineup) n += k != LineupKind::kEmpty;
  return n;
}
uint64_t server_bytes_sent() {
  return g ? g->bytes_sent : 0;
}
uint64_t server_datagrams_sent() {
  return g ? g->datagrams_sent : 0;
}

}  // namespace rv
