#pragma once
// A small protocol client for the server's tests: it goes through the
// handshake the way the game's client does (contact, client info, track and
// bike acknowledgments, ready), answers restarts, acknowledges and orders
// reliable messages, and while racing sends a state every 4th tic. Whatever
// it receives is kept for the tests to look at. The transport is the test's:
// send() hands a datagram on, receive() takes one in.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/reliable.h"

namespace rv::test {

enum class ClientPhase {
  kContact,
  kClientInfo,
  kTrackAck,
  kBikeAck,
  kReady,
  kRacing,
  kRestartAck,
  kDisconnecting,
  kOffline
};

struct Delivered {
  uint8_t inner = 0;
  std::vector<uint8_t> payload;
  std::string text() const { return std::string(payload.begin(), payload.end()); }
};

class TestClient {
 public:
  std::function<void(std::span<const uint8_t>)> send;
  uint32_t client_id = 1;
  std::string password;
  std::string info_text = "yz250f(2017)|||||\n7\nTester";
  bool sends_states = true;  // while racing and holding a gate

  ClientPhase phase = ClientPhase::kContact;
  uint32_t slot = kWireNoSlot, key = 0, race_id = 0;
  uint32_t own_gate = kWireNoSlot, last_bike_slot = kWireNoSlot;
  TrackPacket track;  // the last track taken (its views point into track_name)
  std::string track_name;
  uint32_t latest_server_tic = 0;
  std::vector<uint32_t> bike_slots;  // bike infos taken, in order
  std::vector<StateEntry> states;    // every state entry received
  std::vector<Delivered> delivered;  // reliable messages in order
  std::vector<std::string> errors;
  int server_full = 0, disconnected = 0, time_packets = 0, state_packets = 0;
  size_t largest_datagram = 0;
  uint64_t states_sent = 0;
  uint32_t restarts = 0;

  // A datagram from the server.
  void receive(std::span<const uint8_t> bytes, double now);
  // The periodic work of the client at now. Its clock follows the server's
  // tic; racing, it sends a state each time that clock passes a multiple of 4
  // (shifted by state_phase, which spreads many clients over the tics).
  void poll(double now);
  uint32_t tic_at(double now) const;
  uint32_t state_phase = 0;
  // A reliable message of the client's own.
  void queue(uint8_t inner, std::span<const uint8_t> payload);
  void queue_text(uint8_t inner, const std::string& text);
  // The state the client sends for tic (recognisable bytes).
  static WireState state_for(uint32_t slot, uint32_t tic);
  bool delivered_text(uint8_t inner, const std::string& text) const;

 private:
  template <class P>
  void put(const P& p);
  ClientHeader header() const { return {slot, key}; }
  void periodic(double now);
  double last_send_ = -1e9;
  double latest_server_time_ = 0;
  uint32_t last_state_tic_ = 0;
  ReliableOut out_;
  ReliableIn in_;
};

}  // namespace rv::test
