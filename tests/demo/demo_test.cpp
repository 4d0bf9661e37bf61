// Recording and playing demos on the generated Rabbit Hill: the backups, the
// demo's name, where playback puts the clock, seeking back and forward, what
// is replayed once, old versions' frames, and what is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/support/demo_fixture.h"
#include "files/settings.h"
#include "net/client.h"
#include "net/history.h"
#include "net/protocol.h"
#include "sys/messages.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/track.h"

namespace rv {
namespace {

using test::DemoBytes;
using test::DemoTest;
using test::state_entry;

std::string last_message() {
  const char* m = message_line(0);
  return m ? m : "";
}

// Records every 16 tics from first to last, each with the states of the four
// tics up to it.
void add_states(DemoBytes& d, const PackedState& st, uint32_t first, uint32_t last) {
  for (uint32_t t = first; t <= last; t += 16) {
    std::string payload;
    for (uint32_t k = t - 12; k <= t; k += 4) payload += state_entry(0, k, st);
    d.record(kDemoRiderStates, t, payload);
  }
}
DemoBytes states_demo(const PackedState& st, uint32_t first, uint32_t last) {
  DemoBytes d(test::one_rider_header());
  add_states(d, st, first, last);
  return d;
}

TEST_F(DemoTest, BackupsMoveUpBeforeARecordingReplacesTheDefaultDemo) {
  struct Case {
    int backups;
    std::vector<std::string> before;  // default, default00, default01 ... ("" for none)
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {3, {"A", "B", "C"}, {"", "A", "B", "C"}},
      {0, {"A", "B", ""}, {"", "B", "", ""}},
      {1, {"A", "B", "C"}, {"", "A", "C", ""}},
  };
  const char* names[] = {"demos/default.rvdemo", "demos/default00.rvdemo", "demos/default01.rvdemo",
                         "demos/default02.rvdemo"};
  for (const Case& c : cases) {
    for (const char* n : names) std::remove(home.file(n).c_str());
    for (size_t i = 0; i < c.before.size(); ++i)
      if (!c.before[i].empty()) home.write(names[i], c.before[i]);
    settings().demo_backups = c.backups;
    demo_record_start();
    ASSERT_TRUE(demo_recording());
    demo_record_stop();
    for (size_t i = 1; i < c.after.size(); ++i)
      EXPECT_EQ(test::TempDir::read(home.file(names[i])), c.after[i])
          << c.backups << " backups, " << names[i];
    // The new recording.
    EXPECT_EQ(test::TempDir::read(home.file(names[0])).rfind("RV06 1 ", 0), 0u) << c.backups << " backups";
  }
  settings().demo_backups = 0;
}

TEST_F(DemoTest, NamedemoNamesTheDemoWhenItsRecordingEnds) {
  EXPECT_FALSE(demo_set_name("early"));
  EXPECT_EQ(last_message(), "Not currently recording a demo");
  struct Case {
    const char* text;
    bool taken;
    const char* file;  // the name the demo ends up with
  };
  const Case cases[] = {
      {"  my run", true, "my.rvdemo"},  // the name ends at the first white space
      {"lap.rvdemo", true, "lap.rvdemo"},
      {"../escape", false, nullptr},
      {"a/b", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    demo_record_start();
    ASSERT_TRUE(demo_recording());
    EXPECT_EQ(demo_set_name(c.text), c.taken) << c.text;
    demo_record_stop();
    if (c.file) {
      EXPECT_EQ(test::TempDir::read(home.file(std::string("demos/") + c.file)).rfind("RV06", 0), 0u)
          << c.text;
      EXPECT_TRUE(test::TempDir::read(home.file("demos/default.rvdemo")).empty()) << c.text;
    }
  }
  EXPECT_FALSE(demo_set_name(std::string(1100, 'x').c_str()));
  // A name the file cannot take is said, not swallowed.
  home.write("demos/taken.rvdemo/inside", "x");
  demo_record_start();
  EXPECT_TRUE(demo_set_name("taken"));
  demo_record_stop();
  EXPECT_EQ(last_message().rfind("Can't name the demo \"taken.rvdemo\"", 0), 0u) << last_message();
}

TEST_F(DemoTest, TheClockFollowsTheDemoAndSeeksBackAndForward) {
  DemoBytes d = states_demo(gate_state, 900, 928);
  d.record(kDemoChat, 940, "hello from the server");
  ErosionPoint point{400, 400, 0.5f, 0, 3};
  uint8_t packet[kErosionPacketMaxBytes];
  const int n = encode_erosion_packet(&point, 1, terrain().world_size, packet);
  d.record(kDemoErosion, 950, std::string(reinterpret_cast<const char*>(packet), size_t(n)));
  // Entries nobody can take: a record whose length is not whole entries, a
  // state of an ordinal the header does not hold, an unknown type.
  d.record(kDemoRiderStates, 955, state_entry(0, 955, gate_state) + "x");
  d.record(kDemoRiderStates, 956, state_entry(1, 956, gate_state));
  d.record(99, 957, "later");
  add_states(d, gate_state, 960, 2900);
  ASSERT_TRUE(play(d.bytes));
  // The first states' record puts the clock at its tic.
  EXPECT_EQ(race_clock().tic, 900);
  ASSERT_EQ(demo_slot_of(0), 0);
  EXPECT_EQ(slot_kind(0), kSlotOutside);

  const float ground = terrain_height_at(terrain(), 400, 400);
  while (race_clock().tic < 1000) race_tic();
  EXPECT_EQ(history_state_at(0, 955), nullptr);
  EXPECT_EQ(history_state_at(1, 956), nullptr);
  // The race tic works the recorded erosion off the queue: the ground is dug.
  EXPECT_EQ(erosion_queue_count(), 0);
  const float dug = terrain_height_at(terrain(), 400, 400);
  EXPECT_LT(dug, ground);
  int chats = 0;
  for (int i = 0; i < 40 && message_line(i); ++i)
    chats += std::string(message_line(i)) == "hello from the server";
  EXPECT_EQ(chats, 1);

  // Back one second, past the first record: the clock at 871, then one tic.
  demo_seek(-1);
  EXPECT_EQ(race_clock().tic, 872);
  EXPECT_EQ(history_oldest_tic(0), 888);
  while (race_clock().tic < 1000) race_tic();
  // Passed again: neither shown nor dug twice.
  EXPECT_EQ(erosion_queue_count(), 0);
  EXPECT_EQ(terrain_height_at(terrain(), 400, 400), dug);
  chats = 0;
  for (int i = 0; i < 40 && message_line(i); ++i)
    chats += std::string(message_line(i)) == "hello from the server";
  EXPECT_EQ(chats, 1);

  // Forward one second: 128 tics run, with no roost meanwhile.
  race_set_roost_frequency(700);
  demo_seek(1);
  EXPECT_EQ(race_clock().tic, 1128);
  EXPECT_EQ(race_roost_frequency(), 700);
}

TEST_F(DemoTest, RewindsWalkBackOverTheRecordsUntilTheChainBreaks) {
  const DemoBytes d = states_demo(gate_state, 16, 2000);
  ASSERT_TRUE(play(d.bytes));
  while (race_clock().tic < 1000) race_tic();
  // To the last record at or before tic 807, the clock at 871, then one tic.
  demo_seek(-1);
  EXPECT_EQ(race_clock().tic, 872);
  EXPECT_EQ(history_oldest_tic(0), 788);  // the record of tic 800 holds 788 to 800
  while (race_clock().tic < 1700) race_tic();
  // The file changes under the player: the key of the record of tic 1648
  // no longer leads back to the one before it.
  const size_t header = format_demo_header(test::one_rider_header()).size();
  const size_t record = kDemoRecordHeadSize + 4 * kDemoStateEntrySize;
  const size_t at = header + size_t((1648 - 16) / 16) * record;
  std::string changed = d.bytes;
  changed[at + 3] = char(0x7f);
  {
    FILE* f = std::fopen(home.file("demos/test.rvdemo").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(at), SEEK_SET);
    std::fwrite(&changed[at], 1, 4, f);
    std::fclose(f);
  }
  demo_seek(-1);
  // Stopped at the record of 1664, the last one the chain reached.
  EXPECT_EQ(race_clock().tic, 1572);
  EXPECT_EQ(history_oldest_tic(0), 1652);
}

// A one-rider demo of version 4 or 5: 2000 frames of the same state.
std::string frames_demo(int version, const PackedState& st) {
  std::string bytes = "RV0" + std::to_string(version) + " 1 0 3 1800\nrabbithill\ncr125\n7\n";
  for (int t = 0; t < 2000; ++t)
    bytes.append(reinterpret_cast<const char*>(st.data()), size_t(demo_frame_state_size(version)));
  return bytes;
}

TEST_F(DemoTest, OldVersionsPlayFrameByFrame) {
  for (int version : {4, 5}) {
    ASSERT_TRUE(play(frames_demo(version, gate_state))) << version;
    EXPECT_EQ(history_version(), version);
    while (race_clock().tic < 500) race_tic();
    EXPECT_EQ(history_newest_tic(0), 508) << version;  // eight frames ahead
    // Forward: straight to frame tic + 127, then one tic.
    demo_seek(1);
    EXPECT_EQ(race_clock().tic, 628) << version;
    EXPECT_EQ(history_oldest_tic(0), 627) << version;
    // Back.
    demo_seek(-1);
    EXPECT_EQ(race_clock().tic, 500) << version;
    EXPECT_FALSE(demo_slot_ended(0));
    while (race_clock().tic < 2010) race_tic();
    EXPECT_TRUE(demo_slot_ended(0)) << version;  // its engine falls silent
  }
  // --accurate-skip runs the second.
  demo_set_accurate_skip(true);
  ASSERT_TRUE(play(frames_demo(5, gate_state)));
  while (race_clock().tic < 500) race_tic();
  demo_seek(1);
  EXPECT_EQ(race_clock().tic, 628);
  EXPECT_EQ(history_oldest_tic(0), 636 - 127);
  demo_close_playback();
  EXPECT_EQ(history_version(), 5);
}

TEST_F(DemoTest, RefusedDemosAndSeeksThatDoNothing) {
  DemoHeader h = test::one_rider_header();
  h.track = "nowhere";
  EXPECT_FALSE(play(DemoBytes(h).bytes));
  EXPECT_NE(last_message().find("no track \"nowhere\""), std::string::npos) << last_message();
  EXPECT_FALSE(demo_playing());

  const DemoBytes d = states_demo(gate_state, 16, 2000);
  // Racing against the demo: the player's bike is no replay.
  std::vector<int> codes(kSlotCount, kCodeDemoRider);
  codes[0] = kCodePlayer;
  ASSERT_TRUE(play(d.bytes, codes));
  EXPECT_EQ(slot_kind(0), kSlotLocal);
  EXPECT_EQ(demo_slot_of(0), 1);
  while (race_clock().tic < 300) race_tic();
  demo_seek(1);
  demo_seek(-1);
  EXPECT_EQ(race_clock().tic, 300);
  // Nor while recording.
  ASSERT_TRUE(play(d.bytes, {}, true, "other.rvdemo"));
  ASSERT_TRUE(demo_recording());
  while (race_clock().tic < 300) race_tic();
  demo_seek(-1);
  EXPECT_EQ(race_clock().tic, 300);
}

// An online race recorded: the server's chat, its erosion level and the ruts
// it relays come back in the replay, the ruts dug once into a ground that
// starts afresh.
TEST_F(DemoTest, AnOnlineRecordingReplaysTheServersChatLevelAndRuts) {
  settings().record.selected = 1;
  net_module_reset();
  NetHooks hooks;
  hooks.send = [](std::span<const uint8_t>) {};
  hooks.demo_record = demo_write_record;
  net_set_hooks(hooks);
  const Ripemd160Digest hash = track_hash();
  const float ground = terrain_height_at(terrain(), 400, 400);
  net_connect_to("127.0.0.1:19800");
  net_poll();
  ASSERT_TRUE(net_connected());
  auto from_server = [](const auto& p) {
    uint8_t buf[1024];
    const size_t n = encode_packet(p, buf);
    net_handle_datagram(std::span<const uint8_t>(buf, n), net_server_address());
  };
  uint32_t seq = 0;
  auto reliable = [&](uint8_t inner, std::span<const uint8_t> payload) {
    from_server(ServerReliablePacket{seq++, inner, payload});
  };
  auto text = [](const char* t) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t), std::strlen(t));
  };
  from_server(WelcomePacket{1, 0xabcd, kServerProtocol});
  from_server(TrackPacket{7, 0, 2, 640, hash, "rabbithill"});
  from_server(BikeInfoPacket{7, 3, "yz250f(2017)|||||\n33\nOther"});
  from_server(RaceStartPacket{7, 0, "yz250f(2017)|||||\n7\nMe"});
  from_server(TimePacket{7, 100, 0});
  ASSERT_TRUE(race_online());
  ASSERT_TRUE(demo_recording());
  reliable(kInnerChat, text("welcome to the moto"));
  reliable(kInnerCommand, text("erode 7 300"));
  const ErosionPoint point{400, 400, 0.5f, 0, 3};
  uint8_t packet[kErosionPacketMaxBytes];
  const int n = encode_erosion_packet(&point, 1, terrain().world_size, packet);
  uint8_t payload[kErosionPacketMaxBytes + 16];
  const size_t m = encode_erosion_message(7, std::span<const uint8_t>(packet, size_t(n)), payload);
  reliable(kInnerErosion, std::span<const uint8_t>(payload, m));
  while (race_clock().tic < 200) race_tic();
  const float dug = terrain_height_at(terrain(), 400, 400);
  ASSERT_LT(dug, ground);
  net_leave();
  net_module_reset();
  demo_record_stop();
  settings().record.selected = 0;

  messages_reset();
  ASSERT_TRUE(play(test::TempDir::read(home.file("demos/default.rvdemo"))));
  EXPECT_FALSE(race_online());
  EXPECT_EQ(terrain_height_at(terrain(), 400, 400), ground);  // the track loaded afresh
  while (race_clock().tic < 200) race_tic();
  EXPECT_EQ(erosion_strength(), 300);
  EXPECT_EQ(terrain_height_at(terrain(), 400, 400), dug);
  int chats = 0;
  for (int i = 0; i < 40 && message_line(i); ++i)
    chats += std::string(message_line(i)) == "welcome to the moto";
  EXPECT_EQ(chats, 1);
}

}  // namespace
}  // namespace rv
