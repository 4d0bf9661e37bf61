#pragma once
// The built-in robot identities: 80 riders numbered 20..99, each with a
// personality, a bike model and its looks. The race reset shuffles their order
// with the race generator and hands them out to robot slots.
#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace rv {

constexpr int kIdentityCount = 80;
constexpr int kFirstIdentityNumber = 20;

struct RobotIdentity {
  int number = 0;  // 20..99, shown as the rider's number
  const char* personality = "";
  const char* bike = "";  // bike model name
  // Texture game-file names; empty = the rider's default look.
  std::string body_texture, head_texture, bike_texture, wheels_texture;
};

// Row i (0..79) is identity number 20 + i. Any other index is taken modulo 80.
const RobotIdentity& robot_identity(int64_t index);

// The rider's own name of identity row index (taken modulo 80): every row's
// differs. Shown where the race names robots to a viewer (the race ticker).
std::string robot_identity_name(int64_t index);

// The shuffled order of a race: order[k] is the row of the k-th identity handed
// out; `next` is the next free position (counted past 80 by rider sets with
// more robots; positions wrap round the table).
struct IdentityOrder {
  std::array<uint8_t, kIdentityCount> order{};
  int64_t next = 0;
};

// Starts from 0..79 and, for n from 79 down to 1, exchanges entries n and
// (u >> 16) mod n with u the next 32-bit draw.
IdentityOrder shuffle_identities(std::mt19937& rng);

// The identity for a robot's rider code: 2 takes the next one; 3 wants a bike
// whose name contains "125", 4 one with "250", 1000 + n the identity numbered
// n. For 3, 4 and 1000 + n the order is searched from its end back to the next
// free position and the match is exchanged into it; without a match the next
// identity is taken unchanged. Advances `next`; returns the row. Rider sets of
// more than 80 robots start over at the beginning of the order.
int take_identity(IdentityOrder& ids, int code);

}  // namespace rv
