// The reliable channel: in-order delivery from out-of-order arrivals,
// duplicates, the bound on held messages, and the sender's window and resends.
#include "net/reliable.h"

#include <gtest/gtest.h>

#include <vector>

namespace rv {
namespace {

// A one-byte "datagram" holding the sequence number, enough to see the order.
std::vector<uint8_t> msg(uint32_t seq) {
  return {uint8_t(seq)};
}

struct Receiver {
  ReliableIn in;
  std::vector<int> delivered;
  Intake take(uint32_t seq) {
    const std::vector<uint8_t> m = msg(seq);
    return reliable_receive(in, seq, m, [this](std::span<const uint8_t> b) { delivered.push_back(b[0]); });
  }
};

TEST(Reliable, OutOfOrderArrivalsAreDeliveredInOrderOnce) {
  Receiver r;
  r.in.next_seq = 3;
  // 5 and 4 wait (each is acknowledged), 3 brings all three in order.
  EXPECT_EQ(r.take(5), Intake::kHeld);
  EXPECT_EQ(r.take(4), Intake::kHeld);
  EXPECT_TRUE(r.delivered.empty());
  EXPECT_EQ(r.take(3), Intake::kDelivered);
  EXPECT_EQ(r.delivered, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(r.in.next_seq, 6u);
  EXPECT_TRUE(r.in.pending.empty());
  // Later copies are acknowledged and dropped.
  EXPECT_EQ(r.take(4), Intake::kDuplicate);
  EXPECT_TRUE(intake_acknowledges(Intake::kDuplicate));
  EXPECT_EQ(r.take(7), Intake::kHeld);
  EXPECT_EQ(r.take(7), Intake::kDuplicate);
  EXPECT_EQ(r.delivered.size(), 3u);
}

TEST(Reliable, HeldMessagesAreBounded) {
  Receiver r;
  // Only the next kReliablePendingMax numbers are kept; one further ahead is
  // refused and not acknowledged, so its sender tries again later.
  EXPECT_EQ(r.take(kReliablePendingMax + 1), Intake::kRefused);
  EXPECT_FALSE(intake_acknowledges(Intake::kRefused));
  EXPECT_EQ(r.take(0xffffffffu), Intake::kRefused);
  for (uint32_t s = kReliablePendingMax; s >= 1; --s) EXPECT_EQ(r.take(s), Intake::kHeld);
  EXPECT_EQ(r.in.pending.size(), kReliablePendingMax);
  EXPECT_EQ(r.take(0), Intake::kDelivered);
  EXPECT_EQ(r.delivered.size(), kReliablePendingMax + 1);
  for (size_t i = 0; i < r.delivered.size(); ++i) EXPECT_EQ(r.delivered[i], int(i));
  // A datagram longer than a held node is never kept.
  const std::vector<uint8_t> big(kReliableNodeBytes + 1);
  EXPECT_EQ(reliable_receive(r.in, r.in.next_seq + 1, big, [](std::span<const uint8_t>) {}),
            Intake::kRefused);
}

TEST(Reliable, SenderKeepsItsWindowInFlightAndResends) {
  ReliableOut out;
  out.max_messages = 4;
  for (int i = 0; i < 4; ++i) ASSERT_NE(reliable_queue(out), nullptr);
  EXPECT_EQ(reliable_queue(out), nullptr);  // full
  EXPECT_EQ(out.next_seq, 4u);
  const OutMessage* due[8];
  // One in flight: the oldest, again half a second later.
  ASSERT_EQ(reliable_due(out, 10.0, 0.5, due), 1u);
  EXPECT_EQ(due[0]->seq, 0u);
  EXPECT_EQ(reliable_due(out, 10.4, 0.5, due), 0u);
  EXPECT_EQ(reliable_due(out, 10.6, 0.5, due), 1u);
  // Only the oldest is acknowledged; the next goes at once.
  EXPECT_FALSE(reliable_acked(out, 1));
  EXPECT_TRUE(reliable_acked(out, 0));
  EXPECT_FALSE(reliable_acked(out, 0));
  ASSERT_EQ(reliable_due(out, 10.6, 0.5, due), 1u);
  EXPECT_EQ(due[0]->seq, 1u);
  // A wider window: three in flight, any of them acknowledged.
  out.window = 3;
  ASSERT_EQ(reliable_due(out, 10.7, 0.5, due), 2u);
  EXPECT_EQ(due[0]->seq, 2u);
  EXPECT_EQ(due[1]->seq, 3u);
  EXPECT_TRUE(reliable_acked(out, 2));
  EXPECT_EQ(out.queue.size(), 2u);
  reliable_reset(out);
  EXPECT_TRUE(out.queue.empty());
  EXPECT_EQ(reliable_queue(out)->seq, 0u);
}

}  // namespace
}  // namespace rv
