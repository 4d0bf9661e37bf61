// The wire codec: every datagram both ways against its byte layout, written
// out here by hand from the layouts, then decoded back; refusal of short and
// mistyped datagrams; state entries, crossings, rider-info texts and the
// password word.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace rv {
namespace {

using Bytes = std::vector<uint8_t>;

// "00 01020304 'abc'": hex bytes, spaces ignored, quoted text as its characters.
Bytes hex(const std::string& s) {
  Bytes out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') continue;
    if (s[i] == '\'') {
      const size_t end = s.find('\'', i + 1);
      out.insert(out.end(), s.begin() + long(i) + 1, s.begin() + long(end));
      i = end;
      continue;
    }
    unsigned v = 0;
    std::sscanf(s.c_str() + i, "%2x", &v);
    out.push_back(uint8_t(v));
    ++i;
  }
  return out;
}

template <class P>
Bytes encoded(const P& p) {
  Bytes out(1024);
  out.resize(encode_packet(p, out));
  return out;
}

struct Layout {
  std::string name;
  Bytes want;
  size_t fixed;  // the length below which decoding must refuse
  std::function<Bytes()> encode;
  std::function<bool(const Bytes&, Bytes*)> decode_and_encode;
};

template <class P>
Layout layout(const char* name, const P& p, const std::string& want, size_t fixed) {
  return {name, hex(want), fixed, [p] { return encoded(p); },
          [](const Bytes& in, Bytes* again) {
            P q;
            if (!decode_packet(in, &q)) return false;
            *again = encoded(q);
            return true;
          }};
}

TEST(Protocol, EveryDatagramMatchesItsLayoutBothWays) {
  const ClientHeader from{7, 0xa1b2c3d4};
  const std::string hdr = "07000000 d4c3b2a1";
  ClientInfoPacket info{from, 0x11223344, 5, 0x0a0b0c0d, {}, "yz250f|a|b|c|d\n7\nAnn"};
  info.opaque[0] = 0xee;
  info.opaque[19] = 0xff;
  RiderStatePacket state{from, 3, 1000, 996, {}};
  for (size_t i = 0; i < state.state.size(); ++i) state.state[i] = uint8_t(i);
  std::string state_hex;
  for (int i = 0; i < 39; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", i);
    state_hex += b;
  }
  const uint8_t payload[3] = {'h', 'i', '!'};
  TrackPacket track{9, 7680, 2, 1700, {}, "tracks/rabbithill"};
  for (int i = 0; i < 20; ++i) track.hash[size_t(i)] = uint8_t(0xa0 + i);

  const Layout cases[] = {
      // Sent by the client.
      layout("contact", ContactPacket{1, 0x01020304, kClientProtocol, 0x5f5e1000, 0x0badf00d},
             "00 01000000 04030201 28000000 00105e5f 0df0ad0b", 21),
      layout("client info", info,
             "03 " + hdr + " 44332211 05000000 0d0c0b0a ee" + std::string(36, '0') +
                 "ff 'yz250f|a|b|c|d' 0a '7' 0a 'Ann'",
             41),
      layout("track ack", TrackAckPacket{from, 9}, "05 " + hdr + " 09000000", 13),
      layout("bike ack", BikeAckPacket{from, 9, 160}, "07 " + hdr + " 09000000 a0000000", 17),
      layout("ready", ReadyPacket{from, 9}, "09 " + hdr + " 09000000", 13),
      layout("rider state", state, "0b " + hdr + " 03000000 e8030000 e4030000 " + state_hex, 60),
      layout("restart request", RestartRequestPacket{from, 1}, "0d " + hdr + " 01000000", 13),
      layout("restart ack", RestartAckPacket{from, 10}, "0e " + hdr + " 0a000000", 13),
      layout("disconnect", DisconnectPacket{from}, "0f " + hdr, 9),
      layout("client reliable", ClientReliablePacket{from, 258, kInnerChat, payload},
             "11 " + hdr + " 02010000 13 'hi!'", 14),
      layout("client ack", ClientAckPacket{from, 4}, "12 " + hdr + " 04000000", 13),
      // Sent by the server.
      layout("server full", ServerFullPacket{}, "01", 1),
      layout("welcome", WelcomePacket{3, 0xdeadbeef, kServerProtocol}, "02 03000000 efbeadde 06000000", 13),
      layout("track", track,
             "04 09000000 001e0000 02000000 a4060000 a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3 "
             "'tracks/rabbithill'",
             37),
      layout("bike info", BikeInfoPacket{9, 12, "cr125\n12\nBo"},
             "06 09000000 0c000000 'cr125' 0a '12' 0a 'Bo'", 9),
      layout("race start", RaceStartPacket{9, 160, "kx450\n1\nMe"},
             "08 09000000 a0000000 'kx450' 0a '1' 0a 'Me'", 9),
      layout("time", TimePacket{9, 2048, 2040}, "0a 09000000 00080000 f8070000", 13),
      layout("server value", ServerValuePacket{77}, "0d 4d000000", 5),
      layout("restart", RestartPacket{10}, "0e 0a000000", 5),
      layout("disconnected", DisconnectedPacket{}, "0f", 1),
      layout("error", ErrorPacket{"Wrong password"}, "10 'Wrong password'", 1),
      layout("server reliable", ServerReliablePacket{1, kInnerCommand, payload}, "11 01000000 18 'hi!'", 6),
      layout("server ack", ServerAckPacket{65536}, "12 00000100", 5),
      layout("redirect", RedirectPacket{0x5f5e1000, "10.0.0.2:19801"}, "19 00105e5f '10.0.0.2:19801'", 5),
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.want);
    Bytes again;
    ASSERT_TRUE(c.decode_and_encode(c.want, &again));
    EXPECT_EQ(again, c.want);
    // Every datagram shorter than the fixed part is refused, and so is one of
    // another type.
    for (size_t n = 0; n < c.fixed; ++n)
      EXPECT_FALSE(c.decode_and_encode(Bytes(c.want.begin(), c.want.begin() + long(n)), &again)) << n;
    Bytes retyped = c.want;
    retyped[0] = uint8_t(retyped[0] ^ 0x40);
    EXPECT_FALSE(c.decode_and_encode(retyped, &again));
  }
}

TEST(Protocol, TextsAndPayloadsAreCutToTheirRoom) {
  const std::string long_text(2000, 'x');
  Bytes out(1024);
  EXPECT_EQ(encode_packet(ClientInfoPacket{{}, 0, 0, 0, {}, long_text}, out), 41 + kClientInfoRoom);
  EXPECT_EQ(encode_packet(ErrorPacket{long_text}, out), kMaxDatagram);
  const Bytes big(1000, 7);
  EXPECT_EQ(encode_packet(ClientReliablePacket{{}, 0, kInnerCommand, big}, out), kReliableMaxDatagram);
  EXPECT_EQ(encode_packet(ServerReliablePacket{0, kInnerCommand, big}, out), kReliableMaxDatagram);
  RedirectPacket r;
  ASSERT_TRUE(decode_packet(hex("19 01000000 '" + std::string(200, 'a') + "'"), &r));
  EXPECT_EQ(r.address.size(), 127u);
  // A buffer too small for the fixed part writes nothing.
  Bytes small(12);
  EXPECT_EQ(encode_packet(TimePacket{}, small), 0u);
}

TEST(Protocol, StateEntriesStopAtTheDatagramsEnd) {
  std::vector<StateEntry> entries(3);
  for (int i = 0; i < 3; ++i) entries[size_t(i)] = {uint16_t(i + 4), uint16_t(10 * i), uint32_t(400 + i), {}};
  entries[1].state[38] = 0x5a;
  Bytes out(1024);
  out.resize(encode_states({9, 500, 496, 0}, entries, out));
  ASSERT_EQ(out.size(), 17u + 3 * 47);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 17), hex("0b 09000000 f4010000 f0010000 03000000"));
  EXPECT_EQ(Bytes(out.begin() + 64, out.begin() + 72), hex("0500 0a00 91010000"));
  StatesHeader h;
  ASSERT_TRUE(decode_states_header(out, &h));
  EXPECT_EQ(h.count, 3u);
  StateEntry e;
  ASSERT_TRUE(decode_state_entry(out, 1, &e));
  EXPECT_EQ(e.slot, 5);
  EXPECT_EQ(e.ping, 10);
  EXPECT_EQ(e.tic, 401u);
  EXPECT_EQ(e.state[38], 0x5a);
  // Three entries announced in 100 bytes: the first ends at byte 64 and is
  // read, the second would reach past the end.
  out.resize(100);
  ASSERT_TRUE(decode_states_header(out, &h));
  EXPECT_TRUE(decode_state_entry(out, 0, &e));
  EXPECT_FALSE(decode_state_entry(out, 1, &e));
  EXPECT_FALSE(decode_state_entry(out, 0xffffffff, &e));
  // No more than 21 entries go in one datagram, which stays within 1023 bytes.
  std::vector<StateEntry> many(30);
  Bytes full(1024);
  EXPECT_EQ(encode_states({}, many, full), 17u + 21 * 47);
  EXPECT_LE(17u + 21 * 47, kMaxDatagram);
}

TEST(Protocol, CrossingsAndErosionPayloads) {
  Bytes out(512);
  out.resize(encode_crossing_report({9, 26, -1}, out));
  EXPECT_EQ(out, hex("09000000 1a000000 ffffffff"));
  CrossingReport rep;
  ASSERT_TRUE(decode_crossing_report(out, &rep));
  EXPECT_EQ(rep.tic, -1);
  EXPECT_FALSE(decode_crossing_report(Bytes(out.begin(), out.end() - 1), &rep));

  const CrossingEntry entries[2] = {{3, 0, 1800}, {159, 27, 9000}};
  Bytes msg(512);
  msg.resize(encode_crossings(9, entries, msg));
  EXPECT_EQ(msg, hex("09000000 02000000 03000000 00000000 08070000 9f000000 1b000000 28230000"));
  CrossingEntry got[kMaxCrossingEntries];
  uint32_t race = 0;
  EXPECT_EQ(decode_crossings(msg, &race, got), 2);
  EXPECT_EQ(got[1].slot, 159u);
  EXPECT_EQ(got[1].tic, 9000);
  // A count larger than the payload holds takes only what is there.
  put_u32(&msg[4], 0xffffffff);
  EXPECT_EQ(decode_crossings(msg, &race, got), 2);
  msg.resize(8 + 12 + 11);
  EXPECT_EQ(decode_crossings(msg, &race, got), 1);
  EXPECT_EQ(decode_crossings(Bytes(7), &race, got), -1);

  const Bytes packet = hex("01 0000 0000 0000 0000 000000 000000 80 80");
  Bytes em(512);
  em.resize(encode_erosion_message(0x01020304, packet, em));
  EXPECT_EQ(Bytes(em.begin(), em.begin() + 4), hex("04030201"));
  std::span<const uint8_t> records;
  ASSERT_TRUE(decode_erosion_message(em, &race, &records));
  EXPECT_EQ(race, 0x01020304u);
  EXPECT_EQ(Bytes(records.begin(), records.end()), packet);
  EXPECT_FALSE(decode_erosion_message(Bytes(3), &race, &records));
}

TEST(Protocol, RiderInfoTextBothWays) {
  RiderInfo info;
  info.bike = "crf250(2008)";
  info.rider_texture = "rider_body-alt2.png";
  info.bike_texture = "";
  info.wheel_texture = "wheels-alt1.png";
  info.head_texture = "rider_head.png";
  info.number = "27";
  info.name = "Pat";
  const std::string full = format_rider_info(info, kClientInfoRoom);
  EXPECT_EQ(full, "crf250(2008)|rider_body-alt2.png||wheels-alt1.png|rider_head.png\n27\nPat");
  const RiderInfo back = parse_rider_info(full);
  EXPECT_EQ(back.bike, info.bike);
  EXPECT_EQ(back.bike_texture, std::optional<std::string>(""));
  EXPECT_EQ(back.head_texture, info.head_texture);
  EXPECT_EQ(back.number, "27");
  EXPECT_EQ(back.name, "Pat");
  // Seven fields and six separators must be shorter than the room, else the
  // short form goes.
  const size_t exact = full.size();
  EXPECT_EQ(format_rider_info(info, exact + 1), full);
  EXPECT_EQ(format_rider_info(info, exact), "crf250(2008)\n27\nPat");
  // Missing trailing looks stay unset; the number keeps three characters.
  const RiderInfo part = parse_rider_info("kx125|a|b\n12345\nLong Name\nextra");
  EXPECT_EQ(part.bike, "kx125");
  EXPECT_EQ(part.bike_texture, std::optional<std::string>("b"));
  EXPECT_FALSE(part.wheel_texture.has_value());
  EXPECT_EQ(part.number, "123");
  EXPECT_EQ(part.name, "Long Name");
  const RiderInfo bare = parse_rider_info("yz85");
  EXPECT_EQ(bare.bike, "yz85");
  EXPECT_FALSE(bare.rider_texture.has_value());
  EXPECT_EQ(bare.name, "");
}

TEST(Protocol, PasswordWord) {
  EXPECT_EQ(password_word("", 0x12345678), 0u);
  ClientInfoPacket p;
  p.password_word = password_word("secret", 0x12345678);
  const Bytes b = encoded(p);
  EXPECT_EQ(Bytes(b.begin() + 9, b.begin() + 13), hex("5c 87 6f dc"));
  // The key is part of what is hashed.
  EXPECT_NE(password_word("secret", 0x12345679), p.password_word);
}

}  // namespace
}  // namespace rv
