// The server's core with in-memory clients: the handshake and the race
// clock, restarts, the relay of states, chat, crossings, erosion and uploads,
// the results, and what it refuses to answer.
#include "server/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "race/results.h"
#include "server/uploads.h"
#include "support/harness.h"
#include "track/erosion_packet.h"

namespace rv::test {
namespace {

ServerSettings plain(int laps = 1) {
  ServerSettings s;
  s.robots = 0;
  s.laps = laps;
  return s;
}

// Datagrams the server sends while it handles one of these.
uint64_t answers_to(Harness& h, std::span<const uint8_t> bytes, const SocketAddress& from) {
  const uint64_t before = server_datagrams_sent();
  h.inject(bytes, from);
  return server_datagrams_sent() - before;
}

template <class P>
std::vector<uint8_t> bytes_of(const P& p) {
  std::vector<uint8_t> b(1024);
  b.resize(encode_packet(p, b));
  return b;
}

// Reports every lap position up to `to` for c, a second apart.
void ride_to(Harness& h, TestClient& c, int to) {
  for (int p = 0; p <= to; ++p) {
    uint8_t payload[12];
    encode_crossing_report({c.race_id, uint32_t(p), server_tic()}, payload);
    c.queue(kInnerCrossing, payload);
    h.run(1);
  }
}

TEST(Server, HandshakeGivesTrackRidersStartAndClock) {
  ServerSettings s = plain(2);
  s.minutes = 3;
  s.knockout = {100, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
  s.no_arcade = true;
  s.allow_reset = true;
  Harness h(s);
  TestClient& a = h.add_client();
  h.run(0.1);
  ASSERT_EQ(a.phase, ClientPhase::kClientInfo);
  EXPECT_EQ(a.slot, 0u);
  // A repeated contact of the same client gets the same welcome.
  const uint32_t key = a.key;
  h.inject(bytes_of(ContactPacket{0, 0, kClientProtocol, a.client_id, 0}), h.addresses[0]);
  EXPECT_EQ(server_client_count(), 1);
  EXPECT_EQ(server_client(0).key, key);
  h.run(3);
  ASSERT_EQ(a.phase, ClientPhase::kRacing);
  EXPECT_EQ(a.race_id, server_race_id());
  EXPECT_EQ(a.track_name, "testtrack");
  EXPECT_EQ(a.track.duration, 3u * 60 * 128);
  EXPECT_EQ(a.track.laps, 2u);
  EXPECT_EQ(a.track.start_tic, uint32_t(server_gate_drop_tic()));
  EXPECT_EQ(a.track.hash, ripemd160(std::string("testtrack")));
  EXPECT_EQ(a.own_gate, 0u);
  EXPECT_TRUE(a.bike_slots.empty());
  // The race's commands, once the client's race is reset.
  const std::string id = std::to_string(server_race_id());
  EXPECT_TRUE(a.delivered_text(kInnerCommand, "erode " + id + " 10240"));
  EXPECT_TRUE(a.delivered_text(kInnerCommand,
                               "knockout 100 200 200 200 200 200 200 200 200 200 200 200 200 200 200 200"));
  EXPECT_TRUE(a.delivered_text(kInnerCommand, "no_arcade"));
  EXPECT_TRUE(a.delivered_text(kInnerCommand, "allow_reset"));
  EXPECT_TRUE(a.delivered_text(kInnerCommand, "off_course_bias 10"));
  EXPECT_TRUE(a.delivered_text(kInnerCommand, "off_course_scale 1.5"));
  // The clock runs at 128 tics a second and reaches the client.
  const int tic = server_tic();
  h.run(1);
  EXPECT_NEAR(server_tic() - tic, 128, 1);
  EXPECT_GE(a.latest_server_tic, uint32_t(server_tic() - 4));
}

TEST(Server, PlayersJoiningInTheWarmupStartTogether) {
  Harness h(plain());
  TestClient& a = h.add_client();
  h.run(3);
  ASSERT_EQ(a.phase, ClientPhase::kRacing);
  const uint32_t first = server_race_id();
  TestClient& b = h.add_client();
  h.run(5);
  // The race started again with both at the gate; each was told of the other.
  EXPECT_EQ(server_race_id(), first + 1);
  ASSERT_TRUE(all_racing(h));
  EXPECT_EQ(a.race_id, server_race_id());
  EXPECT_EQ(b.race_id, server_race_id());
  EXPECT_EQ(a.restarts, 1u);
  EXPECT_EQ(a.own_gate, a.slot);
  EXPECT_EQ(b.own_gate, b.slot);
  EXPECT_EQ(a.bike_slots, std::vector<uint32_t>{b.slot});
  EXPECT_EQ(b.bike_slots, std::vector<uint32_t>{a.slot});
  EXPECT_EQ(server_lineup_count(), 2);
}

TEST(Server, StatesAreRelayedByteForByteToTheOthers) {
  ServerSettings s = plain();
  s.max_clients = 30;
  Harness h(s);
  for (int i = 0; i < 25; ++i) h.add_client();
  h.run(6);
  ASSERT_TRUE(all_racing(h));
  for (auto& c : h.clients) c->states.clear();
  h.run(2);
  for (const auto& c : h.clients) {
    // 24 other riders come in datagrams of at most 21 entries.
    EXPECT_LE(c->largest_datagram, 17u + 21 * 47);
    std::set<uint32_t> slots;
    for (const StateEntry& e : c->states) {
      ASSERT_NE(e.slot, c->slot);
      slots.insert(e.slot);
      EXPECT_EQ(e.state, TestClient::state_for(e.slot, e.tic)) << "slot " << e.slot << " tic " << e.tic;
    }
    EXPECT_EQ(slots.size(), 24u);
  }
  // Each state reaches each client once.
  const TestClient& c = *h.clients[3];
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (const StateEntry& e : c.states) EXPECT_TRUE(seen.insert({e.slot, e.tic}).second);
}

TEST(Server, WatcherAfterTheDropGetsTheStreamAndAPlaceNextRace) {
  Harness h(plain());
  TestClient& a = h.add_client();
  h.run(3);
  h.run(server_gate_drop_tic() / 128.0);
  ASSERT_EQ(server_phase(), RacePhase::kRacing);
  ride_to(h, a, 1);
  TestClient& w = h.add_client();
  h.run(4);
  ASSERT_EQ(w.phase, ClientPhase::kRacing);
  EXPECT_EQ(w.own_gate, kWireNoSlot);
  // It learns the crossings made before it came.
  EXPECT_EQ(crossings_heard(w, a.slot), 2);
  EXPECT_EQ(w.bike_slots, std::vector<uint32_t>{a.slot});
  EXPECT_FALSE(server_client(int(w.slot)).racing);
  ASSERT_FALSE(w.states.empty());
  EXPECT_EQ(w.states.back().slot, a.slot);
  // A watcher sends no states; the rider who leaves lets the watcher race.
  a.phase = ClientPhase::kDisconnecting;
  h.run(3);
  EXPECT_EQ(a.disconnected, 1);
  EXPECT_EQ(server_client_count(), 1);
  EXPECT_EQ(w.own_gate, w.slot);
  EXPECT_TRUE(server_client(int(w.slot)).racing);
}

TEST(Server, AnswersOnlyTheClientWhoseSlotKeyAndAddressMatch) {
  Harness h(plain());
  TestClient& a = h.add_client();
  h.run(3);
  ASSERT_EQ(a.phase, ClientPhase::kRacing);
  const SocketAddress other_port = make_address(address_ipv4(h.addresses[0]), 9999);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    SocketAddress from;
  } cases[] = {
      {"wrong key", bytes_of(DisconnectPacket{{a.slot, a.key + 1}}), h.addresses[0]},
      {"wrong port", bytes_of(DisconnectPacket{{a.slot, a.key}}), other_port},
      {"slot out of range", bytes_of(DisconnectPacket{{200, a.key}}), h.addresses[0]},
      {"a free slot", bytes_of(TrackAckPacket{{5, 0}, a.race_id}), h.addresses[0]},
      {"short", {kPacketReady, 0, 0}, h.addresses[0]},
      {"unknown type", {200, 0, 0, 0, 0, 0, 0, 0, 0, 0}, h.addresses[0]},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answers_to(h, c.bytes, c.from), 0u) << c.what;
    EXPECT_EQ(server_client_count(), 1) << c.what;
  }
  // Its own disconnect is answered, and answered again if the answer was lost.
  EXPECT_EQ(answers_to(h, bytes_of(DisconnectPacket{{a.slot, a.key}}), h.addresses[0]), 1u);
  EXPECT_EQ(server_client_count(), 0);
  EXPECT_EQ(answers_to(h, bytes_of(DisconnectPacket{{a.slot, a.key}}), h.addresses[0]), 1u);
  EXPECT_EQ(answers_to(h, bytes_of(DisconnectPacket{{a.slot, a.key}}), other_port), 0u);
}

TEST(Server, SilentClientsAreDroppedAfterTenSeconds) {
  Harness h(plain());
  TestClient& a = h.add_client();
  h.add_client();
  h.run(4);
  ASSERT_TRUE(all_racing(h));
  a.phase = ClientPhase::kOffline;  // stops sending and listening
  h.run(9.5);
  EXPECT_EQ(server_client_count(), 2);
  h.run(1);
  EXPECT_EQ(server_client_count(), 1);
  EXPECT_FALSE(server_client(int(a.slot)).in_use);
}

TEST(Server, ContactFloodsAreLimitedPerAddress) {
  Harness h(plain());
  uint64_t answered = 0;
  for (int i = 0; i < 100; ++i)
    answered += answers_to(h, bytes_of(ContactPacket{0, 0, kClientProtocol, uint32_t(i), 0}),
                           make_address(0x0b000001, 30000 + i));
  EXPECT_LE(answered, 6u);
  EXPECT_GE(answered, 5u);
  // Another address is not held up, and the first one is heard again later.
  EXPECT_EQ(answers_to(h, bytes_of(ContactPacket{0, 0, kClientProtocol, 7, 0}), make_address(0x0b000002, 1)),
            1u);
  h.run(1);
  EXPECT_EQ(
      answers_to(h, bytes_of(ContactPacket{0, 0, kClientProtocol, 500, 0}), make_address(0x0b000001, 1)), 1u);
  // A contact of another protocol gets an error, not a slot.
  h.inject(bytes_of(ContactPacket{0, 0, 39, 8, 0}), make_address(0x0b000003, 1));
  ASSERT_FALSE(h.stray.empty());
  EXPECT_EQ(h.stray.back().second[0], kPacketError);
}

TEST(Server, FullServerAndPasswords) {
  ServerSettings s = plain();
  s.max_clients = 2;
  s.password = "secret";
  Harness h(s);
  struct Case {
    const char* password;
    const char* error;  // null: admitted
  } cases[] = {{"", "This server needs a password"}, {"wrong", "Wrong password"}, {"secret", nullptr}};
  for (const Case& c : cases) {
    TestClient& t = h.add_client();
    t.password = c.password;
    h.run(3);
    if (c.error) {
      ASSERT_EQ(t.errors.size(), 1u) << c.password;
      EXPECT_EQ(t.errors[0], c.error);
      // Its disconnect is awaited and answered.
      h.run(2);
      EXPECT_EQ(t.disconnected, 1) << c.password;
    } else {
      EXPECT_EQ(t.phase, ClientPhase::kRacing);
    }
  }
  TestClient& b = h.add_client();
  b.password = "secret";
  TestClient& c = h.add_client();
  c.password = "secret";
  h.run(2);
  EXPECT_EQ(b.server_full, 0);
  EXPECT_EQ(b.phase, ClientPhase::kRacing);
  EXPECT_GT(c.server_full, 0);
  EXPECT_EQ(c.phase, ClientPhase::kContact);
}

TEST(Server, ChatCrossingsResultsAndTheNextRace) {
  Harness h(plain(1));
  TestClient& a = h.add_client();
  TestClient& b = h.add_client();
  b.info_text = "kx125|||||\n12\nSecond";
  h.run(5);
  ASSERT_TRUE(all_racing(h));
  a.queue_text(kInnerChat, "hello");
  h.run(0.5);
  EXPECT_TRUE(a.delivered_text(kInnerChat, "Tester: hello"));
  EXPECT_TRUE(b.delivered_text(kInnerChat, "Tester: hello"));
  // Both ride one lap: the finish is lap position 3 (three checkpoints after
  // the start's).
  h.run(server_gate_drop_tic() / 128.0);
  const int finish = int(finish_line(h.gates, 1));
  for (int p = 0; p <= finish; ++p) {
    for (TestClient* c : {&a, &b}) {
      uint8_t payload[12];
      const int tic = server_tic();
      encode_crossing_report({c->race_id, uint32_t(p), c == &a ? tic : tic + 3}, payload);
      c->queue(kInnerCrossing, payload);
    }
    h.run(1);
  }
  // Each heard of the other's crossings.
  EXPECT_EQ(crossings_heard(b, a.slot), finish + 1);
  EXPECT_EQ(crossings_heard(a, b.slot), finish + 1);
  h.run(1.5);
  ASSERT_EQ(server_phase(), RacePhase::kFinished);
  const std::string results = TempDir::read(h.home.file("results.txt"));
  const size_t first = results.find("   7 | yz250f(2017)");
  const size_t second = results.find("  12 |        kx125");
  ASSERT_NE(first, std::string::npos) << results;
  ASSERT_NE(second, std::string::npos) << results;
  EXPECT_LT(first, second);
  // Ten seconds of results, then the next race with the same riders.
  const uint32_t race = server_race_id();
  h.run(12);
  EXPECT_EQ(server_race_id(), race + 1);
  EXPECT_TRUE(all_racing(h));
  EXPECT_EQ(a.race_id, race + 1);
}

TEST(Server, ConnectedRidersHoldTheResultsOpenUntilTheyLeaveOrStall) {
  Harness h(plain(1));
  TestClient& a = h.add_client();
  TestClient& b = h.add_client();
  h.add_client();
  h.run(5);
  ASSERT_TRUE(all_racing(h));
  // a wins; b and c stay at the gate, connected.
  h.run(server_gate_drop_tic() / 128.0);
  ride_to(h, a, int(finish_line(h.gates, 1)));
  h.run(30);
  EXPECT_EQ(server_phase(), RacePhase::kRacing);
  // b leaves: c still holds the results open, until it has gone a minute
  // since the drop without passing a lap position.
  b.phase = ClientPhase::kDisconnecting;
  h.run(15);
  EXPECT_EQ(server_client_count(), 2);
  EXPECT_EQ(server_phase(), RacePhase::kRacing);
  h.run(15);
  ASSERT_EQ(server_phase(), RacePhase::kFinished);
  const std::string results = TempDir::read(h.home.file("results.txt"));
  EXPECT_NE(results.find("   7 | yz250f(2017) |    1 |"), std::string::npos) << results;
}

TEST(Server, RestartWhenARiderAsks) {
  Harness h(plain());
  TestClient& a = h.add_client();
  TestClient& b = h.add_client();
  h.run(10);
  ASSERT_TRUE(all_racing(h));
  const uint32_t race = server_race_id();
  h.inject(bytes_of(RestartRequestPacket{{a.slot, a.key}, 1}), h.addresses[0]);
  EXPECT_EQ(server_race_id(), race + 1);
  // Too soon after the last start: ignored.
  h.inject(bytes_of(RestartRequestPacket{{a.slot, a.key}, 1}), h.addresses[0]);
  EXPECT_EQ(server_race_id(), race + 1);
  h.run(3);
  EXPECT_TRUE(all_racing(h));
  EXPECT_EQ(b.race_id, race + 1);
  EXPECT_EQ(server_tic() < server_gate_drop_tic(), true);
}

TEST(Server, ErosionGoesToEveryRacerWhenItDecodes) {
  Harness h(plain());
  TestClient& a = h.add_client();
  TestClient& b = h.add_client();
  h.run(5);
  ASSERT_TRUE(all_racing(h));
  const ErosionPoint pt{512, 512, 0.5f, -0.5f, 3};
  uint8_t packet[kErosionPacketMaxBytes];
  const int len = encode_erosion_packet(&pt, 1, 1024, packet);
  uint8_t payload[300];
  a.queue(kInnerErosion, {payload, encode_erosion_message(a.race_id, {packet, size_t(len)}, payload)});
  a.queue(kInnerErosion, {payload, encode_erosion_message(a.race_id, {packet, size_t(len) - 1}, payload)});
  a.queue(kInnerErosion, {payload, encode_erosion_message(a.race_id - 1, {packet, size_t(len)}, payload)});
  h.run(1);
  for (TestClient* c : {&a, &b}) {
    int n = 0;
    for (const Delivered& d : c->delivered) {
      if (d.inner != kInnerErosion) continue;
      ++n;
      uint32_t race = 0;
      std::span<const uint8_t> got;
      ASSERT_TRUE(decode_erosion_message(d.payload, &race, &got));
      EXPECT_EQ(race, server_race_id());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), packet, packet + len));
    }
    EXPECT_EQ(n, 1);
  }
}

TEST(Server, ClientTooFarBehindIsDropped) {
  Harness h(plain());
  TestClient& a = h.add_client();
  h.add_client();
  h.run(5);
  ASSERT_TRUE(all_racing(h));
  h.deaf[1] = true;  // hears nothing, acknowledges nothing, still sends states
  const ErosionPoint pt{512, 512, 0.5f, -0.5f, 3};
  uint8_t packet[kErosionPacketMaxBytes];
  const int len = encode_erosion_packet(&pt, 1, 1024, packet);
  uint8_t payload[300];
  const size_t n = encode_erosion_message(a.race_id, {packet, size_t(len)}, payload);
  for (size_t i = 0; i < kServerReliableQueueMax + 8 && server_client(1).in_use; ++i) {
    a.queue(kInnerErosion, {payload, n});
    h.step();
  }
  EXPECT_FALSE(server_client(1).in_use);
  EXPECT_TRUE(server_client(0).in_use);
}

TEST(Server, UploadsKeepCleanNamesUnderTheCap) {
  TempDir dir;
  ServerSettings with = plain();
  with.upload_folder = dir.file("up");
  with.upload_cap = 300;
  Harness u(with);
  TestClient& a = u.add_client();
  u.run(3);
  ASSERT_EQ(a.phase, ClientPhase::kRacing);
  auto send_file = [&](const std::string& name, size_t size) {
    a.queue_text(kInnerCommand, "sendfile");
    for (size_t done = 0; done < size; done += 256)
      a.queue_text(kInnerCommand, "sendpart -" + std::string(std::min<size_t>(256, size - done), 'z'));
    a.queue_text(kInnerCommand, "namefile " + name);
    u.run(2);
  };
  send_file("../../etc/pa..sswd", 257);
  EXPECT_TRUE(a.delivered_text(kInnerCommand, "sendready"));
  EXPECT_EQ(TempDir::read(dir.file("up/etcpa.sswd")), std::string(257, 'z'));
  send_file("big.bin", 301);
  EXPECT_TRUE(a.delivered_text(kInnerCommand, "senddenied"));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("up")))
    left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"etcpa.sswd"});
}

TEST(Server, UploadNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"track.zip", "track.zip"},
      {"../x", "x"},
      {"...", ""},
      {".hidden", "hidden"},
      {"a b/c\\d", "abcd"},
      {"a..b", "a.b"},
      {"Ünï_cödé1", "n_cd1"},
      {"", ""},
  };
  for (const auto& [asked, kept] : cases) EXPECT_EQ(upload_name(asked), kept) << asked;
}

TEST(Server, StopTellsEveryClient) {
  Harness h(plain());
  TestClient& a = h.add_client();
  TestClient& b = h.add_client();
  h.run(4);
  server_stop();
  // The harness queues what the server sent; hand it over.
  h.step();
  EXPECT_EQ(a.disconnected, 1);
  EXPECT_EQ(b.disconnected, 1);
}

}  // namespace
}  // namespace rv::test
