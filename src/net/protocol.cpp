#include "net/protocol.h"

#include <algorithm>
#include <cstring>

namespace rv {
namespace {

// Builds one datagram: a fixed part that must fit, then an optional tail that
// is cut to what is left (and to limit).
class Writer {
 public:
  Writer(std::span<uint8_t> out, uint8_t type, size_t fixed, size_t limit = kMaxDatagram)
      : out_(out.first(std::min(out.size(), limit))), ok_(fixed <= out_.size()) {
    if (ok_) out_[0] = type;
    size_ = 1;
  }
  void u32(uint32_t v) {
    if (!ok_) return;
    put_u32(&out_[size_], v);
    size_ += 4;
  }
  void u16(uint16_t v) {
    if (!ok_) return;
    out_[size_] = uint8_t(v);
    out_[size_ + 1] = uint8_t(v >> 8);
    size_ += 2;
  }
  void u8(uint8_t v) {
    if (!ok_) return;
    out_[size_++] = v;
  }
  void bytes(const void* data, size_t n) {
    if (!ok_) return;
    n = std::min(n, out_.size() - size_);
    if (n) std::memcpy(&out_[size_], data, n);
    size_ += n;
  }
  void text(std::string_view t) { bytes(t.data(), t.size()); }
  void header(const ClientHeader& h) {
    u32(h.slot);
    u32(h.key);
  }
  size_t done() const { return ok_ ? size_ : 0; }

 private:
  std::span<uint8_t> out_;
  bool ok_;
  size_t size_ = 0;
};

// Reads the fixed fields of a datagram whose type and minimum length were
// checked by begin().
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool begin(uint8_t type, size_t min_length) {
    if (in_.size() < min_length || in_[0] != type) return false;
    pos_ = 1;
    return true;
  }
  uint32_t u32() {
    const uint32_t v = get_u32(&in_[pos_]);
    pos_ += 4;
    return v;
  }
  uint16_t u16() {
    const uint16_t v = uint16_t(in_[pos_] | in_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint8_t u8() { return in_[pos_++]; }
  void bytes(uint8_t* to, size_t n) {
    std::memcpy(to, &in_[pos_], n);
    pos_ += n;
  }
  ClientHeader header() {
    ClientHeader h;
    h.slot = u32();
    h.key = u32();
    return h;
  }
  std::span<const uint8_t> rest() const { return in_.subspan(pos_); }
  std::string_view rest_text() const {
    return {reinterpret_cast<const char*>(in_.data()) + pos_, in_.size() - pos_};
  }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

// Datagrams a client sends that hold the header and one word.
size_t encode_word(uint8_t type, const ClientHeader& h, uint32_t word, std::span<uint8_t> out) {
  Writer w(out, type, 13);
  w.header(h);
  w.u32(word);
  return w.done();
}
bool decode_word(std::span<const uint8_t> in, uint8_t type, ClientHeader* h, uint32_t* word) {
  Reader r(in);
  if (!r.begin(type, 13)) return false;
  *h = r.header();
  *word = r.u32();
  return true;
}

}  // namespace

// ---- client datagrams ----

size_t encode_packet(const ContactPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketContact, 21);
  w.u32(p.password_flag);
  w.u32(p.word1);
  w.u32(p.protocol);
  w.u32(p.client_id);
  w.u32(p.word2);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, ContactPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketContact, 21)) return false;
  p->password_flag = r.u32();
  p->word1 = r.u32();
  p->protocol = r.u32();
  p->client_id = r.u32();
  p->word2 = r.u32();
  return true;
}

size_t encode_packet(const ClientInfoPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketClientInfo, 41);
  w.header(p.from);
  w.u32(p.password_word);
  w.u32(p.word3);
  w.u32(p.client_id);
  w.bytes(p.opaque.data(), p.opaque.size());
  w.text(p.text.substr(0, kClientInfoRoom));
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, ClientInfoPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketClientInfo, 41)) return false;
  p->from = r.header();
  p->password_word = r.u32();
  p->word3 = r.u32();
  p->client_id = r.u32();
  r.bytes(p->opaque.data(), p->opaque.size());
  p->text = r.rest_text();
  return true;
}

size_t encode_packet(const TrackAckPacket& p, std::span<uint8_t> out) {
  return encode_word(kPacketTrackAck, p.from, p.race_id, out);
}
bool decode_packet(std::span<const uint8_t> in, TrackAckPacket* p) {
  return decode_word(in, kPacketTrackAck, &p->from, &p->race_id);
}

size_t encode_packet(const BikeAckPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketBikeAck, 17);
  w.header(p.from);
  w.u32(p.race_id);
  w.u32(p.last_bike_slot);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, BikeAckPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketBikeAck, 17)) return false;
  p->from = r.header();
  p->race_id = r.u32();
  p->last_bike_slot = r.u32();
  return true;
}

size_t encode_packet(const ReadyPacket& p, std::span<uint8_t> out) {
  return encode_word(kPacketReady, p.from, p.race_id, out);
}
bool decode_packet(std::span<const uint8_t> in, ReadyPacket* p) {
  return decode_word(in, kPacketReady, &p->from, &p->race_id);
}

size_t encode_packet(const RiderStatePacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketState, 60);
  w.header(p.from);
  w.u32(p.race_id);
  w.u32(p.latest_server_tic);
  w.u32(p.tic);
  w.bytes(p.state.data(), p.state.size());
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, RiderStatePacket* p) {
  Reader r(in);
  if (!r.begin(kPacketState, 60)) return false;
  p->from = r.header();
  p->race_id = r.u32();
  p->latest_server_tic = r.u32();
  p->tic = r.u32();
  r.bytes(p->state.data(), p->state.size());
  return true;
}

size_t encode_packet(const RestartRequestPacket& p, std::span<uint8_t> out) {
  return encode_word(kPacketRestartRequest, p.from, p.value, out);
}
bool decode_packet(std::span<const uint8_t> in, RestartRequestPacket* p) {
  return decode_word(in, kPacketRestartRequest, &p->from, &p->value);
}

size_t encode_packet(const RestartAckPacket& p, std::span<uint8_t> out) {
  return encode_word(kPacketRestart, p.from, p.race_id, out);
}
bool decode_packet(std::span<const uint8_t> in, RestartAckPacket* p) {
  return decode_word(in, kPacketRestart, &p->from, &p->race_id);
}

size_t encode_packet(const DisconnectPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketDisconnect, 9);
  w.header(p.from);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, DisconnectPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketDisconnect, 9)) return false;
  p->from = r.header();
  return true;
}

size_t encode_packet(const ClientReliablePacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketReliable, kClientReliableHeader, kReliableMaxDatagram);
  w.header(p.from);
  w.u32(p.seq);
  w.u8(p.inner);
  w.bytes(p.payload.data(), p.payload.size());
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, ClientReliablePacket* p) {
  Reader r(in);
  if (!r.begin(kPacketReliable, kClientReliableHeader)) return false;
  p->from = r.header();
  p->seq = r.u32();
  p->inner = r.u8();
  p->payload = r.rest();
  return true;
}

size_t encode_packet(const ClientAckPacket& p, std::span<uint8_t> out) {
  return encode_word(kPacketAck, p.from, p.seq, out);
}
bool decode_packet(std::span<const uint8_t> in, ClientAckPacket* p) {
  return decode_word(in, kPacketAck, &p->from, &p->seq);
}

bool decode_client_header(std::span<const uint8_t> in, ClientHeader* h) {
  if (in.size() < 9) return false;
  h->slot = get_u32(&in[1]);
  h->key = get_u32(&in[5]);
  return true;
}

// ---- server datagrams ----

size_t encode_packet(const ServerFullPacket&, std::span<uint8_t> out) {
  return Writer(out, kPacketServerFull, 1).done();
}
bool decode_packet(std::span<const uint8_t> in, ServerFullPacket*) {
  return Reader(in).begin(kPacketServerFull, 1);
}

size_t encode_packet(const WelcomePacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketWelcome, 13);
  w.u32(p.slot);
  w.u32(p.key);
  w.u32(p.protocol);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, WelcomePacket* p) {
  Reader r(in);
  if (!r.begin(kPacketWelcome, 13)) return false;
  p->slot = r.u32();
  p->key = r.u32();
  p->protocol = r.u32();
  return true;
}

size_t encode_packet(const TrackPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketTrack, 37);
  w.u32(p.race_id);
  w.u32(p.duration);
  w.u32(p.laps);
  w.u32(p.start_tic);
  w.bytes(p.hash.data(), p.hash.size());
  w.text(p.name);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, TrackPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketTrack, 37)) return false;
  p->race_id = r.u32();
  p->duration = r.u32();
  p->laps = r.u32();
  p->start_tic = r.u32();
  r.bytes(p->hash.data(), p->hash.size());
  p->name = r.rest_text();
  return true;
}

size_t encode_packet(const BikeInfoPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketBikeInfo, 9);
  w.u32(p.race_id);
  w.u32(p.slot);
  w.text(p.text);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, BikeInfoPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketBikeInfo, 9)) return false;
  p->race_id = r.u32();
  p->slot = r.u32();
  p->text = r.rest_text();
  return true;
}

size_t encode_packet(const RaceStartPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketRaceStart, 9);
  w.u32(p.race_id);
  w.u32(p.own_gate);
  w.text(p.text);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, RaceStartPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketRaceStart, 9)) return false;
  p->race_id = r.u32();
  p->own_gate = r.u32();
  p->text = r.rest_text();
  return true;
}

size_t encode_packet(const TimePacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketTime, 13);
  w.u32(p.race_id);
  w.u32(p.server_tic);
  w.u32(p.echoed_tic);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, TimePacket* p) {
  Reader r(in);
  if (!r.begin(kPacketTime, 13)) return false;
  p->race_id = r.u32();
  p->server_tic = r.u32();
  p->echoed_tic = r.u32();
  return true;
}

size_t encode_states(const StatesHeader& h, std::span<const StateEntry> entries, std::span<uint8_t> out) {
  const size_t n = std::min(entries.size(), size_t(kMaxStateEntries));
  Writer w(out, kPacketState, kStatesHeaderBytes + n * kStateEntryBytes);
  w.u32(h.race_id);
  w.u32(h.server_tic);
  w.u32(h.echoed_tic);
  w.u32(uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    w.u16(entries[i].slot);
    w.u16(entries[i].ping);
    w.u32(entries[i].tic);
    w.bytes(entries[i].state.data(), entries[i].state.size());
  }
  return w.done();
}
bool decode_states_header(std::span<const uint8_t> in, StatesHeader* h) {
  Reader r(in);
  if (!r.begin(kPacketState, kStatesHeaderBytes)) return false;
  h->race_id = r.u32();
  h->server_tic = r.u32();
  h->echoed_tic = r.u32();
  h->count = r.u32();
  return true;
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

size_t encode_packet(const ServerValuePacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketRestartRequest, 5);
  w.u32(p.value);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, ServerValuePacket* p) {
  Reader r(in);
  if (!r.begin(kPacketRestartRequest, 5)) return false;
  p->value = r.u32();
  return true;
}

size_t encode_packet(const RestartPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketRestart, 5);
  w.u32(p.race_id);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, RestartPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketRestart, 5)) return false;
  p->race_id = r.u32();
  return true;
}

size_t encode_packet(const DisconnectedPacket&, std::span<uint8_t> out) {
  return Writer(out, kPacketDisconnect, 1).done();
}
bool decode_packet(std::span<const uint8_t> in, DisconnectedPacket*) {
  return Reader(in).begin(kPacketDisconnect, 1);
}

size_t encode_packet(const ErrorPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketError, 1);
  w.text(p.text);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, ErrorPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketError, 1)) return false;
  p->text = r.rest_text();
  return true;
}

size_t encode_packet(const ServerReliablePacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketReliable, kServerReliableHeader, kReliableMaxDatagram);
  w.u32(p.seq);
  w.u8(p.inner);
  w.bytes(p.payload.data(), p.payload.size());
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, ServerReliablePacket* p) {
  Reader r(in);
  if (!r.begin(kPacketReliable, kServerReliableHeader)) return false;
  p->seq = r.u32();
  p->inner = r.u8();
  p->payload = r.rest();
  return true;
}

size_t encode_packet(const ServerAckPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketAck, 5);
  w.u32(p.seq);
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, ServerAckPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketAck, 5)) return false;
  p->seq = r.u32();
  return true;
}

size_t encode_packet(const RedirectPacket& p, std::span<uint8_t> out) {
  Writer w(out, kPacketRedirect, 5);
  w.u32(p.client_id);
  w.text(p.address.substr(0, 127));
  return w.done();
}
bool decode_packet(std::span<const uint8_t> in, RedirectPacket* p) {
  Reader r(in);
  if (!r.begin(kPacketRedirect, 5)) return false;
  p->client_id = r.u32();
  p->address = r.rest_text().substr(0, 127);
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
