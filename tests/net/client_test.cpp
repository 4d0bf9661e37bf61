// The game's network client against a scripted server: the handshake and its
// refusals, the reliable channel's order, bike infos, state intake, the race
// commands, redirects, strangers, the debugging loss and delay, chat and file
// pieces. The client's datagrams are caught by a hook; the server's are handed
// to its handler, or sent over loopback where the receive path matters.
#include "net/client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/setup.h"
#include "files/files.h"
#include "files/stream.h"
#include "net/file_send.h"
#include "net/history.h"
#include "net/protocol.h"
#include "net/udp.h"
#include "race/race.h"
#include "race/results.h"
#include "race/support/generated_track_test.h"
#include "sys/clock.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> g_sent;
int64_t g_now_ms = 1000000;

int64_t fake_now() {
  return g_now_ms;
}

void catch_send(std::span<const uint8_t> d) {
  g_sent.emplace_back(d.begin(), d.end());
}

bool shown(const char* text) {
  for (int i = 0; i < 40; ++i)
    if (std::strncmp(message_line(i), text, std::strlen(text)) == 0) return true;
  return false;
}

class NetClient : public test::GeneratedTrackTest {
 protected:
  void SetUp() override {
    test::GeneratedTrackTest::SetUp();
    messages_reset();
    g_sent.clear();
    g_now_ms = 1000000;
    old_clock_ = clock_set_hooks(ClockHooks{fake_now, nullptr, nullptr});
    net_module_reset();
    file_send_reset();
    ASSERT_EQ(physics_init(), 1);
    ASSERT_EQ(scan_tracks(), 1);
    server_ = net_open_socket();
    ASSERT_EQ(net_bind(server_, 0), 1);
    catch_sends();
  }
  void catch_sends() {
    NetHooks hooks;
    hooks.send = catch_send;
    net_set_hooks(hooks);
  }
  void TearDown() override {
    net_module_reset();
    file_send_reset();
    net_close(server_);
    history_clear();
    race_free_riders();
    test::GeneratedTrackTest::TearDown();
    physics_shutdown();
    clock_set_hooks(old_clock_);
  }

  void advance(double seconds) { g_now_ms += int64_t(seconds * 1000); }
  void connect() {
    net_connect_to(("127.0.0.1:" + std::to_string(net_local_port(server_))).c_str());
    net_poll();
    ASSERT_TRUE(net_connected());
  }
  template <class P>
  void from_server(const P& p) {
    uint8_t buf[1024];
    const size_t n = encode_packet(p, buf);
    ASSERT_GT(n, 0u);
    net_handle_datagram(std::span<const uint8_t>(buf, n), net_server_address());
  }
  void raw_from_server(const Bytes& b) { net_handle_datagram(b, net_server_address()); }
  void reliable(uint32_t seq, uint8_t inner, const std::string& text) {
    from_server(ServerReliablePacket{
        seq, inner, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())});
  }
  // The datagrams of a type the client sent since the last look.
  std::vector<Bytes> sent_of(uint8_t type) {
    std::vector<Bytes> out;
    for (const Bytes& b : g_sent)
      if (!b.empty() && b[0] == type) out.push_back(b);
    return out;
  }
  // The hash of rabbithill as this program loads it.
  Ripemd160Digest track_digest() {
    race_select_track("rabbithill");
    EXPECT_EQ(reset_race(nullptr, false, false, 0, 1, 0), 1);
    return track_hash();
  }
  // Welcome, track and a bike info for slot 3, then the race start with
  // our rider at gate gate; a time packet makes it racing.
  void join(uint32_t gate = 0) {
    const Ripemd160Digest hash = track_digest();
    connect();
    from_server(WelcomePacket{1, 0xabcd, kServerProtocol});
    from_server(TrackPacket{7, 0, 2, 640, hash, "rabbithill"});
    ASSERT_EQ(net_state(), kNetTrackAck);
    from_server(BikeInfoPacket{7, 3, "yz250f(2017)|||||\n33\nOther"});
    from_server(RaceStartPacket{7, gate, "yz250f(2017)|||||\n7\nMe"});
    ASSERT_EQ(net_state(), kNetReady);
    from_server(TimePacket{7, 100, 0});
    ASSERT_EQ(net_state(), kNetRacing);
  }

  int server_ = kNoSocket;
  ClockHooks old_clock_;
};

TEST_F(NetClient, VersionMismatchDisconnectsUntilTheServerAnswers) {
  connect();
  ASSERT_EQ(sent_of(kPacketContact).size(), 1u);
  EXPECT_EQ(sent_of(kPacketContact)[0].size(), 21u);
  from_server(WelcomePacket{2, 99, 7});
  EXPECT_TRUE(shown("Server version does not match client version"));
  EXPECT_EQ(net_state(), kNetDisconnecting);
  // Once a second, not more often.
  for (int i = 0; i < 5; ++i) {
    net_poll();
    advance(0.6);
  }
  EXPECT_EQ(sent_of(kPacketDisconnect).size(), 2u);
  from_server(DisconnectedPacket{});
  EXPECT_TRUE(shown("Disconnected"));
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(net_client_slot(), kNetNoSlot);
}

TEST_F(NetClient, WelcomeWithASlotOutOfRangeIsIgnored) {
  connect();
  from_server(WelcomePacket{160, 1, kServerProtocol});
  EXPECT_EQ(net_state(), kNetContact);
  from_server(WelcomePacket{159, 1, kServerProtocol});
  EXPECT_EQ(net_state(), kNetClientInfo);
  EXPECT_EQ(net_client_slot(), 159);
}

TEST_F(NetClient, ReliableMessagesAreHandledInOrderAndEveryCopyAcknowledged) {
  connect();
  from_server(WelcomePacket{1, 5, kServerProtocol});
  g_sent.clear();
  reliable(2, kInnerChat, "third");
  reliable(1, kInnerChat, "second");
  EXPECT_FALSE(shown("second"));
  reliable(0, kInnerChat, "first");
  EXPECT_STREQ(message_line(2), "first");
  EXPECT_STREQ(message_line(1), "second");
  EXPECT_STREQ(message_line(0), "third");
  reliable(1, kInnerChat, "second again");
  EXPECT_FALSE(shown("second again"));
  const std::vector<Bytes> acks = sent_of(kPacketAck);
  ASSERT_EQ(acks.size(), 4u);
  const uint32_t order[] = {2, 1, 0, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(acks[i].size(), 13u);
    EXPECT_EQ(get_u32(&acks[i][1]), 1u);  // slot
    EXPECT_EQ(get_u32(&acks[i][5]), 5u);  // key
    EXPECT_EQ(get_u32(&acks[i][9]), order[i]);
  }
  // Far ahead of its turn: not kept, not acknowledged (sent again later).
  g_sent.clear();
  reliable(1000, kInnerChat, "far");
  EXPECT_TRUE(sent_of(kPacketAck).empty());
}

TEST_F(NetClient, BikeInfosOnlyForRisingSlots) {
  const Ripemd160Digest hash = track_digest();
  connect();
  from_server(WelcomePacket{0, 1, kServerProtocol});
  from_server(TrackPacket{4, 0, 1, 640, hash, "rabbithill"});
  for (uint32_t s : {2u, 1u, 3u, 400u}) from_server(BikeInfoPacket{4, s, "cr125|a|b|c|d\n1234\nRider"});
  EXPECT_EQ(net_slot_kind(1), kNetSlotEmpty);
  EXPECT_EQ(net_slot_kind(2), kNetSlotRemote);
  EXPECT_EQ(net_slot_kind(3), kNetSlotRemote);
  EXPECT_EQ(net_slot_info(3).number, "123");
  EXPECT_EQ(net_slot_info(3).head_texture, "d");
}

TEST_F(NetClient, UnknownTrackAndModifiedTrackDisconnect) {
  connect();
  from_server(WelcomePacket{0, 1, kServerProtocol});
  from_server(TrackPacket{4, 0, 1, 640, {}, "nosuchtrack"});
  EXPECT_TRUE(shown("Can't find track 'nosuchtrack'"));
  EXPECT_EQ(net_state(), kNetDisconnecting);

  net_module_reset();
  catch_sends();
  connect();
  from_server(WelcomePacket{0, 1, kServerProtocol});
  from_server(TrackPacket{4, 0, 1, 640, {}, "rabbithill"});  // a hash of zeros
  from_server(RaceStartPacket{4, 0, "yz250f(2017)\n7\nMe"});
  EXPECT_TRUE(shown("Client track modified - does not match server's track (rabbithill)"));
  EXPECT_EQ(net_state(), kNetDisconnecting);
}

TEST_F(NetClient, RaceStartMakesTheNetworkRace) {
  join(0);
  EXPECT_TRUE(race_online());
  EXPECT_EQ(slot_kind(1), kSlotLocal);
  EXPECT_EQ(slot_kind(3), kSlotOutside);
  EXPECT_EQ(slot_number(3), "33");
  EXPECT_EQ(race_clock().gate_drop_tic, 640);
  EXPECT_EQ(race_clock().remote_delay, 0);
  EXPECT_EQ(race_clock().tic, 100);  // the first server tic sets the clock
  EXPECT_EQ(net_tic_target(), 100);
  EXPECT_TRUE(shown("2 laps"));
  // While racing, a state every 4th tic (60 bytes, our slot and key).
  g_sent.clear();
  for (int i = 0; i < 8; ++i) {
    net_poll();
    race_tic();
  }
  const std::vector<Bytes> states = sent_of(kPacketState);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].size(), 60u);
  EXPECT_EQ(get_u32(&states[0][17]), 100u);
  EXPECT_EQ(get_u32(&states[1][17]), 104u);
  EXPECT_EQ(net_tic_target(), 108);  // one more each poll
}

TEST_F(NetClient, WatchersSeeTheRaceLate) {
  join(kWireNoSlot);
  EXPECT_EQ(race_clock().remote_delay, 127);
  g_sent.clear();
  for (int i = 0; i < 8; ++i) net_poll();
  EXPECT_TRUE(sent_of(kPacketState).empty());
}

TEST_F(NetClient, StateIntake) {
  join(0);
  auto states = [&](std::vector<std::pair<uint16_t, uint32_t>> entries, uint32_t server_tic, size_t cut = 0) {
    std::vector<StateEntry> e;
    for (auto [slot, tic] : entries) e.push_back(StateEntry{slot, 9, tic, WireState{}});
    uint8_t buf[1024];
    size_t n = encode_states(StatesHeader{7, server_tic, 0, uint32_t(e.size())}, e, buf);
    if (cut) n = cut;
    raw_from_server(Bytes(buf, buf + n));
  };
  states({{3, 200}}, 150);
  EXPECT_EQ(history_newest_tic(3), 200);
  EXPECT_EQ(net_slot_ping_tics(3), 9);
  EXPECT_EQ(net_tic_target(), 150);
  // Not newer than the last one taken: ignored; our own slot and empty
  // slots take nothing.
  states({{3, 196}, {1, 300}, {50, 300}, {500, 300}}, 160);
  int tics[kHistoryLength];
  EXPECT_EQ(history_tics(3, tics), 1);
  EXPECT_EQ(history_newest_tic(1), -1);
  // Three entries announced, 100 bytes: the first is taken, then the message,
  // and no tic synchronisation.
  states({{3, 204}, {3, 208}, {3, 212}}, 170, 100);
  EXPECT_EQ(history_newest_tic(3), 204);
  EXPECT_TRUE(shown("State packet too small"));
  EXPECT_EQ(net_tic_target(), 160);
}

TEST_F(NetClient, ServerCommands) {
  join(0);
  struct Case {
    const char* text;
    int first, second, last;
  };
  const Case knockouts[] = {
      {"knockout 100 200", 100, 200, 200},
      {"knockout", 0, 0, 0},
      {"  knockout -5 999999", 0, 460800, 460800},
      {"knockouts 5", 0, 460800, 460800},  // not the keyword: unchanged
  };
  uint32_t seq = 0;
  for (const Case& c : knockouts) {
    reliable(seq++, kInnerCommand, c.text);
    const int* t = bike_clock().crash_penalty;
    EXPECT_EQ(t[0], c.first) << c.text;
    EXPECT_EQ(t[1], c.second) << c.text;
    EXPECT_EQ(t[15], c.last) << c.text;
  }
  reliable(seq++, kInnerCommand, "erode 5 3");  // another race
  EXPECT_EQ(erosion_strength(), -1);
  reliable(seq++, kInnerCommand, "erode 7 x");
  EXPECT_TRUE(shown("Malformed erode command received"));
  reliable(seq++, kInnerCommand, "erode 7 0");
  EXPECT_EQ(erosion_strength(), 0);
  reliable(seq++, kInnerCommand, "erode 7 512");
  EXPECT_EQ(erosion_strength(), 512);
  reliable(seq++, kInnerCommand, "no_arcade");
  EXPECT_TRUE(setup_no_arcade());
  EXPECT_FALSE(race_reset_allowed_online());  // resets are off unless the server says
  reliable(seq++, kInnerCommand, "allow_reset");
  EXPECT_TRUE(race_reset_allowed_online());
  // The connection's end takes the commanded settings back; the knockout
  // table stays.
  net_leave();
  EXPECT_FALSE(setup_no_arcade());
  EXPECT_FALSE(race_reset_allowed_online());
  EXPECT_EQ(bike_clock().crash_penalty[15], 460800);
}

// What a recording of the race is handed: the chat as shown, each erosion
// level the server sets (not a first "off"), and this race's ruts.
std::vector<std::pair<int, Bytes>> g_records;
void catch_record(int type, const void* bytes, size_t length) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  g_records.emplace_back(type, Bytes(b, b + length));
}

TEST_F(NetClient, TheServersWordsGoToTheRecording) {
  NetHooks hooks;
  hooks.send = catch_send;
  hooks.demo_record = catch_record;
  net_set_hooks(hooks);
  g_records.clear();
  join(0);
  auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
  uint32_t seq = 0;
  reliable(seq++, kInnerChat,
           std::string("gate\x01"
                       "drop\0hidden",
                       16));
  for (const char* command : {"erode 7 0", "erode 5 9", "erode 7 x", "erode 7 300", "erode 7 0"})
    reliable(seq++, kInnerCommand, command);
  const ErosionPoint point{400, 400, 0.5f, 0, 3};
  uint8_t bytes[kErosionPacketMaxBytes];
  const std::span<const uint8_t> packet(
      bytes, size_t(encode_erosion_packet(&point, 1, terrain().world_size, bytes)));
  for (uint32_t race : {7u, 6u}) {
    uint8_t payload[kErosionPacketMaxBytes + 16];
    const size_t n = encode_erosion_message(race, packet, payload);
    ASSERT_GT(n, 0u);
    from_server(ServerReliablePacket{seq++, kInnerErosion, std::span<const uint8_t>(payload, n)});
  }
  const std::vector<std::pair<int, Bytes>> expected = {
      {kNetRecordChat, text("gate drop")},
      {kNetRecordErosionLevel, text("erode 300")},
      {kNetRecordErosionLevel, text("erode 0")},
      {kNetRecordErosion, Bytes(packet.begin(), packet.end())},
  };
  EXPECT_EQ(g_records, expected);
  EXPECT_EQ(erosion_strength(), 0);
  EXPECT_EQ(erosion_queue_count(), 1);  // only this race's ruts dig
}

TEST_F(NetClient, CrossingsOfOtherRidersAreBounded) {
  join(0);
  CrossingEntry e[] = {{3, 0, 700}, {3, 1, 900}, {1, 0, 5}, {3, 100000, 1}, {400, 0, 1}};
  uint8_t payload[512];
  const size_t n = encode_crossings(7, e, payload);
  from_server(ServerReliablePacket{0, kInnerCrossing, std::span<const uint8_t>(payload, n)});
  ASSERT_NE(slot_timing(3), nullptr);
  EXPECT_EQ(slot_timing(3)->crossings, (std::vector<int>{700, 900}));
  EXPECT_TRUE(slot_timing(1)->crossings.empty());  // our own come from our own rider
  // A count far beyond the payload takes only what is there.
  Bytes lying(payload, payload + 8 + 12);
  put_u32(&lying[4], 0xffffffff);
  from_server(ServerReliablePacket{1, kInnerCrossing, lying});
  EXPECT_EQ(slot_timing(3)->crossings, (std::vector<int>{700}));
}

// Our wheel test finishes a remote rider first; the server's crossing for the
// same lap position comes later with another tic and is the one the results
// keep, also after they were written.
TEST_F(NetClient, TheServersFinishCrossingRewritesFinalResults) {
  join(0);
  const int64_t finish = finish_line(timing_gates(), race_clock().finish_lap);
  ASSERT_GT(finish, 0);
  RiderTiming* own = slot_timing(1);
  RiderTiming* other = slot_timing(3);
  ASSERT_TRUE(own && other);
  for (int k = 0; k <= finish; ++k) {
    set_crossing(*own, k, 1000 + 10 * k);
    set_crossing(*other, k, 1000 + 12 * k);
  }
  race_results_update();
  ASSERT_TRUE(results_final());
  const int local_finish = other->crossings.back();
  const std::string before = test::TempDir::read(home.file("results.txt"));
  ASSERT_FALSE(before.empty());

  // The same tic again changes nothing; a later one is taken and written.
  CrossingEntry same[] = {{3, uint32_t(finish), local_finish}};
  uint8_t payload[64];
  from_server(ServerReliablePacket{0, kInnerCrossing, {payload, encode_crossings(7, same, payload)}});
  EXPECT_EQ(test::TempDir::read(home.file("results.txt")), before);
  CrossingEntry later[] = {{3, uint32_t(finish), local_finish + 5}};
  from_server(ServerReliablePacket{1, kInnerCrossing, {payload, encode_crossings(7, later, payload)}});
  EXPECT_TRUE(results_final());
  EXPECT_EQ(other->crossings.back(), local_finish + 5);
  const std::string after = test::TempDir::read(home.file("results.txt"));
  EXPECT_NE(after, before);
  char seconds[16];
  std::snprintf(seconds, sizeof seconds, "%8.3f", (local_finish + 5 - race_clock().gate_drop_tic) / 128.0);
  EXPECT_NE(after.find(seconds), std::string::npos) << after;
}

TEST_F(NetClient, RedirectOnlyForOurIdWhileInContact) {
  connect();
  const SocketAddress first = net_server_address();
  from_server(RedirectPacket{12345, "127.0.0.1:1"});  // not our id
  EXPECT_TRUE(same_address(net_server_address(), first));
  g_sent.clear();
  const uint32_t id = net_client_id();
  from_server(RedirectPacket{id, "127.0.0.1:19899"});
  EXPECT_FALSE(net_connected());
  net_poll();  // connects to the new address
  ASSERT_TRUE(net_connected());
  EXPECT_EQ(address_port(net_server_address()), 19899);
  EXPECT_EQ(sent_of(kPacketContact).size(), 1u);
  // After the welcome a redirect is ignored.
  from_server(WelcomePacket{0, 1, kServerProtocol});
  from_server(RedirectPacket{id, "127.0.0.1:19898"});
  EXPECT_EQ(address_port(net_server_address()), 19899);
}

TEST_F(NetClient, OnlyTheServerIsListenedTo) {
  connect();
  uint8_t buf[64];
  const size_t n = encode_packet(WelcomePacket{0, 1, kServerProtocol}, buf);
  net_handle_datagram(std::span<const uint8_t>(buf, n), make_address(0x7f000001, 9));
  EXPECT_EQ(net_state(), kNetContact);
  // Short and empty datagrams of every type are ignored (the server's
  // goodbye and error packets are whole at one byte).
  for (int type = 0; type < 30; ++type) {
    if (type == kPacketDisconnect || type == kPacketError) continue;
    raw_from_server(Bytes{uint8_t(type)});
    raw_from_server(Bytes{uint8_t(type), 1, 2});
  }
  raw_from_server(Bytes{});
  EXPECT_EQ(net_state(), kNetContact);
  EXPECT_TRUE(net_connected());
}

TEST_F(NetClient, ChatGoesOutOneMessageAtATime) {
  connect();
  net_send_chat("hello");
  net_send_chat("later");
  g_sent.clear();
  for (int i = 0; i < 3; ++i) {
    net_poll();
    advance(0.6);
  }
  // Only the oldest is in flight until acknowledged.
  const std::vector<Bytes> r = sent_of(kPacketReliable);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0][13], kInnerChat);
  EXPECT_EQ(std::string(r[0].begin() + 14, r[0].end()), "hello");
  for (const Bytes& b : r) EXPECT_EQ(get_u32(&b[9]), 0u);
}

// The receive path with the debugging aids, over loopback.
TEST_F(NetClient, FakeLossAndLag) {
  connect();
  ASSERT_EQ(net_bind(net_socket(), 0), 1);  // its sends went to the hook, so it has no port yet
  const SocketAddress client = make_address(0x7f000001, net_local_port(net_socket()));
  uint8_t buf[64];
  const size_t n = encode_packet(WelcomePacket{4, 1, kServerProtocol}, buf);
  auto send_welcome = [&] {
    ASSERT_EQ(net_send_to(server_, buf, n, client), int(n));
    net_wait_readable(net_socket(), 1.0);
  };
  net_set_fake_loss(100);
  for (int i = 0; i < 20; ++i) {
    send_welcome();
    net_poll();
  }
  EXPECT_EQ(net_state(), kNetContact);
  net_set_fake_loss(0);
  net_set_fake_lag(0.25);
  send_welcome();
  net_poll();
  advance(0.2);
  net_poll();
  EXPECT_EQ(net_state(), kNetContact);
  advance(0.1);
  net_poll();
  EXPECT_EQ(net_state(), kNetClientInfo);
  EXPECT_EQ(net_client_slot(), 4);
}

// The file being sent, as the console keeps it.
Stream* g_file = nullptr;
std::string g_name;
Stream* file_now() {
  return g_file;
}
const char* name_now() {
  return g_name.c_str();
}
void close_now() {
  if (g_file) stream_close(g_file);
  g_file = nullptr;
  g_name.clear();
}

class NetFileSend : public NetClient {
 protected:
  void SetUp() override {
    NetClient::SetUp();
    file_send_set_source({file_now, name_now, close_now});
    std::filesystem::create_directories(home.path() + "/outgoing");
  }
  void TearDown() override {
    close_now();
    file_send_set_source({});
    NetClient::TearDown();
  }
  void write(const char* name, size_t size) {
    std::ofstream f(home.path() + "/outgoing/" + name, std::ios::binary);
    for (size_t i = 0; i < size; ++i) f.put(char(i));
  }
  // What the console's sendfile does.
  void start(const char* name) {
    close_now();
    g_file = stream_open((std::string("@outgoing/") + name).c_str(), "rb");
    ASSERT_NE(g_file, nullptr);
    g_name = std::string("namefile ") + name;
    net_send_command("sendfile");
  }
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (const Bytes& b : sent_of(kPacketReliable))
      if (b[13] == kInnerCommand) out.emplace_back(b.begin() + 14, b.end());
    return out;
  }
  // Polls for seconds of time, acknowledging what the client sends.
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      const size_t before = g_sent.size();
      net_poll();
      for (size_t i = before; i < g_sent.size(); ++i)
        if (g_sent[i][0] == kPacketReliable) from_server(ServerAckPacket{get_u32(&g_sent[i][9])});
      advance(0.05);
    }
  }
};

TEST_F(NetFileSend, PiecesThenTheName) {
  write("a.trk", 257);
  write("empty", 0);
  connect();
  from_server(WelcomePacket{0, 1, kServerProtocol});
  start("a.trk");
  run(1.0);
  EXPECT_EQ(commands(), (std::vector<std::string>{"sendfile"}));  // not yet allowed
  reliable(0, kInnerCommand, "sendready");
  g_sent.clear();
  run(1.0);
  const std::vector<std::string> c = commands();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].size(), 10u + 256);
  EXPECT_EQ(c[0].substr(0, 10), "sendpart -");
  EXPECT_EQ(uint8_t(c[0][10 + 255]), 255);
  EXPECT_EQ(c[1], std::string("sendpart -") + char(0));
  EXPECT_EQ(c[2], "namefile a.trk");
  EXPECT_EQ(g_file, nullptr);
  // Still allowed: an empty file sends its name at once.
  g_sent.clear();
  start("empty");
  run(0.5);
  EXPECT_EQ(commands(), (std::vector<std::string>{"sendfile", "namefile empty"}));
  // A refusal drops the transfer.
  start("a.trk");
  reliable(1, kInnerCommand, "senddenied");
  EXPECT_TRUE(shown("Send file denied"));
  EXPECT_EQ(g_file, nullptr);
  g_sent.clear();
  run(0.5);
  EXPECT_EQ(commands(), (std::vector<std::string>{"sendfile"}));  // the request, still in the queue; no piece
}

}  // namespace
}  // namespace rv
