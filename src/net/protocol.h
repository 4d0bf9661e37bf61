#pragma once
// The race protocol's wire codec, shared by the game's network client and the
// race server: every datagram both ways, the payloads of reliable messages,
// the rider-info text and the password word.
//
// Byte 0 of a datagram is its type; every multi-byte integer is 32-bit
// little-endian at a fixed offset. A text that ends a datagram has no
// terminator. After the welcome every datagram a client sends carries its slot
// at 1..4 and its connection key at 5..8 (ClientHeader).
//
// Encoders write into a caller's buffer and return the datagram's length, or
// 0 when the buffer is too small for its fixed part; texts and payloads that
// would not fit are cut. Decoders take exactly the received bytes, check the
// type byte and the length before reading any field, and return false for
// anything else. Decoded texts and payloads are views into the received bytes.
// Pure: no module state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/ripemd.h"

namespace rv {

constexpr int kDefaultServerPort = 19800;
constexpr uint32_t kClientProtocol = 40;  // in the contact
constexpr uint32_t kServerProtocol = 6;   // in the welcome
// A receiver reads into 1024 bytes and takes at most 1023.
constexpr size_t kMaxDatagram = 1023;
// Reliable messages are cut to 480 bytes; a receiver keeps room for 484.
constexpr size_t kReliableMaxDatagram = 480;
constexpr size_t kReliableNodeBytes = 484;
constexpr size_t kClientReliableHeader = 14;  // 17, slot, key, sequence, inner
constexpr size_t kServerReliableHeader = 6;   // 17, sequence, inner
constexpr size_t kClientReliableMaxPayload = kReliableMaxDatagram - kClientReliableHeader;  // 466
constexpr size_t kServerReliableMaxPayload = kReliableMaxDatagram - kServerReliableHeader;  // 474
// The client-info text's room in the client info packet, and in the update
// (inner 3) with its terminator, which is not sent.
constexpr size_t kClientInfoRoom = 982;
constexpr size_t kInfoUpdateRoom = 465;
// State entries: slot, ping, tic and the 39 packed bytes; 21 keep a datagram
// within 1023 bytes.
constexpr size_t kWireStateBytes = 39;
constexpr size_t kStatesHeaderBytes = 17;
constexpr size_t kStateEntryBytes = 47;
constexpr int kMaxStateEntries = 21;
constexpr uint32_t kWireNoSlot = 160;

using WireState = std::array<uint8_t, kWireStateBytes>;

enum PacketType : uint8_t {
  kPacketContact = 0,
  kPacketServerFull = 1,
  kPacketWelcome = 2,
  kPacketClientInfo = 3,
  kPacketTrack = 4,
  kPacketTrackAck = 5,
  kPacketBikeInfo = 6,
  kPacketBikeAck = 7,
  kPacketRaceStart = 8,
  kPacketReady = 9,
  kPacketTime = 10,
  kPacketState = 11,           // client: its rider's state; server: relayed states
  kPacketRestartRequest = 13,  // client: asks for a restart; server: a value kept unused
  kPacketRestart = 14,         // client: acknowledges a restart; server: restarts
  kPacketDisconnect = 15,      // both ways
  kPacketError = 16,
  kPacketReliable = 17,
  kPacketAck = 18,
  kPacketRedirect = 25,
};

// Inner types of reliable messages.
enum InnerType : uint8_t {
  kInnerClientInfo = 3,  // client only
  kInnerChat = 19,
  kInnerCrossing = 21,
  kInnerCommand = 24,
  kInnerErosion = 27,
};

// ---- Datagrams a client sends ----------------------------------------------

struct ClientHeader {
  uint32_t slot = kWireNoSlot;
  uint32_t key = 0;
};

struct ContactPacket {         // 21 bytes
  uint32_t password_flag = 0;  // 1 when the player gave a password
  uint32_t word1 = 0;          // opaque
  uint32_t protocol = kClientProtocol;
  uint32_t client_id = 0;
  uint32_t word2 = 0;  // opaque
};
struct ClientInfoPacket {  // 41 + text
  ClientHeader from;
  uint32_t password_word = 0;
  uint32_t word3 = 0;  // opaque
  uint32_t client_id = 0;
  std::array<uint8_t, 20> opaque{};
  std::string_view text;  // the rider-info text, at most kClientInfoRoom bytes
};
struct TrackAckPacket {  // 13
  ClientHeader from;
  uint32_t race_id = 0;
};
struct BikeAckPacket {  // 17
  ClientHeader from;
  uint32_t race_id = 0;
  uint32_t last_bike_slot = kWireNoSlot;
};
struct ReadyPacket {  // 13
  ClientHeader from;
  uint32_t race_id = 0;
};
struct RiderStatePacket {  // 60
  ClientHeader from;
  uint32_t race_id = 0;
  uint32_t latest_server_tic = 0;
  uint32_t tic = 0;
  WireState state{};
};
struct RestartRequestPacket {  // 13
  ClientHeader from;
  uint32_t value = 1;
};
struct RestartAckPacket {  // 13
  ClientHeader from;
  uint32_t race_id = 0;
};
struct DisconnectPacket {  // 9
  ClientHeader from;
};
struct ClientReliablePacket {  // 14 + payload
  ClientHeader from;
  uint32_t seq = 0;
  uint8_t inner = 0;
  std::span<const uint8_t> payload;
};
struct ClientAckPacket {  // 13
  ClientHeader from;
  uint32_t seq = 0;
};

// ---- Datagrams the server sends --------------------------------------------

struct ServerFullPacket {};  // 1
struct WelcomePacket {       // 13
  uint32_t slot = 0;
  uint32_t key = 0;
  uint32_t protocol = kServerProtocol;
};
struct TrackPacket {  // 37 + name
  uint32_t race_id = 0;
  uint32_t duration = 0;  // tics, 0 = no time limit
  uint32_t laps = 0;
  uint32_t start_tic = 0;  // the gate drop
  Ripemd160Digest hash{};
  std::string_view name;  // track key
};
struct BikeInfoPacket {  // 9 + text
  uint32_t race_id = 0;
  uint32_t slot = 0;
  std::string_view text;
};
struct RaceStartPacket {  // 9 + text
  uint32_t race_id = 0;
  uint32_t own_gate = kWireNoSlot;  // kWireNoSlot: the client watches
  std::string_view text;            // the client's own rider-info text
};
struct TimePacket {  // 13
  uint32_t race_id = 0;
  uint32_t server_tic = 0;
  uint32_t echoed_tic = 0;  // the client's tic from its latest state
};
struct StateEntry {  // 47
  uint16_t slot = 0;
  uint16_t ping = 0;  // tics
  uint32_t tic = 0;
  WireState state{};
};
struct StatesHeader {  // 17, then count entries
  uint32_t race_id = 0;
  uint32_t server_tic = 0;
  uint32_t echoed_tic = 0;
  uint32_t count = 0;
};
struct ServerValuePacket {  // 5: type 13, a value clients keep but do not use
  uint32_t value = 0;
};
struct RestartPacket {  // 5
  uint32_t race_id = 0;
};
struct DisconnectedPacket {};  // 1
struct ErrorPacket {           // 1 + text
  std::string_view text;
};
struct ServerReliablePacket {  // 6 + payload
  uint32_t seq = 0;
  uint8_t inner = 0;
  std::span<const uint8_t> payload;
};
struct ServerAckPacket {  // 5
  uint32_t seq = 0;
};
struct RedirectPacket {  // 5 + address
  uint32_t client_id = 0;
  std::string_view address;  // at most 127 characters are kept
};

// ---- Encoding and decoding -------------------------------------------------

size_t encode_packet(const ContactPacket& p, std::span<uint8_t> out);
size_t encode_packet(const ClientInfoPacket& p, std::span<uint8_t> out);
size_t encode_packet(const TrackAckPacket& p, std::span<uint8_t> out);
size_t encode_packet(const BikeAckPacket& p, std::span<uint8_t> out);
size_t encode_packet(const ReadyPacket& p, std::span<uint8_t> out);
size_t encode_packet(const RiderStatePacket& p, std::span<uint8_t> out);
size_t encode_packet(const RestartRequestPacket& p, std::span<uint8_t> out);
size_t encode_packet(const RestartAckPacket& p, std::span<uint8_t> out);
size_t encode_packet(const DisconnectPacket& p, std::span<uint8_t> out);
size_t encode_packet(const ClientReliablePacket& p, std::span<uint8_t> out);  // cut to 480 bytes
size_t encode_packet(const ClientAckPacket& p, std::span<uint8_t> out);

size_t encode_packet(const ServerFullPacket& p, std::span<uint8_t> out);
size_t encode_packet(const WelcomePacket& p, std::span<uint8_t> out);
size_t encode_packet(const TrackPacket& p, std::span<uint8_t> out);
size_t encode_packet(const BikeInfoPacket& p, std::span<uint8_t> out);
size_t encode_packet(const RaceStartPacket& p, std::span<uint8_t> out);
size_t encode_packet(const TimePacket& p, std::span<uint8_t> out);
size_t encode_packet(const ServerValuePacket& p, std::span<uint8_t> out);
size_t encode_packet(const RestartPacket& p, std::span<uint8_t> out);
size_t encode_packet(const DisconnectedPacket& p, std::span<uint8_t> out);
size_t encode_packet(const ErrorPacket& p, std::span<uint8_t> out);
size_t encode_packet(const ServerReliablePacket& p, std::span<uint8_t> out);  // cut to 480 bytes
size_t encode_packet(const ServerAckPacket& p, std::span<uint8_t> out);
size_t encode_packet(const RedirectPacket& p, std::span<uint8_t> out);
// A state datagram: the header with count = entries.size() (at most
// kMaxStateEntries are written), then the entries.
size_t encode_states(const StatesHeader& h, std::span<const StateEntry> entries, std::span<uint8_t> out);

bool decode_packet(std::span<const uint8_t> in, ContactPacket* p);
bool decode_packet(std::span<const uint8_t> in, ClientInfoPacket* p);
bool decode_packet(std::span<const uint8_t> in, TrackAckPacket* p);
bool decode_packet(std::span<const uint8_t> in, BikeAckPacket* p);
bool decode_packet(std::span<const uint8_t> in, ReadyPacket* p);
bool decode_packet(std::span<const uint8_t> in, RiderStatePacket* p);
bool decode_packet(std::span<const uint8_t> in, RestartRequestPacket* p);
bool decode_packet(std::span<const uint8_t> in, RestartAckPacket* p);
bool decode_packet(std::span<const uint8_t> in, DisconnectPacket* p);
bool decode_packet(std::span<const uint8_t> in, ClientReliablePacket* p);
bool decode_packet(std::span<const uint8_t> in, ClientAckPacket* p);
// The header every client datagram after the welcome carries (any type but
// the contact); false for a datagram too short to hold it.
bool decode_client_header(std::span<const uint8_t> in, ClientHeader* h);

bool decode_packet(std::span<const uint8_t> in, ServerFullPacket* p);
bool decode_packet(std::span<const uint8_t> in, WelcomePacket* p);
bool decode_packet(std::span<const uint8_t> in, TrackPacket* p);
bool decode_packet(std::span<const uint8_t> in, BikeInfoPacket* p);
bool decode_packet(std::span<const uint8_t> in, RaceStartPacket* p);
bool decode_packet(std::span<const uint8_t> in, TimePacket* p);
bool decode_packet(std::span<const uint8_t> in, ServerValuePacket* p);
bool decode_packet(std::span<const uint8_t> in, RestartPacket* p);
bool decode_packet(std::span<const uint8_t> in, DisconnectedPacket* p);
bool decode_packet(std::span<const uint8_t> in, ErrorPacket* p);
bool decode_packet(std::span<const uint8_t> in, ServerReliablePacket* p);
bool decode_packet(std::span<const uint8_t> in, ServerAckPacket* p);
bool decode_packet(std::span<const uint8_t> in, RedirectPacket* p);
// The header of a state datagram; its count is as received, so read the
// entries with decode_state_entry, which refuses one that reaches past the end.
bool decode_states_header(std::span<const uint8_t> in, StatesHeader* h);
bool decode_state_entry(std::span<const uint8_t> in, uint32_t index, StateEntry* e);

// ---- Reliable payloads -----------------------------------------------------

// Inner 21 from a client: its own crossing of lap position index at tic (-1
// when it has none).
struct CrossingReport {  // 12
  uint32_t race_id = 0;
  uint32_t index = 0;
  int32_t tic = -1;
};
// Inner 21 from the server: crossings of other riders.
struct CrossingEntry {  // 12
  uint32_t slot = 0;
  uint32_t index = 0;
  int32_t tic = -1;
};
constexpr size_t kCrossingsHeaderBytes = 8;
constexpr size_t kCrossingEntryBytes = 12;
// The most entries a server message holds.
constexpr size_t kMaxCrossingEntries =
    (kServerReliableMaxPayload - kCrossingsHeaderBytes) / kCrossingEntryBytes;

size_t encode_crossing_report(const CrossingReport& r, std::span<uint8_t> out);
bool decode_crossing_report(std::span<const uint8_t> payload, CrossingReport* r);
// race id, count, then the entries (at most kMaxCrossingEntries are written).
size_t encode_crossings(uint32_t race_id, std::span<const CrossingEntry> entries, std::span<uint8_t> out);
// The entries a payload really holds: the count it announces bounded by its
// length and by out's size. -1 when the payload is too short for its header.
int decode_crossings(std::span<const uint8_t> payload, uint32_t* race_id, std::span<CrossingEntry> out);

// Inner 27 both ways: the race id, then one erosion packet.
size_t encode_erosion_message(uint32_t race_id, std::span<const uint8_t> packet, std::span<uint8_t> out);
bool decode_erosion_message(std::span<const uint8_t> payload, uint32_t* race_id,
                            std::span<const uint8_t>* packet);

// ---- The rider-info text ---------------------------------------------------

// "bike|rider|bike texture|wheel texture|head texture\nnumber\nname": the
// rider's appearance, from the client's configuration and back from the
// server for every rider.
struct RiderInfo {
  std::string bike;
  // Unset when the text does not carry them (the short form).
  std::optional<std::string> rider_texture, bike_texture, wheel_texture, head_texture;
  std::string number;  // at most 3 characters
  std::string name;
};
constexpr size_t kRiderNumberMax = 3;
// The full form when all seven fields and their six separators fit in less
// than room bytes, else "bike\nnumber\nname"; cut to room - 1 bytes in any case.
std::string format_rider_info(const RiderInfo& info, size_t room);
RiderInfo parse_rider_info(std::string_view text);

// ---- The password word -----------------------------------------------------

// Client info bytes 9..12: 0 without a password; otherwise the first four
// bytes of RIPEMD-160(password, key little-endian) in reverse order, so that
// the word written little-endian puts digest byte 3 at offset 9.
uint32_t password_word(std::string_view password, uint32_t key);

// Little-endian helpers for the fixed offsets.
inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t get_u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace rv
