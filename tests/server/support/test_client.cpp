#include "test_client.h"

#include <algorithm>

namespace rv::test {

template <class P>
void TestClient::put(const P& p) {
  uint8_t buf[1024];
  const size_t n = encode_packet(p, buf);
  if (send && n) send(std::span<const uint8_t>(buf, n));
}

WireState TestClient::state_for(uint32_t slot, uint32_t tic) {
  WireState s{};
  for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(slot * 7 + tic * 13 + i);
  return s;
}

bool TestClient::delivered_text(uint8_t inner, const std::string& text) const {
  return std::any_of(delivered.begin(), delivered.end(),
                     [&](const Delivered& d) { return d.inner == inner && d.text() == text; });
}

void TestClient::queue(uint8_t inner, std::span<const uint8_t> payload) {
  OutMessage* m = reliable_queue(out_);
  if (!m) return;
  m->bytes.resize(kReliableMaxDatagram);
  m->bytes.resize(encode_packet(ClientReliablePacket{header(), m->seq, inner, payload}, m->bytes));
}

void TestClient::queue_text(uint8_t inner, const std::string& text) {
  queue(inner, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TestClient::periodic(double now) {
  last_send_ = now;
  switch (phase) {
    case ClientPhase::kContact:
      put(ContactPacket{password.empty() ? 0u : 1u, 0, kClientProtocol, client_id, 0});
      break;
    case ClientPhase::kClientInfo:
      put(ClientInfoPacket{header(), password_word(password, key), 0, client_id, {}, info_text});
      break;
    case ClientPhase::kTrackAck:
      put(TrackAckPacket{header(), race_id});
      break;
    case ClientPhase::kBikeAck:
      put(BikeAckPacket{header(), race_id, last_bike_slot});
      break;
    case ClientPhase::kReady:
      put(ReadyPacket{header(), race_id});
      break;
    case ClientPhase::kRestartAck:
      put(RestartAckPacket{header(), race_id});
      break;
    case ClientPhase::kDisconnecting:
      put(DisconnectPacket{header()});
      break;
    default:
      break;
  }
}

uint32_t TestClient::tic_at(double now) const {
  if (latest_server_tic == 0) return 0;
  return latest_server_tic + uint32_t(std::max(0.0, (now - latest_server_time_) * 128));
}

void TestClient::poll(double now) {
  if (phase == ClientPhase::kOffline) return;
  const OutMessage* due[1];
  if (reliable_due(out_, now, kReliableResendSeconds, due) && send) send(due[0]->bytes);
  if (phase == ClientPhase::kRacing) {
    const uint32_t tic = tic_at(now);
    const uint32_t quarter = (tic + state_phase) / 4;
    if (own_gate != kWireNoSlot && sends_states && quarter != (last_state_tic_ + state_phase) / 4) {
      last_state_tic_ = tic;
      ++states_sent;
      put(RiderStatePacket{header(), race_id, latest_server_tic, tic, state_for(slot, tic)});
    }
    return;
  }
  if (now >= last_send_ + 1.0) periodic(now);
}

void TestClient::receive(std::span<const uint8_t> bytes, double now) {
  if (bytes.empty() || phase == ClientPhase::kOffline) return;
  largest_datagram = std::max(largest_datagram, bytes.size());
  const bool joined = slot != kWireNoSlot;
  auto sync = [this, now](uint32_t server_tic) {
    if (server_tic > latest_server_tic) {
      latest_server_tic = server_tic;
      latest_server_time_ = now;
    }
    phase = ClientPhase::kRacing;
  };
  switch (bytes[0]) {
    case kPacketServerFull:
      ++server_full;
      return;
    case kPacketWelcome: {
      WelcomePacket p;
      if (phase != ClientPhase::kContact || !decode_packet(bytes, &p)) return;
      slot = p.slot;
      key = p.key;
      phase = p.protocol == kServerProtocol ? ClientPhase::kClientInfo : ClientPhase::kDisconnecting;
      return;
    }
    case kPacketTrack: {
      TrackPacket p;
      if (!joined || !decode_packet(bytes, &p)) return;
      if (phase != ClientPhase::kClientInfo && phase != ClientPhase::kRestartAck) return;
      if (p.race_id != race_id && race_id != 0) return;
      race_id = p.race_id;
      track_name = std::string(p.name);
      track = p;
      track.name = track_name;
      phase = ClientPhase::kTrackAck;
      last_send_ = -1e9;
      own_gate = last_bike_slot = kWireNoSlot;
      latest_server_tic = last_state_tic_ = 0;
      bike_slots.clear();
      return;
    }
    case kPacketBikeInfo: {
      BikeInfoPacket p;
      if (!joined || !decode_packet(bytes, &p) || p.race_id != race_id) return;
      if (phase != ClientPhase::kTrackAck && phase != ClientPhase::kBikeAck) return;
      if (last_bike_slot != kWireNoSlot && p.slot <= last_bike_slot) return;
      last_bike_slot = p.slot;
      bike_slots.push_back(p.slot);
      phase = ClientPhase::kBikeAck;
      last_send_ = -1e9;
      return;
    }
    case kPacketRaceStart: {
      RaceStartPacket p;
      if (!joined || !decode_packet(bytes, &p) || p.race_id != race_id) return;
      if (phase != ClientPhase::kTrackAck && phase != ClientPhase::kBikeAck) return;
      own_gate = p.own_gate;
      phase = ClientPhase::kReady;
      last_send_ = -1e9;
      return;
    }
    case kPacketTime: {
      TimePacket p;
      if (!joined || !decode_packet(bytes, &p) || p.race_id != race_id) return;
      if (phase != ClientPhase::kReady && phase != ClientPhase::kRacing) return;
      ++time_packets;
      sync(p.server_tic);
      return;
    }
    case kPacketState: {
      StatesHeader h;
      if (!joined || !decode_states_header(bytes, &h) || h.race_id != race_id) return;
      if (phase != ClientPhase::kReady && phase != ClientPhase::kRacing) return;
      ++state_packets;
      for (uint32_t i = 0; i < h.count; ++i) {
        StateEntry e;
        if (!decode_state_entry(bytes, i, &e)) return;  // too small: no sync
        states.push_back(e);
      }
      sync(h.server_tic);
      return;
    }
    case kPacketRestart: {
      RestartPacket p;
      if (!joined || !decode_packet(bytes, &p)) return;
      if (phase != ClientPhase::kReady && phase != ClientPhase::kRacing) return;
      if (p.race_id > race_id) {
        race_id = p.race_id;
        phase = ClientPhase::kRestartAck;
        ++restarts;
      }
      return;
    }
    case kPacketDisconnect:
      ++disconnected;
      phase = ClientPhase::kOffline;
      return;
    case kPacketError: {
      ErrorPacket p;
      if (!decode_packet(bytes, &p)) return;
      errors.emplace_back(p.text);
      phase = ClientPhase::kDisconnecting;
      last_send_ = -1e9;
      return;
    }
    case kPacketReliable: {
      ServerReliablePacket p;
      if (!decode_packet(bytes, &p)) return;
      const Intake in = reliable_receive(in_, p.seq, bytes, [this](std::span<const uint8_t> d) {
        ServerReliablePacket q;
        if (decode_packet(d, &q))
          delivered.push_back({q.inner, std::vector<uint8_t>(q.payload.begin(), q.payload.end())});
      });
      if (intake_acknowledges(in)) put(ClientAckPacket{header(), p.seq});
      return;
    }
    case kPacketAck: {
      ServerAckPacket p;
      if (decode_packet(bytes, &p) && !out_.queue.empty() && out_.queue.front().seq == p.seq)
        reliable_acked(out_, p.seq);
      return;
    }
    default:
      return;
  }
}

}  // namespace rv::test
