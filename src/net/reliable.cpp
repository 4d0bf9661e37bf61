#include "net/reliable.h"

#include <algorithm>
#include <cstring>

namespace rv {

OutMessage* reliable_queue(ReliableOut& out) {
  if (out.queue.size() >= out.max_messages) return nullptr;
  OutMessage& m = out.queue.emplace_back();
  m.seq = out.next_seq++;
  m.next_send = 0;
  return &m;
}

size_t reliable_due(ReliableOut& out, double now, double resend, std::span<const OutMessage*> due) {
  size_t n = 0;
  const size_t window = std::min(out.window, out.queue.size());
  for (size_t i = 0; i < window && n < due.size(); ++i) {
    OutMessage& m = out.queue[i];
    if (m.next_send < now) {
      m.next_send = now + resend;
      due[n++] = &m;
    }
  }
  return n;
}

bool reliable_acked(ReliableOut& out, uint32_t seq) {
  const size_t window = std::min(out.window, out.queue.size());
  for (size_t i = 0; i < window; ++i) {
    if (out.queue[i].seq != seq) continue;
    out.queue.erase(out.queue.begin() + std::ptrdiff_t(i));
    return true;
  }
  return false;
}

void reliable_reset(ReliableOut& out) {
  out.queue.clear();
  out.next_seq = 0;
}

Intake reliable_hold(ReliableIn& in, uint32_t seq, std::span<const uint8_t> bytes) {
  if (uint64_t{seq} - in.next_seq > kReliablePendingMax || bytes.size() > kReliableNodeBytes)
    return Intake::kRefused;
  const size_t at = size_t(std::lower_bound(in.pending.begin(), in.pending.end(), seq,
                                            [](const PendingMessage& m, uint32_t s) { return m.seq < s; }) -
                           in.pending.begin());
  if (at < in.pending.size() && in.pending[at].seq == seq) return Intake::kDuplicate;
  PendingMessage m;
  m.seq = seq;
  m.length = uint16_t(bytes.size());
  if (!bytes.empty()) std::memcpy(m.bytes.data(), bytes.data(), bytes.size());
  in.pending.insert(in.pending.begin() + std::ptrdiff_t(at), m);
  return Intake::kHeld;
}

void reliable_reset(ReliableIn& in) {
  in.pending.clear();
  in.next_seq = 0;
}

}  // namespace rv
