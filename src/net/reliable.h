#pragma once
// The reliable message channel over UDP, for both ends: numbered messages
// sent again until acknowledged, delivered in order exactly once, with
// out-of-order arrivals held in a bounded list.
//
// The channel keeps whole datagrams; their header (which differs between the
// two directions) is the codec's. A sender keeps its unacknowledged messages
// oldest first and has at most `window` of the oldest in flight (the game's
// client one, the server a few, since each of its clients holds back what
// arrives early). A receiver acknowledges every copy of a message it has or
// keeps, delivers a message when its turn comes, and keeps later ones for
// their turn. Pure: time is passed in, nothing here sends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "net/protocol.h"

namespace rv {

// Messages that arrived ahead of their turn, kept at most. A sender's window
// must not be larger, or its later messages would be refused until resent.
constexpr size_t kReliablePendingMax = 32;
constexpr double kReliableResendSeconds = 0.5;

struct OutMessage {
  uint32_t seq = 0;
  double next_send = 0;  // 0: at once
  std::vector<uint8_t> bytes;
};

struct ReliableOut {
  uint32_t next_seq = 0;
  std::deque<OutMessage> queue;  // unacknowledged, oldest first
  size_t max_messages = 1024;    // queueing past this fails
  size_t window = 1;             // how many of the oldest may be in flight
};

// A new message numbered out.next_seq for the caller to fill with its whole
// datagram (the codec's reliable header carrying that number); null when the
// queue is full (nothing changes then).
OutMessage* reliable_queue(ReliableOut& out);
// The messages of the window due at now (their next send time is earlier
// than now), each then due again resend seconds later. Returns how many were
// written to due.
size_t reliable_due(ReliableOut& out, double now, double resend, std::span<const OutMessage*> due);
// An acknowledgment for seq: removes that message when it is within the
// window (true), else changes nothing.
bool reliable_acked(ReliableOut& out, uint32_t seq);
// Empties the queue and numbers from 0 again.
void reliable_reset(ReliableOut& out);

struct PendingMessage {
  uint32_t seq = 0;
  uint16_t length = 0;
  std::array<uint8_t, kReliableNodeBytes> bytes{};
};

struct ReliableIn {
  uint32_t next_seq = 0;
  std::vector<PendingMessage> pending;  // ascending by seq, at most kReliablePendingMax
};

enum class Intake {
  kDelivered,  // its turn: delivered, and the pending ones that follow it
  kDuplicate,  // delivered before, or already held
  kHeld,       // ahead of its turn: kept
  kRefused,    // too far ahead of its turn (or too long to keep): not acknowledged
};
inline bool intake_acknowledges(Intake i) {
  return i != Intake::kRefused;
}

// Handles the reliable datagram numbered seq (bytes: the whole datagram).
// deliver(std::span<const uint8_t> datagram) runs for it when its turn has
// come, then for each held message whose turn follows, in order. Only the
// kReliablePendingMax numbers after the expected one are held, so the list
// never grows beyond that; a message further ahead is refused, and its sender
// sends it again later.
template <class Deliver>
Intake reliable_receive(ReliableIn& in, uint32_t seq, std::span<const uint8_t> bytes, Deliver&& deliver);
void reliable_reset(ReliableIn& in);

// ---- implementation of the template ----

// Keeps a message that arrived ahead of its turn, when it may be kept.
Intake reliable_hold(ReliableIn& in, uint32_t seq, std::span<const uint8_t> bytes);

template <class Deliver>
Intake reliable_receive(ReliableIn& in, uint32_t seq, std::span<const uint8_t> bytes, Deliver&& deliver) {
  if (seq < in.next_seq) return Intake::kDuplicate;
  if (seq > in.next_seq) return reliable_hold(in, seq, bytes);
  ++in.next_seq;
  deliver(bytes);
  // Held messages whose turn has come, in order; a delivery may reset the
  // channel (a restart), which empties the list.
  while (!in.pending.empty() && in.pending.front().seq <= in.next_seq) {
    const PendingMessage m = in.pending.front();
    in.pending.erase(in.pending.begin());
    if (m.seq < in.next_seq) continue;
    ++in.next_seq;
    deliver(std::span<const uint8_t>(m.bytes.data(), m.length));
  }
  return Intake::kDelivered;
}

}  // namespace rv
