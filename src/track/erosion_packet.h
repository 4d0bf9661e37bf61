#pragma once
// Erosion packets: the compact form in which erosion points travel from the
// wheels to the local queue, to the race server and back, and into demos. The
// byte layout is a wire and file format; every client must decode the same
// points from the same bytes.
//
//   0       1 (packet type)
//   1-2     X0: minimum x delta - 1/16      (range value, little-endian 16 bits)
//   3-4     Z0: minimum z delta - 1/16
//   5-6     X1: maximum x delta + 1/16
//   7-8     Z1: maximum z delta + 1/16
//   9-11    x of the first point            (24 bits over the world size)
//   12-14   z of the first point
//   15      a of the first point in bits 2-7, k bits 0-1 in bits 0-1
//   16      b of the first point in bits 2-7, k bits 2-3 in bits 0-1
//   17+4(i-1)  point i: x delta byte, z delta byte, then a and b as bytes 15, 16
//
// Deltas are taken from the previous point as the receiver rebuilds it, so
// rounding never adds up along a packet. Pure: no module state.
#include <cstddef>
#include <cstdint>

namespace rv {

constexpr int kErosionPacketType = 1;
constexpr int kErosionPacketPoints = 64;  // points per packet at most
constexpr int kErosionPacketHeaderBytes = 17;
constexpr int kErosionPacketPointBytes = 4;
constexpr int kErosionPacketMaxBytes =
    kErosionPacketHeaderBytes + kErosionPacketPointBytes * (kErosionPacketPoints - 1);
constexpr float kErosionDeltaRange = 64.0f;  // a packet's deltas span at most this in x and in z
constexpr float kErosionDeltaMargin = 0.0625f;
constexpr int kErosionMaxSamples = 15;  // k fits in 4 bits

// One erosion point: where a wheel pushed (x, z), the push direction scaled by
// its strength (a, b in [-1, 1], length 0.125..1 when made by a wheel) and the
// number of wheel samples merged into it.
struct ErosionPoint {
  float x = 0, z = 0;
  float a = 0, b = 0;
  int k = 0;
};

// Packet length for n points (1..64).
constexpr int erosion_packet_bytes(int n) {
  return kErosionPacketHeaderBytes + kErosionPacketPointBytes * (n - 1);
}

// Encodes 1..64 points into out (at least erosion_packet_bytes(count) bytes)
// for a field of world_size. The x and z deltas between consecutive points must
// span at most kErosionDeltaRange (the wheel accumulator splits packets so).
// Returns the length, or 0 for a count outside 1..64 or a world size that is
// not positive. When rebuilt is given it receives the points as a receiver
// decodes them.
int encode_erosion_packet(const ErosionPoint* points, int count, float world_size, uint8_t* out,
                          ErosionPoint* rebuilt = nullptr);

// Decodes a packet of exactly `length` bytes into out (room for 64 points).
// Returns the number of points, or 0 when the packet is malformed: shorter
// than one point, not of type 1, a length that is not a whole number of
// points, more than 64 points, or a world size that is not positive. A
// malformed packet gives no point at all.
int decode_erosion_packet(const uint8_t* bytes, size_t length, float world_size, ErosionPoint* out);

// The quantisations, exposed for the tests of the format.
uint16_t erosion_range_quantise(float v);  // clamped to [-1024, 1024]
float erosion_range_value(uint16_t q);
uint8_t erosion_direction_quantise(float a);  // 6 bits
float erosion_direction_value(uint8_t q);

}  // namespace rv
