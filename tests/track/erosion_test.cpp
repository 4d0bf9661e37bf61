// Erosion: the packet format, wheel samples merged into points and packets,
// the queue, and the dirt moved by dig and deposit.
#include "track/erosion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sys/messages.h"
#include "track/terrain.h"

namespace rv {
namespace {

// ---- the packet format ----

TEST(ErosionPacket, HandWorkedPacketBytes) {
  // A field 1024 ft across; three points, deltas (1, -0.5) and (-0.75, 0.75).
  const ErosionPoint pts[3] = {
      {256.0f, 512.0f, 0.5f, -0.5f, 6}, {257.0f, 511.5f, -1.0f, 1.0f, 15}, {256.25f, 512.25f, 0.0f, 0.1f, 1}};
  // Delta ranges, 0 included: x -0.75..1, z -0.5..0.75, widened by 1/16:
  //   X0 = -0.8125 -> trunc(65535 * 1023.1875 / 2048 + 0.5) = 32742 (0x7fe6)
  //   Z0 = -0.5625 -> 32750 (0x7fee), X1 = 1.0625 -> 32801 (0x8021), Z1 = 0.8125 -> 32793 (0x8019)
  // First point: 256/1024 and 512/1024 of 2^24 - 1, rounded: 0x400000, 0x800000.
  //   a 0.5 -> 48, k & 3 = 2: 0xc2;  b -0.5 -> 16, k >> 2 = 1: 0x41
  // Second: x delta 1 over [-0.7969, 1.0469] -> 249 (0xf9), z -0.5 over [-0.5469, 0.7969] -> 9;
  //   a -1 -> 0 | 3 = 0x03, b 1 -> 63 | 3 = 0xff
  // Third, from the rebuilt second (257.0035, 511.5006): x -0.7535 -> 6, z 0.7494 -> 246 (0xf6);
  //   a 0 -> 32 | 1 = 0x81, b 0.1 -> 35 = 0x8c
  const uint8_t want[25] = {0x01, 0xe6, 0x7f, 0xee, 0x7f, 0x21, 0x80, 0x19, 0x80, 0x00, 0x00, 0x40, 0x00,
                            0x00, 0x80, 0xc2, 0x41, 0xf9, 0x09, 0x03, 0xff, 0x06, 0xf6, 0x81, 0x8c};
  uint8_t got[kErosionPacketMaxBytes];
  ASSERT_EQ(encode_erosion_packet(pts, 3, 1024.0f, got), 25);
  EXPECT_EQ(std::memcmp(got, want, 25), 0);

  ErosionPoint back[kErosionPacketPoints];
  ASSERT_EQ(decode_erosion_packet(want, 25, 1024.0f, back), 3);
  EXPECT_FLOAT_EQ(back[0].x, 256.0f);
  EXPECT_FLOAT_EQ(back[0].z, 512.0f);
  EXPECT_NEAR(back[1].x, 257.00352, 1e-4);
  EXPECT_NEAR(back[1].z, 511.50057, 1e-4);
  EXPECT_NEAR(back[2].x, 256.25002, 1e-4);
  EXPECT_NEAR(back[2].z, 512.25003, 1e-4);
  EXPECT_FLOAT_EQ(back[0].a, 0.5f);
  EXPECT_FLOAT_EQ(back[0].b, -0.5f);
  EXPECT_FLOAT_EQ(back[1].a, -1.0f);               // -1 decodes exactly
  EXPECT_FLOAT_EQ(back[1].b, 2.0f * 63 / 64 - 1);  // 1 cannot: the top step is 63
  EXPECT_FLOAT_EQ(back[2].a, 0.0f);
  EXPECT_EQ(back[0].k, 6);
  EXPECT_EQ(back[1].k, 15);
  EXPECT_EQ(back[2].k, 1);
}

TEST(ErosionPacket, RandomChainsRoundTripWithinTheQuantisation) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float ws = 1536.0f;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + int(rng() % kErosionPacketPoints);
    // Wheels move a foot or two between points; some packets span the whole delta range.
    const float reach = trial % 3 == 0 ? 31.0f : 2.0f;
    std::vector<ErosionPoint> pts(static_cast<size_t>(n));
    pts[0] = {ws * (0.5f + 0.45f * unit(rng)), ws * (0.5f + 0.45f * unit(rng)), unit(rng), unit(rng), 0};
    for (int i = 1; i < n; ++i)
      pts[size_t(i)] = {pts[size_t(i) - 1].x + reach * unit(rng), pts[size_t(i) - 1].z + reach * unit(rng),
                        unit(rng), unit(rng), int(rng() % 16)};
    uint8_t bytes[kErosionPacketMaxBytes];
    ErosionPoint rebuilt[kErosionPacketPoints], back[kErosionPacketPoints];
    const int len = encode_erosion_packet(pts.data(), n, ws, bytes, rebuilt);
    ASSERT_EQ(len, erosion_packet_bytes(n));
    ASSERT_EQ(decode_erosion_packet(bytes, size_t(len), ws, back), n);
    // Half a delta step of the widest range, one range step and a position step.
    const float tol = (2 * reach + 0.125f) / 510.0f + 2048.0f / 65535.0f + ws / 16777215.0f;
    for (int i = 0; i < n; ++i) {
      const ErosionPoint &p = pts[size_t(i)], &q = back[i];
      EXPECT_NEAR(q.x, p.x, tol) << trial << " " << i;
      EXPECT_NEAR(q.z, p.z, tol) << trial << " " << i;
      EXPECT_LE(q.a, p.a);
      EXPECT_GT(q.a, p.a - 1.0f / 32);
      EXPECT_LE(q.b, p.b);
      EXPECT_GT(q.b, p.b - 1.0f / 32);
      EXPECT_EQ(q.k, p.k);
      // The encoder worked with exactly what the receiver rebuilds.
      EXPECT_EQ(q.x, rebuilt[i].x);
      EXPECT_EQ(q.z, rebuilt[i].z);
    }
  }
}

TEST(ErosionPacket, MalformedPacketsGiveNoPoint) {
  const ErosionPoint pts[2] = {{10, 10, 0.5f, 0.5f, 3}, {11, 10, 0.5f, 0.5f, 3}};
  uint8_t good[kErosionPacketMaxBytes + 8] = {};
  ASSERT_EQ(encode_erosion_packet(pts, 2, 100.0f, good), 21);
  ErosionPoint out[kErosionPacketPoints];
  EXPECT_EQ(decode_erosion_packet(good, 17, 100.0f, out), 1);  // the first point alone
  EXPECT_EQ(decode_erosion_packet(good, 21, 100.0f, out), 2);

  uint8_t wrong_type[21];
  std::memcpy(wrong_type, good, 21);
  wrong_type[0] = 2;
  std::vector<uint8_t> too_many(size_t(erosion_packet_bytes(kErosionPacketPoints + 1)), 0);
  too_many[0] = 1;
  struct Case {
    const char* what;
    const uint8_t* bytes;
    size_t length;
    float world_size;
  } cases[] = {
      {"empty", good, 0, 100.0f},
      {"no bytes", nullptr, 21, 100.0f},
      {"shorter than one point", good, 16, 100.0f},
      {"a cut point (18)", good, 18, 100.0f},
      {"a cut point (20)", good, 20, 100.0f},
      {"trailing bytes", good, 22, 100.0f},
      {"not type 1", wrong_type, 21, 100.0f},
      {"65 points", too_many.data(), too_many.size(), 100.0f},
      {"no field", good, 21, 0.0f},
      {"NaN field", good, 21, NAN},
  };
  erosion_module_reset();
  for (const Case& c : cases) {
    EXPECT_EQ(decode_erosion_packet(c.bytes, c.length, c.world_size, out), 0) << c.what;
    EXPECT_EQ(queue_erosion_packet(c.bytes, c.length, c.world_size), 0) << c.what;
  }
  EXPECT_EQ(erosion_queue_count(), 0);
  erosion_module_reset();
}

// ---- fields and ground types ----

struct Field {
  explicit Field(const std::function<float(float, float)>& height, int size_log2 = 6) {
    terrain_module_reset();
    erosion_module_reset();
    EXPECT_EQ(terrain_create(t, size_log2, 1.5f, height), 1);
    types.resize(1);
  }
  ~Field() {
    terrain_unload(t);
    terrain_module_reset();
    erosion_module_reset();
  }
  double height_sum() const {
    double s = 0;
    for (float h : t.heights) s += h;
    return s;
  }
  Terrain t;
  std::vector<GroundType> types;
};

float flat(float, float) {
  return 2.0f;
}

// ---- the wheel pass ----

std::vector<std::vector<uint8_t>> g_sent;
void collect(const uint8_t* bytes, size_t length) {
  g_sent.emplace_back(bytes, bytes + length);
}
std::vector<std::vector<ErosionPoint>> sent_points(float world_size) {
  std::vector<std::vector<ErosionPoint>> out;
  for (const auto& p : g_sent) {
    ErosionPoint pts[kErosionPacketPoints];
    const int n = decode_erosion_packet(p.data(), p.size(), world_size, pts);
    out.emplace_back(pts, pts + n);
  }
  return out;
}

// A rear wheel rolling at 40 ft/s along +x whose tyre pushes the ground with
// 120 lbf backwards: a push of strength 0.125 + 0.875 * (120 - 50) / 100.
ErosionWheel rolling(float x, float z) {
  ErosionWheel w;
  w.contact = true;
  w.point = {x, 2.0f, z};
  w.velocity = {40, 0, 0};
  w.force = {-120, 300, 0};
  return w;
}
constexpr float kRollingStrength = 0.125f + 0.875f * 0.7f;

TEST(ErosionWheelPass, SamplesMergeIntoPointsAFootLongOrFifteenDeep) {
  Field f(flat);
  g_sent.clear();
  ErosionAccumulator acc;
  // 100 tics at 0.3125 ft a tic, then the wheel leaves the ground until the packet times out.
  int tic = 0;
  for (; tic < 100; ++tic)
    erode_wheel(f.t, f.types, rolling(10 + 0.3125f * tic, 50), acc, false, tic, collect);
  for (; tic < 100 + kErosionTimeoutTics + 2; ++tic) erode_wheel(f.t, f.types, {}, acc, false, tic, collect);
  auto packets = sent_points(f.t.world_size);
  ASSERT_EQ(packets.size(), 1u);
  const std::vector<ErosionPoint>& pts = packets[0];
  int samples = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    samples += pts[i].k;
    EXPECT_GE(pts[i].k, 3);
    EXPECT_LE(pts[i].k, 4);
    EXPECT_NEAR(pts[i].a, -kRollingStrength, 1.0f / 32);  // the dirt goes back
    EXPECT_NEAR(pts[i].b, 0, 1.0f / 32);
    if (i > 0) EXPECT_NEAR(pts[i].x - pts[i - 1].x, 1.0, 0.35);
  }
  EXPECT_EQ(samples, 100);                           // every sample is in exactly one point
  EXPECT_NEAR(pts[0].x, 10 + 0.3125f * 1.5f, 0.05);  // the average of its first four

  // A wheel creeping along merges fifteen samples into each point.
  g_sent.clear();
  ErosionAccumulator slow;
  for (tic = 0; tic < 45; ++tic)
    erode_wheel(f.t, f.types, rolling(10 + 0.01f * tic, 50), slow, false, tic, collect);
  for (; tic < 45 + kErosionTimeoutTics + 2; ++tic) erode_wheel(f.t, f.types, {}, slow, false, tic, collect);
  packets = sent_points(f.t.world_size);
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].size(), 3u);
  for (const ErosionPoint& p : packets[0]) EXPECT_EQ(p.k, 15);
}

TEST(ErosionWheelPass, PacketsSplitAtSixtyFourPointsAndAtTheDeltaRange) {
  struct Case {
    const char* what;
    std::vector<float> xs;  // one sample a tic, each a point of its own (gaps of a foot or more)
    size_t first_packet_points;
  };
  std::vector<float> run;
  for (int i = 0; i < 70; ++i) run.push_back(10 + 1.5f * i);
  const Case cases[] = {
      {"64 points fill a packet", run, 64},
      {"a jump wider than the range", {10, 11.5f, 13, 14.5f, 120, 121.5f, 123}, 4},
      {"deltas both ways spanning more than 64", {10, 50, 20, 21.5f, 23}, 2},
      {"deltas within the range", {10, 50, 30, 31.5f, 33}, 5},
  };
  for (const Case& c : cases) {
    Field f(flat, 7);
    g_sent.clear();
    ErosionAccumulator acc;
    int tic = 0;
    for (float x : c.xs) erode_wheel(f.t, f.types, rolling(x, 50), acc, false, tic++, collect);
    for (int i = 0; i < kErosionTimeoutTics + 2; ++i)
      erode_wheel(f.t, f.types, {}, acc, false, tic++, collect);
    const auto packets = sent_points(f.t.world_size);
    ASSERT_FALSE(packets.empty()) << c.what;
    EXPECT_EQ(packets[0].size(), c.first_packet_points) << c.what;
    size_t total = 0;
    for (const auto& p : packets) {
      total += p.size();
      // Each packet's points come out where they were made.
      for (const ErosionPoint& q : p) EXPECT_NEAR(q.z, 50, 0.2) << c.what;
    }
    EXPECT_EQ(total, c.xs.size()) << c.what;
    if (packets.size() > 1) EXPECT_NEAR(packets[1][0].x, c.xs[c.first_packet_points], 0.01) << c.what;
  }
}

TEST(ErosionWheelPass, WeakOrDirectionlessPushesMakeNoSample) {
  Field f(flat);
  f.types[0].erosion[kErodeOffSpeed] = -1;  // even a wheel at rest would push
  f.types[0].erosion[kErodeOnSpeed] = 0;
  struct Case {
    const char* what;
    Vec3 velocity, force;
    bool sample;
  } cases[] = {
      {"no horizontal velocity", {0, -5, 0}, {-500, 300, 0}, false},
      {"push exactly erode_lower", {20, 0, 0}, {-50, 300, 0}, false},
      {"push just above erode_lower", {20, 0, 0}, {-50.01f, 300, 0}, true},
      {"straight down", {20, 0, 0}, {0, 900, 0}, false},
  };
  for (const Case& c : cases) {
    ErosionAccumulator acc;
    ErosionWheel w = rolling(50, 50);
    w.velocity = c.velocity;
    w.force = c.force;
    erode_wheel(f.t, f.types, w, acc, false, 0, collect);
    EXPECT_EQ(acc.samples, c.sample ? 1 : 0) << c.what;
    EXPECT_TRUE(std::isfinite(acc.sum_a) && std::isfinite(acc.sum_b)) << c.what;
  }
}

TEST(ErosionWheelPass, APacketWaitsSixtyFourTicsAfterItsLastPoint) {
  Field f(flat);
  g_sent.clear();
  ErosionAccumulator acc;
  erode_wheel(f.t, f.types, rolling(10, 50), acc, false, 100, collect);
  erode_wheel(f.t, f.types, rolling(12, 50), acc, false, 101, collect);  // finishes the first point
  for (int tic = 102; tic <= 101 + kErosionTimeoutTics; ++tic)
    erode_wheel(f.t, f.types, {}, acc, false, tic, collect);
  EXPECT_TRUE(g_sent.empty());
  erode_wheel(f.t, f.types, {}, acc, false, 102 + kErosionTimeoutTics, collect);
  const auto packets = sent_points(f.t.world_size);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 2u);  // the point being built went with it
}

// ---- the queue ----

TEST(ErosionQueue, AFullQueueDropsPointsAndSaysSoOnce) {
  erosion_module_reset();
  messages_reset();
  ErosionPoint pts[kErosionPacketPoints];
  for (int i = 0; i < kErosionPacketPoints; ++i) pts[i] = {10.0f + i, 10, 0.5f, 0, 2};
  uint8_t bytes[kErosionPacketMaxBytes];
  const int len = encode_erosion_packet(pts, kErosionPacketPoints, 100.0f, bytes);
  for (int i = 0; i < kErosionQueueSize / kErosionPacketPoints; ++i)
    ASSERT_EQ(queue_erosion_packet(bytes, size_t(len), 100.0f), kErosionPacketPoints);
  EXPECT_EQ(erosion_queue_count(), kErosionQueueSize);
  EXPECT_STRNE(message_line(0), "Erode queue full!");
  EXPECT_EQ(queue_erosion_packet(bytes, size_t(len), 100.0f), 0);
  EXPECT_EQ(queue_erosion_packet(bytes, size_t(len), 100.0f), 0);
  EXPECT_EQ(erosion_queue_count(), kErosionQueueSize);
  EXPECT_STREQ(message_line(0), "Erode queue full!");
  EXPECT_STRNE(message_line(1), "Erode queue full!");  // once per run
  reset_erosion_queue();
  EXPECT_EQ(erosion_queue_count(), 0);
  erosion_module_reset();
  messages_reset();
}

void queue_points_at(float x, float z, int n) {
  ErosionPoint p[1] = {{x, z, -0.5f, 0, 4}};
  uint8_t bytes[kErosionPacketMaxBytes];
  const int len = encode_erosion_packet(p, 1, 192.0f, bytes);
  for (int i = 0; i < n; ++i) queue_erosion_packet(bytes, size_t(len), 192.0f);
}

TEST(ErosionQueue, ApplyingIsBudgetedAndWaitsForTheRiderToMoveOn) {
  Field f(flat);
  const Vec3 rider{50, 2, 50};
  // Four a call from a short queue.
  queue_points_at(120, 120, 10);
  apply_erosion(f.t, f.types, &rider, 1, 0);
  EXPECT_EQ(erosion_queue_count(), 6);
  reset_erosion_queue();

  // Points under the rider wait 256 tics at the longest.
  queue_points_at(52, 51, 3);
  const double before = f.height_sum();
  const float h = f.t.height(35, 34);
  apply_erosion(f.t, f.types, &rider, 1, 1000);
  EXPECT_EQ(erosion_queue_count(), 3);
  apply_erosion(f.t, f.types, &rider, 1, 1000 + kErosionDeferTics - 1);
  EXPECT_EQ(erosion_queue_count(), 3);
  EXPECT_EQ(f.t.height(35, 34), h);
  apply_erosion(f.t, f.types, &rider, 1, 1000 + kErosionDeferTics);
  EXPECT_EQ(erosion_queue_count(), 0);
  EXPECT_NE(f.t.height(35, 34), h);
  EXPECT_NEAR(f.height_sum(), before, 1e-3);
  reset_erosion_queue();

  // A long queue is worked off regardless of the rider, faster the longer it is.
  queue_points_at(52, 51, 10000);
  apply_erosion(f.t, f.types, &rider, 1, 2000);
  EXPECT_EQ(erosion_queue_count(), 10000 - (10000 / 512 + 4 + (10000 - 8192) / 64));
}

// ---- dig and deposit ----

float bumps(float x, float z) {
  return 1.0f + 0.5f * std::sin(x * 0.21f) * std::cos(z * 0.13f);
}

TEST(ErosionDigDeposit, MovingDirtKeepsTheVolume) {
  Field f(bumps);
  const float ws = f.t.world_size;
  // Digs return what they took, deposits put back all they are given, also
  // where the footprint crosses the edge of the field.
  const double before = f.height_sum();
  const float taken = erode_dig(f.t, 40, 60, 4, -0.3f);
  EXPECT_NEAR(f.height_sum() - before, taken, 1e-4);
  EXPECT_LT(taken, -1.0f);
  erode_deposit(f.t, 1, ws - 1, 4, -taken);
  EXPECT_NEAR(f.height_sum(), before, 1e-4);
  EXPECT_EQ(erode_dig(f.t, 40, 60, 4, 0), 0);
  EXPECT_EQ(erode_dig(f.t, 40, 60, 0, -1), 0);
  EXPECT_EQ(erode_dig(f.t, -50, 60, 4, -1), 0);  // wholly outside

  // Whole points, with and without a direction (a = b = 0 digs and puts the
  // dirt back in place), inside, at the edge and beyond it.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-5.0f, ws + 5.0f), dir(-1.0f, 1.0f);
  for (int i = 0; i < 400; ++i) {
    ErosionPoint p{pos(rng), pos(rng), dir(rng), dir(rng), 15};
    if (i % 5 == 0) p.a = p.b = 0;
    apply_erosion_point(f.t, f.types, p, 100);
  }
  double moved = 0;
  for (size_t i = 0; i < f.t.heights.size(); ++i) {
    ASSERT_TRUE(std::isfinite(f.t.heights[i]));
    moved += std::fabs(f.t.heights[i] - f.t.loaded_heights[i]);
  }
  EXPECT_GT(moved, 10.0);
  EXPECT_NEAR(f.height_sum(), before, 2e-3);
}

TEST(ErosionDigDeposit, DirtThrownTooFarUpOrDownhillStays) {
  // The point pushes along -x, so its dirt lands 2 ft along +x (a full push
  // throws erode_displacement), where the ground is 2 * slope higher.
  struct Case {
    float slope;
    bool moves;
  } cases[] = {{0.0f, true}, {0.4f, true}, {0.6f, false}, {-0.4f, true}, {-0.6f, false}};
  for (const Case& c : cases) {
    Field f([&](float x, float) { return 20.0f + c.slope * x; });
    apply_erosion_point(f.t, f.types, {60, 60, -1, 0, 15}, 100);
    bool moved = false;
    for (size_t i = 0; i < f.t.heights.size(); ++i) moved |= f.t.heights[i] != f.t.loaded_heights[i];
    EXPECT_EQ(moved, c.moves) << c.slope;
  }
}

TEST(ErosionDigDeposit, DiggingEasesOffAtTheErosionLimits) {
  Field f(flat);
  float* e = f.types[0].erosion;
  // Full digging on the surface, none half a foot down; the dirt lands out of
  // the hole and the slope never stops it.
  e[kErodeLimitDepths + 1] = 0.5f, e[kErodeLimitFirst + 1] = 0, e[kErodeLimitSecond + 1] = 0;
  e[kErodeLimitCount] = 2;
  e[kErodeRadius] = 2, e[kErodeInnerRadius] = 1, e[kErodeDisplacement] = 3, e[kErodeMaxSlope] = 10;
  float depth = 0;
  for (int i = 0; i < 3000; ++i) {
    apply_erosion_point(f.t, f.types, {60, 60, -1, 0, 15}, 10);
    const float now = f.t.loaded_heights[40 * f.t.verts + 40] - f.t.height(40, 40);
    ASSERT_GE(now, depth);
    depth = now;
  }
  EXPECT_GT(depth, 0.45f);
  EXPECT_LE(depth, 0.5f);
}

TEST(ErosionDigDeposit, ChangesAreMarkedForTheTerrainDrawing) {
  Field f(flat);
  terrain_take_changed(f.t);
  apply_erosion_point(f.t, f.types, {60, 60, -1, 0, 15}, 100);
  const std::vector<TerrainRect> marks = terrain_take_changed(f.t);
  ASSERT_FALSE(marks.empty());
  for (int row = 0; row < f.t.verts; ++row)
    for (int col = 0; col < f.t.verts; ++col) {
      if (f.t.height(col, row) == f.t.loaded_heights[size_t(row) * f.t.verts + col]) continue;
      bool covered = false;
      for (const TerrainRect& m : marks)
        covered |= col >= m.col0 && col <= m.col1 && row >= m.row0 && row <= m.row1;
      EXPECT_TRUE(covered) << col << " " << row;
      EXPECT_TRUE(f.t.shade_dirty.test(int64_t(row) * f.t.verts + col));
    }
  EXPECT_TRUE(terrain_take_changed(f.t).empty());
}

TEST(ErosionStrength, RaceResetTakesTheConfiguredStrengthOfflineAndWaitsOnline) {
  erosion_module_reset();
  EXPECT_EQ(erosion_strength(), kErosionStrengthUnset);
  EXPECT_EQ(configured_erosion_strength(), kDefaultErosionStrength);
  set_configured_erosion_strength(2048);
  queue_points_at(10, 10, 3);
  erosion_race_reset(false);
  EXPECT_EQ(erosion_strength(), 2048);
  EXPECT_EQ(erosion_queue_count(), 0);
  erosion_race_reset(true);
  EXPECT_EQ(erosion_strength(), kErosionStrengthUnset);
  erosion_module_reset();
}

}  // namespace
}  // namespace rv
