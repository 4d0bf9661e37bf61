#include "net/protocol.h"

#include <algorithm>
#include <cstring>

namespace rv {
namespace {

// Each datagram's fields are listed once, in wire order (walk, below); the
// writer and the reader both go through that list, so encoding and decoding
// cannot disagree. A text or payload is always the last field: the writer
// cuts it to what the datagram has room for, the reader takes the rest.

class Writer {
 public:
  Writer(std::span<uint8_t> out, size_t limit) : out_(out.first(std::min(out.size(), limit))) {}
  bool begin(uint8_t type, size_t fixed) {
    if (fixed > out_.size()) return false;
    out_[0] = type;
    size_ = 1;
    return true;
  }
  void u32(const uint32_t& v) {
    put_u32(&out_[size_], v);
    size_ += 4;
  }
  void u8(const uint8_t& v) { out_[size_++] = v; }
  template <size_t N>
  void bytes(const std::array<uint8_t, N>& a) {
    std::memcpy(&out_[size_], a.data(), N);
    size_ += N;
  }
  void header(const ClientHeader& h) {
    u32(h.slot);
    u32(h.key);
  }
  void tail(const void* data, size_t n) {
    n = std::min(n, out_.size() - size_);
    if (n) std::memcpy(&out_[size_], data, n);
    size_ += n;
  }
  void text(const std::string_view& t, size_t room = kMaxDatagram) {
    tail(t.data(), std::min(t.size(), room));
  }
  void payload(const std::span<const uint8_t>& p) { tail(p.data(), p.size()); }
  size_t size() const { return size_; }

 private:
  std::span<uint8_t> out_;
  size_t size_ = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool begin(uint8_t type, size_t fixed) {
    if (in_.size() < fixed || in_[0] != type) return false;
    pos_ = 1;
    return true;
  }
  void u32(uint32_t& v) {
    v = get_u32(&in_[pos_]);
    pos_ += 4;
  }
  void u8(uint8_t& v) { v = in_[pos_++]; }
  template <size_t N>
  void bytes(std::array<uint8_t, N>& a) {
    std::memcpy(a.data(), &in_[pos_], N);
    pos_ += N;
  }
  void header(ClientHeader& h) {
    u32(h.slot);
    u32(h.key);
  }
  void text(std::string_view& t, size_t room = kMaxDatagram) {
    t = std::string_view(reinterpret_cast<const char*>(in_.data()) + pos_, in_.size() - pos_).substr(0, room);
  }
  void payload(std::span<const uint8_t>& p) { p = in_.subspan(pos_); }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

// ---- each datagram: its type, its fixed length, its fields ----

struct Layout {
  uint8_t type;
  size_t fixed;
  size_t limit = kMaxDatagram;
};

template <class V>
void walk(V& v, ContactPacket& p) {
  v.u32(p.password_flag);
  v.u32(p.word1);
  v.u32(p.protocol);
  v.u32(p.client_id);
  v.u32(p.word2);
}
template <class V>
void walk(V& v, ClientInfoPacket& p) {
  v.header(p.from);
  v.u32(p.password_word);
  v.u32(p.word3);
  v.u32(p.client_id);
  v.bytes(p.opaque);
  v.text(p.text, kClientInfoRoom);
}
template <class V>
void walk(V& v, TrackAckPacket& p) {
  v.header(p.from);
  v.u32(p.race_id);
}
template <class V>
void walk(V& v, BikeAckPacket& p) {
  v.header(p.from);
  v.u32(p.race_id);
  v.u32(p.last_bike_slot);
}
template <class V>
void walk(V& v, ReadyPacket& p) {
  v.header(p.from);
  v.u32(p.race_id);
}
template <class V>
void walk(V& v, RiderStatePacket& p) {
  v.header(p.from);
  v.u32(p.race_id);
  v.u32(p.latest_server_tic);
  v.u32(p.tic);
  v.bytes(p.state);
}
template <class V>
void walk(V& v, RestartRequestPacket& p) {
  v.header(p.from);
  v.u32(p.value);
}
template <class V>
void walk(V& v, RestartAckPacket& p) {
  v.header(p.from);
  v.u32(p.race_id);
}
template <class V>
void walk(V& v, DisconnectPacket& p) {
  v.header(p.from);
}
template <class V>
void walk(V& v, ClientReliablePacket& p) {
  v.header(p.from);
  v.u32(p.seq);
  v.u8(p.inner);
  v.payload(p.payload);
}
template <class V>
void walk(V& v, ClientAckPacket& p) {
  v.header(p.from);
  v.u32(p.seq);
}

template <class V>
void walk(V&, ServerFullPacket&) {}
template <class V>
void walk(V& v, WelcomePacket& p) {
  v.u32(p.slot);
  v.u32(p.key);
  v.u32(p.protocol);
}
template <class V>
void walk(V& v, TrackPacket& p) {
  v.u32(p.race_id);
  v.u32(p.duration);
  v.u32(p.laps);
  v.u32(p.start_tic);
  v.bytes(p.hash);
  v.text(p.name);
}
template <class V>
void walk(V& v, BikeInfoPacket& p) {
  v.u32(p.race_id);
  v.u32(p.slot);
  v.text(p.text);
}
template <class V>
void walk(V& v, RaceStartPacket& p) {
  v.u32(p.race_id);
  v.u32(p.own_gate);
  v.text(p.text);
}
template <class V>
void walk(V& v, TimePacket& p) {
  v.u32(p.race_id);
  v.u32(p.server_tic);
  v.u32(p.echoed_tic);
}
template <class V>
void walk(V& v, ServerValuePacket& p) {
  v.u32(p.value);
}
template <class V>
void walk(V& v, RestartPacket& p) {
  v.u32(p.race_id);
}
template <class V>
void walk(V&, DisconnectedPacket&) {}
template <class V>
void walk(V& v, ErrorPacket& p) {
  v.text(p.text);
}
template <class V>
void walk(V& v, ServerReliablePacket& p) {
  v.u32(p.seq);
  v.u8(p.inner);
  v.payload(p.payload);
}
template <class V>
void walk(V& v, ServerAckPacket& p) {
  v.u32(p.seq);
}
template <class V>
void walk(V& v, RedirectPacket& p) {
  v.u32(p.client_id);
  v.text(p.address, 127);
}
template <class V>
void walk(V& v, StatesHeader& h) {
  v.u32(h.race_id);
  v.u32(h.server_tic);
  v.u32(h.echoed_tic);
  v.u32(h.count);
}

constexpr Layout layout_of(const ContactPacket*) {
  return {kPacketContact, 21};
}
constexpr Layout layout_of(const ClientInfoPacket*) {
  return {kPacketClientInfo, 41};
}
constexpr Layout layout_of(const TrackAckPacket*) {
  return {kPacketTrackAck, 13};
}
constexpr Layout layout_of(const BikeAckPacket*) {
  return {kPacketBikeAck, 17};
}
constexpr Layout layout_of(const ReadyPacket*) {
  return {kPacketReady, 13};
}
constexpr Layout layout_of(const RiderStatePacket*) {
  return {kPacketState, 60};
}
constexpr Layout layout_of(const RestartRequestPacket*) {
  return {kPacketRestartRequest, 13};
}
constexpr Layout layout_of(const RestartAckPacket*) {
  return {kPacketRestart, 13};
}
constexpr Layout layout_of(const DisconnectPacket*) {
  return {kPacketDisconnect, 9};
}
constexpr Layout layout_of(const ClientReliablePacket*) {
  return {kPacketReliable, kClientReliableHeader, kReliableMaxDatagram};
}
constexpr Layout layout_of(const ClientAckPacket*) {
  return {kPacketAck, 13};
}
constexpr Layout layout_of(const ServerFullPacket*) {
  return {kPacketServerFull, 1};
}
constexpr Layout layout_of(const WelcomePacket*) {
  return {kPacketWelcome, 13};
}
constexpr Layout layout_of(const TrackPacket*) {
  return {kPacketTrack, 37};
}
constexpr Layout layout_of(const BikeInfoPacket*) {
  return {kPacketBikeInfo, 9};
}
constexpr Layout layout_of(const RaceStartPacket*) {
  return {kPacketRaceStart, 9};
}
constexpr Layout layout_of(const TimePacket*) {
  return {kPacketTime, 13};
}
constexpr Layout layout_of(const ServerValuePacket*) {
  return {kPacketRestartRequest, 5};
}
constexpr Layout layout_of(const RestartPacket*) {
  return {kPacketRestart, 5};
}
constexpr Layout layout_of(const DisconnectedPacket*) {
  return {kPacketDisconnect, 1};
}
constexpr Layout layout_of(const ErrorPacket*) {
  return {kPacketError, 1};
}
constexpr Layout layout_of(const ServerReliablePacket*) {
  return {kPacketReliable, kServerReliableHeader, kReliableMaxDatagram};
}
constexpr Layout layout_of(const ServerAckPacket*) {
  return {kPacketAck, 5};
}
constexpr Layout layout_of(const RedirectPacket*) {
  return {kPacketRedirect, 5};
}
constexpr Layout layout_of(const StatesHeader*) {
  return {kPacketState, kStatesHeaderBytes};
}

template <class P>
size_t encode_as(const P& p, std::span<uint8_t> out) {
  constexpr Layout l = layout_of(static_cast<const P*>(nullptr));
  Writer w(out, l.limit);
  if (!w.begin(l.type, l.fixed)) return 0;
  walk(w, const_cast<P&>(p));  // the writer only reads the fields
  return w.size();
}

template <class P>
bool decode_as(std::span<const uint8_t> in, P* p) {
  constexpr Layout l = layout_of(static_cast<const P*>(nullptr));
  Reader r(in);
  if (!r.begin(l.type, l.fixed)) return false;
  walk(r, *p);
  return true;
}

}  // namespace

// clang-format off
size_t encode_packet(const ContactPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ClientInfoPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const TrackAckPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const BikeAckPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ReadyPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const RiderStatePacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const RestartRequestPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const RestartAckPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const DisconnectPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ClientReliablePacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ClientAckPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ServerFullPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const WelcomePacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const TrackPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const BikeInfoPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const RaceStartPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const TimePacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ServerValuePacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const RestartPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const DisconnectedPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ErrorPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ServerReliablePacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const ServerAckPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }
size_t encode_packet(const RedirectPacket& p, std::span<uint8_t> out) { return encode_as(p, out); }

bool decode_packet(std::span<const uint8_t> in, ContactPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ClientInfoPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, TrackAckPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, BikeAckPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ReadyPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, RiderStatePacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, RestartRequestPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, RestartAckPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, DisconnectPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ClientReliablePacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ClientAckPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ServerFullPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, WelcomePacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, TrackPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, BikeInfoPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, RaceStartPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, TimePacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ServerValuePacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, RestartPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, DisconnectedPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ErrorPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ServerReliablePacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, ServerAckPacket* p) { return decode_as(in, p); }
bool decode_packet(std::span<const uint8_t> in, RedirectPacket* p) { return decode_as(in, p); }
// clang-format on

bool decode_client_header(std::span<const uint8_t> in, ClientHeader* h) {
  if (in.size() < 9) return false;
  h->slot = get_u32(&in[1]);
  h->key = get_u32(&in[5]);
  return true;
}

size_t encode_states(const StatesHeader& h, std::span<const StateEntry> entries, std::span<uint8_t> out) {
  const size_t n = std::min(entries.size(), size_t(kMaxStateEntries));
  StatesHeader with = h;
  with.count = uint32_t(n);
  Writer w(out, kMaxDatagram);
  if (!w.begin(kPacketState, kStatesHeaderBytes + n * kStateEntryBytes)) return 0;
  walk(w, with);
  for (size_t i = 0; i < n; ++i) {
    const StateEntry& e = entries[i];
    uint8_t* p = &out[w.size() + i * kStateEntryBytes];
    p[0] = uint8_t(e.slot), p[1] = uint8_t(e.slot >> 8);
    p[2] = uint8_t(e.ping), p[3] = uint8_t(e.ping >> 8);
    put_u32(p + 4, e.tic);
    std::memcpy(p + 8, e.state.data(), e.state.size());
  }
  return kStatesHeaderBytes + n * kStateEntryBytes;
}
bool decode_states_header(std::span<const uint8_t> in, StatesHeader* h) {
  return decode_as(in, h);
}
bool decode_state_entry(std::span<const uint8_t> in, uint32_t index, StateEntry* e) {
  const uint64_t start = kStatesHeaderBytes + uint64_t{index} * kStateEntryBytes;
  if (start + kStateEntryBytes > in.size()) return false;
  const uint8_t* p = &in[size_t(start)];
  e->slot = uint16_t(p[0] | p[1] << 8);
  e->ping = uint16_t(p[2] | p[3] << 8);
  e->tic = get_u32(p + 4);
  std::memcpy(e->state.data(), p + 8, e->state.size());
  return true;
}

// ---- reliable payloads ----

size_t encode_crossing_report(const CrossingReport& c, std::span<uint8_t> out) {
  if (out.size() < 12) return 0;
  put_u32(&out[0], c.race_id);
  put_u32(&out[4], c.index);
  put_u32(&out[8], uint32_t(c.tic));
  return 12;
}
bool decode_crossing_report(std::span<const uint8_t> payload, CrossingReport* c) {
  if (payload.size() < 12) return false;
  c->race_id = get_u32(&payload[0]);
  c->index = get_u32(&payload[4]);
  c->tic = int32_t(get_u32(&payload[8]));
  return true;
}

size_t encode_crossings(uint32_t race_id, std::span<const CrossingEntry> entries, std::span<uint8_t> out) {
  if (out.size() < kCrossingsHeaderBytes) return 0;
  const size_t n = std::min(
      {entries.size(), kMaxCrossingEntries, (out.size() - kCrossingsHeaderBytes) / kCrossingEntryBytes});
  put_u32(&out[0], race_id);
  put_u32(&out[4], uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = &out[kCrossingsHeaderBytes + i * kCrossingEntryBytes];
    put_u32(e, entries[i].slot);
    put_u32(e + 4, entries[i].index);
    put_u32(e + 8, uint32_t(entries[i].tic));
  }
  return kCrossingsHeaderBytes + n * kCrossingEntryBytes;
}
int decode_crossings(std::span<const uint8_t> payload, uint32_t* race_id, std::span<CrossingEntry> out) {
  if (payload.size() < kCrossingsHeaderBytes) return -1;
  *race_id = get_u32(&payload[0]);
  const uint64_t announced = get_u32(&payload[4]);
  const uint64_t held = (payload.size() - kCrossingsHeaderBytes) / kCrossingEntryBytes;
  const size_t n = size_t(std::min({announced, held, uint64_t(out.size())}));
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = &payload[kCrossingsHeaderBytes + i * kCrossingEntryBytes];
    out[i] = {get_u32(e), get_u32(e + 4), int32_t(get_u32(e + 8))};
  }
  return int(n);
}

size_t encode_erosion_message(uint32_t race_id, std::span<const uint8_t> packet, std::span<uint8_t> out) {
  if (out.size() < 4 + packet.size()) return 0;
  put_u32(&out[0], race_id);
  if (!packet.empty()) std::memcpy(&out[4], packet.data(), packet.size());
  return 4 + packet.size();
}
bool decode_erosion_message(std::span<const uint8_t> payload, uint32_t* race_id,
                            std::span<const uint8_t>* packet) {
  if (payload.size() < 4) return false;
  *race_id = get_u32(&payload[0]);
  *packet = payload.subspan(4);
  return true;
}

// ---- rider info ----

std::string format_rider_info(const RiderInfo& info, size_t room) {
  auto field = [](const std::optional<std::string>& s) -> const std::string& {
    static const std::string kEmpty;
    return s ? *s : kEmpty;
  };
  const std::string* parts[7] = {&info.bike,
                                 &field(info.rider_texture),
                                 &field(info.bike_texture),
                                 &field(info.wheel_texture),
                                 &field(info.head_texture),
                                 &info.number,
                                 &info.name};
  size_t total = 6;
  for (const std::string* p : parts) total += p->size();
  std::string text;
  if (total < room) {
    text = info.bike + "|" + *parts[1] + "|" + *parts[2] + "|" + *parts[3] + "|" + *parts[4] + "\n" +
           info.number + "\n" + info.name;
  } else {
    text = info.bike + "\n" + info.number + "\n" + info.name;
  }
  if (room > 0 && text.size() > room - 1) text.resize(room - 1);
  return text;
}

RiderInfo parse_rider_info(std::string_view text) {
  RiderInfo info;
  auto next_line = [&text]() {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    return line;
  };
  std::string_view first = next_line();
  std::optional<std::string>* looks[4] = {&info.rider_texture, &info.bike_texture, &info.wheel_texture,
                                          &info.head_texture};
  size_t bar = first.find('|');
  info.bike = std::string(first.substr(0, bar));
  for (std::optional<std::string>* look : looks) {
    if (bar == std::string_view::npos) break;
    first = first.substr(bar + 1);
    bar = first.find('|');
    *look = std::string(first.substr(0, bar));
  }
  info.number = std::string(next_line().substr(0, kRiderNumberMax));
  info.name = std::string(next_line());
  return info;
}

uint32_t password_word(std::string_view password, uint32_t key) {
  if (password.empty()) return 0;
  Ripemd160 h;
  h.update(password.data(), password.size());
  uint8_t k[4];
  put_u32(k, key);
  h.update(k, 4);
  const Ripemd160Digest d = h.finish();
  return uint32_t{d[3]} | uint32_t{d[2]} << 8 | uint32_t{d[1]} << 16 | uint32_t{d[0]} << 24;
}

}  // namespace rv
