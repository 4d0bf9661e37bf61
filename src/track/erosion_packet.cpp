#include "track/erosion_packet.h"

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

constexpr double kPositionSteps = 16777215.0;  // 24 bits
constexpr double kRangeSteps = 65535.0;        // 16 bits
constexpr double kDeltaSteps = 255.0;          // 8 bits

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xff);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xff);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xff);
  p[2] = static_cast<uint8_t>((v >> 16) & 0xff);
}
uint32_t get24(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
}

uint32_t position_quantise(double x, double world_size) {
  if (!(x >= 0)) x = 0;  // NaN too
  if (x > world_size) x = world_size;
  return static_cast<uint32_t>(std::trunc(kPositionSteps * x / world_size + 0.5));
}
double position_value(uint32_t q, double world_size) {
  return q / kPositionSteps * world_size;
}

uint8_t delta_quantise(double d, double lo, double hi) {
  if (!(hi > lo)) return 0;
  d = std::clamp(d, lo, hi);
  double q = std::trunc(kDeltaSteps * (d - lo) / (hi - lo) + 0.5);
  return static_cast<uint8_t>(std::clamp(q, 0.0, kDeltaSteps));
}
uint16_t range_quantise(double v) {
  if (!(v >= -1024.0)) v = -1024.0;  // NaN too
  if (v > 1024.0) v = 1024.0;
  return static_cast<uint16_t>(std::trunc(kRangeSteps * (v + 1024.0) / 2048.0 + 0.5));
}
double range_value(uint16_t q) {
  return q / kRangeSteps * 2048.0 - 1024.0;
}

double delta_value(uint8_t q, double lo, double hi) {
  return lo + (hi - lo) * q / kDeltaSteps;
}

// The rebuilt point from its quantised bytes: k's low bits ride with a, its
// high bits with b.
ErosionPoint rebuilt_point(double x, double z, uint8_t byte_a, uint8_t byte_b) {
  ErosionPoint p;
  p.x = static_cast<float>(x);
  p.z = static_cast<float>(z);
  p.a = erosion_direction_value(static_cast<uint8_t>(byte_a >> 2));
  p.b = erosion_direction_value(static_cast<uint8_t>(byte_b >> 2));
  p.k = (byte_b & 3) * 4 + (byte_a & 3);
  return p;
}

}  // namespace

uint16_t erosion_range_quantise(float v) {
  return range_quantise(v);
}

float erosion_range_value(uint16_t q) {
  return static_cast<float>(range_value(q));
}

uint8_t erosion_direction_quantise(float a) {
  float t = (a + 1.0f) / 2.0f;
  if (!(t >= 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return static_cast<uint8_t>(std::min(63, static_cast<int>(64.0f * t)));
}

float erosion_direction_value(uint8_t q) {
  return 2.0f * static_cast<float>(q) / 64.0f - 1.0f;
}

int encode_erosion_packet(const ErosionPoint* points, int count, float world_size, uint8_t* out,
                          ErosionPoint* rebuilt) {
  if (count < 1 || count > kErosionPacketPoints || !(world_size > 0) || !std::isfinite(world_size)) return 0;
  float min_dx = 0, max_dx = 0, min_dz = 0, max_dz = 0;
  for (int i = 1; i < count; ++i) {
    const float dx = points[i].x - points[i - 1].x, dz = points[i].z - points[i - 1].z;
    min_dx = std::min(min_dx, dx), max_dx = std::max(max_dx, dx);
    min_dz = std::min(min_dz, dz), max_dz = std::max(max_dz, dz);
  }
  const uint16_t qx0 = range_quantise(double{min_dx} - kErosionDeltaMargin);
  const uint16_t qz0 = range_quantise(double{min_dz} - kErosionDeltaMargin);
  const uint16_t qx1 = range_quantise(double{max_dx} + kErosionDeltaMargin);
  const uint16_t qz1 = range_quantise(double{max_dz} + kErosionDeltaMargin);
  // From here on the encoder works with what the receiver will read.
  const double x0 = range_value(qx0), z0 = range_value(qz0);
  const double x1 = range_value(qx1), z1 = range_value(qz1);
  out[0] = kErosionPacketType;
  put16(out + 1, qx0);
  put16(out + 3, qz0);
  put16(out + 5, qx1);
  put16(out + 7, qz1);

  auto dir_bytes = [](const ErosionPoint& p, uint8_t* at) {
    const int k = std::clamp(p.k, 0, kErosionMaxSamples);
    at[0] = static_cast<uint8_t>((erosion_direction_quantise(p.a) << 2) | (k & 3));
    at[1] = static_cast<uint8_t>((erosion_direction_quantise(p.b) << 2) | ((k >> 2) & 3));
  };
  const double ws = world_size;
  const uint32_t qx = position_quantise(points[0].x, ws), qz = position_quantise(points[0].z, ws);
  put24(out + 9, qx);
  put24(out + 12, qz);
  dir_bytes(points[0], out + 15);
  double x = position_value(qx, ws), z = position_value(qz, ws);
  if (rebuilt) rebuilt[0] = rebuilt_point(x, z, out[15], out[16]);

  uint8_t* p = out + kErosionPacketHeaderBytes;
  for (int i = 1; i < count; ++i, p += kErosionPacketPointBytes) {
    const uint8_t dx = delta_quantise(points[i].x - x, x0, x1);
    const uint8_t dz = delta_quantise(points[i].z - z, z0, z1);
    p[0] = dx;
    p[1] = dz;
    dir_bytes(points[i], p + 2);
    x += delta_value(dx, x0, x1);
    z += delta_value(dz, z0, z1);
    if (rebuilt) rebuilt[i] = rebuilt_point(x, z, p[2], p[3]);
  }
  return erosion_packet_bytes(count);
}

int decode_erosion_packet(const uint8_t* bytes, size_t length, float world_size, ErosionPoint* out) {
  if (!bytes || length < size_t{kErosionPacketHeaderBytes} || bytes[0] != kErosionPacketType) return 0;
  if (!(world_size > 0) || !std::isfinite(world_size)) return 0;
  const size_t extra = length - kErosionPacketHeaderBytes;
  // A cut or padded packet has no trustworthy end: drop it whole.
  if (extra % kErosionPacketPointBytes != 0) return 0;
  const size_t count = 1 + extra / kErosionPacketPointBytes;
  if (count > size_t{kErosionPacketPoints}) return 0;

  const double x0 = range_value(get16(bytes + 1)), z0 = range_value(get16(bytes + 3));
  const double x1 = range_value(get16(bytes + 5)), z1 = range_value(get16(bytes + 7));
  const double ws = world_size;
  double x = position_value(get24(bytes + 9), ws), z = position_value(get24(bytes + 12), ws);
  out[0] = rebuilt_point(x, z, bytes[15], bytes[16]);
  const uint8_t* p = bytes + kErosionPacketHeaderBytes;
  for (size_t i = 1; i < count; ++i, p += kErosionPacketPointBytes) {
    x += delta_value(p[0], x0, x1);
    z += delta_value(p[1], z0, z1);
    out[i] = rebuilt_point(x, z, p[2], p[3]);
  }
  return static_cast<int>(count);
}

}  // namespace rv
