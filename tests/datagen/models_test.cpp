// The generated bike, rider and trackside models, read back through the game's
// own file layer and model reader: every row finds what it names, and the
// geometry sits where the physics has its bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "bike/bike_model.h"
#include "files/files.h"
#include "generate.h"
#include "preview_pose.h"
#include "race/identities.h"
#include "render/core/image_codec.h"
#include "render/model/model_cache.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

class GeneratedModels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string data = RV_BINARY_DIR;
    data += "/bin";
    set_base_folders({home.path(), data});
    file_index();
  }
  void TearDown() override {
    model_cache_take_stale(true, false);
    index_free();
  }
  test::TempDir home;
};

// A picture the texture loader can take, read with the game's own decoders:
// a link is followed to its target, and the picture must be a power of two.
bool picture_loads(const std::string& name, std::string* why, int depth = 0) {
  std::optional<std::string> bytes = file_to_string(name.c_str());
  if (!bytes) return *why = "missing", false;
  ImageChain img;
  std::string info;
  switch (image_format_of(*bytes)) {
    case ImageFormat::kLink: {
      std::string target;
      if (!link_decode(*bytes, &target) || depth > 4) return *why = "bad link", false;
      return picture_loads(target, why, depth + 1);
    }
    case ImageFormat::kPpm:
      if (!ppm_decode(*bytes, &img, why)) return false;
      break;
    case ImageFormat::kPng:
      if (!png_decode(*bytes, &img, &info, why)) return false;
      break;
    default:
      return *why = "not a picture the models use", false;
  }
  if (!is_power_of_two(img.width) || !is_power_of_two(img.height)) return *why = "not a power of two", false;
  return true;
}

TEST_F(GeneratedModels, EveryRowAndRobotFindsItsModelsAndTextures) {
  for (int i = 0; i < kBikeModelCount; ++i) {
    const BikeModel& m = bike_models()[i];
    const char* models[] = {m.frame_model,       m.fork_upper_model,    m.fork_lower_model,
                            m.swingarm_model,    m.side_plates_model,   m.front_plate_model,
                            m.front_wheel_model, m.rear_wheel_model,    m.head_model,
                            m.rider_body_model,  m.rider_body_fp_model, m.back_plate_model};
    for (const char* name : models) EXPECT_NE(model_get(name), nullptr) << m.name << ": " << name;
    std::string bike = m.bike_texture;
    const std::string stem = bike.substr(0, bike.size() - 4);
    for (const std::string& t : {bike, stem + "_norm.png", stem + "_spec.png", std::string(m.wheel_texture),
                                 std::string(m.head_texture), std::string(m.rider_texture)}) {
      std::string why;
      EXPECT_TRUE(picture_loads(t, &why)) << m.name << ": " << t << " " << why;
    }
  }
  for (int i = 0; i < kIdentityCount; ++i) {
    const RobotIdentity& id = robot_identity(i);
    EXPECT_GE(bike_model_find_or_fallback(id.bike), 0);
    for (const std::string& t : {id.body_texture, id.head_texture, id.bike_texture, id.wheels_texture}) {
      if (t.empty()) continue;
      std::string why;
      EXPECT_TRUE(picture_loads(t, &why)) << id.number << ": " << t << " " << why;
    }
  }
  // The level-of-detail chains of the frames, the wheels and the rider.
  for (const char* name :
       {"@cr125_frame.jm", "@cr125_fork_upper.jm", "@cr125_fork_lower.jm", "@cr125_swingarm.jm",
        "@front_wheel.jm", "@rear_wheel.jm", "@rider_body.jm", "@rider_head.jm"}) {
    const Model* m = model_get(name);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->lod_next, nullptr) << name;
    EXPECT_EQ(m->lod_next->lod_distance, 32) << name;
  }
  // The far riders' copies: one mesh, no chrome, well under the simple models,
  // and a coarser level of their own.
  for (const char* name :
       {"@cr125_frame", "@cr125_fork_upper", "@cr125_fork_lower", "@cr125_swingarm", "@cr125_side_plates",
        "@cr125_front_plate", "@front_wheel", "@rear_wheel", "@rider_body", "@rider_head", "@rider_plate"}) {
    const Model* near = model_get((std::string(name) + ".jm").c_str());
    const Model* far = model_get((std::string(name) + "_far.jm").c_str());
    ASSERT_NE(near, nullptr) << name;
    ASSERT_NE(far, nullptr) << name;
    const Model* simple = near->lod_next ? near->lod_next.get() : near;
    ASSERT_EQ(far->meshes.size(), 1u) << name;
    EXPECT_FALSE(far->has_chrome) << name;
    EXPECT_EQ(far->bone_count, near->bone_count) << name;
    EXPECT_GT(far->meshes[0].triangles.size(), 0u) << name;
    size_t simple_triangles = 0;
    for (const Mesh& mesh : simple->meshes) simple_triangles += mesh.triangles.size();
    EXPECT_LT(far->meshes[0].triangles.size() * 5, simple_triangles * 4) << name;
    // Its own coarser level from 32 ft.
    ASSERT_NE(far->lod_next, nullptr) << name;
    EXPECT_EQ(far->lod_next->lod_distance, 32) << name;
    EXPECT_LE(far->lod_next->meshes[0].triangles.size(), far->meshes[0].triangles.size() + 4) << name;
  }
}

// The archive holds each name once: two generators making the same file would
// leave the game one of them at random.
TEST(GeneratedFiles, EveryNameOnce) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string error;
  ASSERT_TRUE(datagen::shared_files(&files, &error)) << error;
  std::set<std::string> seen;
  for (const auto& [name, bytes] : files) {
    std::string key = name;
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(key).second) << name << " is made twice";
  }
}

// Largest distance of a model's vertices from its x axis.
double wheel_radius(const Model& m) {
  double r = 0;
  for (const Mesh& mesh : m.meshes)
    for (const Vec3& p : mesh.positions) r = std::max(r, std::hypot(double(p.y), double(p.z)));
  return r;
}

TEST_F(GeneratedModels, WheelsHaveTheRowsRadii) {
  const Model* front = model_get("@front_wheel.jm");
  const Model* rear = model_get("@rear_wheel.jm");
  ASSERT_TRUE(front && rear);
  for (int i = 0; i < kBikeModelCount; ++i) {
    const BikeModel& m = bike_models()[i];
    EXPECT_NEAR(wheel_radius(*front), m.front_ring_radius + m.front_tube_radius,
                0.02 * (m.front_ring_radius + m.front_tube_radius))
        << m.name;
    EXPECT_NEAR(wheel_radius(*rear), m.rear_ring_radius + m.rear_tube_radius,
                0.02 * (m.rear_ring_radius + m.rear_tube_radius))
        << m.name;
  }
}

// The body's vertices selected in the rest pose, posed by skinning.
Vec3 posed_centroid(const Model& body, const datagen::RiderPose& pose, bool (*pick)(Vec3 rest)) {
  Vec3d sum;
  int n = 0;
  for (const Mesh& rest : body.meshes) {
    Mesh mesh = rest;
    EXPECT_TRUE(mesh_skin(mesh, pose.bones, 9));
    for (size_t v = 0; v < mesh.positions.size(); ++v)
      if (pick(rest.rest_positions[v])) sum = sum + to_d(mesh.positions[v]), ++n;
  }
  EXPECT_GT(n, 0);
  return n ? to_f(sum * (1.0 / n)) : Vec3{};
}

TEST_F(GeneratedModels, RiderHandsOnTheGripsAndFeetOnThePegs) {
  const Model* body = model_get("@rider_body.jm");
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->bone_count, 9);
  for (int i = 0; i < kBikeModelCount; ++i) {
    const BikeModel& m = bike_models()[i];
    const datagen::RiderPose pose = datagen::rider_build_pose(m);
    // The fists, beyond four fifths of the forearm, and the soles.
    static float hand_from, sole_below;
    hand_from = std::fabs(m.skeleton_points[0].x) + 0.8f * m.limb_lengths[1];
    sole_below = m.skeleton_points[4].y - m.limb_lengths[3] + 0.08f;
    const Vec3 hands[2] = {posed_centroid(*body, pose, [](Vec3 p) { return p.x < -hand_from; }),
                           posed_centroid(*body, pose, [](Vec3 p) { return p.x > hand_from; })};
    const Vec3 feet[2] = {posed_centroid(*body, pose, [](Vec3 p) { return p.y < sole_below && p.x < 0; }),
                          posed_centroid(*body, pose, [](Vec3 p) { return p.y < sole_below && p.x > 0; })};
    for (int s = 0; s < 2; ++s) {
      EXPECT_LT(length(hands[s] - pose.grips[s]), 0.2f) << m.name << " hand " << s;
      EXPECT_LT(length(feet[s] - pose.pegs[s]), 0.2f) << m.name << " foot " << s;
    }
  }
}

// The weights as written: nine per vertex, summing to 1, at most four used.
TEST_F(GeneratedModels, RiderWeightsAsWritten) {
  for (const char* name : {"@rider_body.jm", "@rider_body_lod5.jm", "@rider_body_fp.jm", "@rider_plate.jm",
                           "@rider_body_far.jm", "@rider_plate_far.jm"}) {
    std::optional<std::string> text = file_to_string(name);
    ASSERT_TRUE(text) << name;
    std::istringstream in(*text);
    std::string magic, skeleton;
    int bones = 0;
    in >> magic >> bones >> skeleton;
    ASSERT_EQ(magic, "JM2") << name;
    ASSERT_EQ(bones, 9) << name;
    int vertices_seen = 0;
    float header[5];
    int nv = 0, nt = 0;
    while (in >> header[0] >> header[1] >> header[2] >> header[3] >> header[4] >> nv >> nt) {
      for (int v = 0; v < nv; ++v) {
        float f[8], sum = 0;
        int used = 0;
        for (float& x : f) in >> x;
        for (int b = 0; b < 9; ++b) {
          float w = 0;
          in >> w;
          EXPECT_GE(w, 0) << name;
          sum += w;
          used += w > 0;
        }
        EXPECT_NEAR(sum, 1, 1e-3) << name << " vertex " << v;
        EXPECT_LE(used, 4) << name << " vertex " << v;
        ++vertices_seen;
      }
      for (int t = 0; t < 3 * nt; ++t) in >> header[0];
    }
    EXPECT_GT(vertices_seen, 0) << name;
    // And the reader sees nine bones, each vertex's weights naming only them.
    const Model* m = model_get(name);
    ASSERT_NE(m, nullptr);
    for (const Mesh& mesh : m->meshes)
      for (const auto& idx : mesh.bone_indices)
        for (uint8_t b : idx) EXPECT_LT(b, 9);
  }
}

// Distance of p from the line through a along the unit direction d.
float line_distance(Vec3 p, Vec3 a, Vec3 d) {
  const Vec3 r = p - a;
  return length(r - d * dot(r, d));
}

// Distance from p to the triangle abc (to its inside or its nearest edge).
float triangle_distance(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 n = normalized(cross(b - a, c - a));
  const Vec3 q = p - n * dot(p - a, n);
  const bool inside = dot(cross(b - a, q - a), n) >= 0 && dot(cross(c - b, q - b), n) >= 0 &&
                      dot(cross(a - c, q - c), n) >= 0;
  if (inside) return std::fabs(dot(p - a, n));
  auto segment = [&](Vec3 u, Vec3 v) {
    const Vec3 d = v - u;
    const float t = std::clamp(dot(p - u, d) / std::max(dot(d, d), 1e-12f), 0.0f, 1.0f);
    return length(p - (u + d * t));
  };
  return std::min({segment(a, b), segment(b, c), segment(c, a)});
}

TEST_F(GeneratedModels, BikePartsSitOnTheirBodies) {
  const BikeModel& m = bike_models()[13];
  // Chrome inner fork tubes run along the steering axis, one each side.
  const Model* lower = model_get(m.fork_lower_model);
  ASSERT_NE(lower, nullptr);
  ASSERT_TRUE(lower->has_chrome);
  const Vec3 axis = normalized(m.fork_upper_pos - m.fork_lower_pos);
  const Vec3 axle = m.front_wheel_pos - m.fork_lower_pos;  // the legs reach the axle
  int chrome = 0;
  for (const Mesh& mesh : lower->meshes) {
    if (!mesh.chrome()) continue;
    for (const Vec3& p : mesh.positions) {
      const float side = p.x < 0 ? -1.0f : 1.0f;
      const Vec3 leg = axle + Vec3{side * m.fork_spacing / 2 - axle.x, 0, 0};
      EXPECT_LT(line_distance(p, leg, axis), m.fork_spacing / 8 + 0.01f);
      ++chrome;
    }
  }
  EXPECT_GT(chrome, 0);
  // Chrome comes after every ordinary mesh, so the ordinary pass draws them all.
  int chrome_meshes = 0;
  for (const Mesh& mesh : lower->meshes) chrome_meshes += mesh.chrome();
  EXPECT_EQ(model_ordinary_mesh_count(*lower), int(lower->meshes.size()) - chrome_meshes);

  // The swingarm reaches from its pivot to the rear axle.
  const Model* arm = model_get(m.swingarm_model);
  ASSERT_NE(arm, nullptr);
  auto nearest = [](const Model& model, Vec3 target) {
    float best = 1e9f;
    for (const Mesh& mesh : model.meshes)
      for (const auto& t : mesh.triangles)
        best = std::min(best, triangle_distance(target, mesh.positions[size_t(t[0])],
                                                mesh.positions[size_t(t[1])], mesh.positions[size_t(t[2])]));
    return best;
  };
  EXPECT_LT(nearest(*arm, m.swingarm_pivot - m.swingarm_pos), 0.15f);
  EXPECT_LT(nearest(*arm, m.rear_wheel_pos - m.swingarm_pos), 0.15f);
  // Foot pegs on the frame, grips on the bars.
  const Model* frame = model_get(m.frame_model);
  const Model* upper = model_get(m.fork_upper_model);
  ASSERT_TRUE(frame && upper);
  EXPECT_TRUE(frame->has_chrome);  // the exhaust
  for (int s = 0; s < 2; ++s) {
    EXPECT_LT(nearest(*frame, m.peg_points[s]), 0.1f);
    EXPECT_LT(nearest(*upper, m.grip_points[s]), 0.1f);
  }
}

TEST_F(GeneratedModels, StartingGateMatchesItsShape) {
  const Model* gate = model_get("@startgate.jm");
  ASSERT_NE(gate, nullptr);
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const Mesh& mesh : gate->meshes)
    for (const Vec3& p : mesh.positions) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  std::optional<std::string> shape = file_to_string("@startgate.shp");
  ASSERT_TRUE(shape);
  std::istringstream in(*shape);
  int n = 0;
  in >> n;
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    float c[3], r, rest[3];
    in >> c[0] >> c[1] >> c[2] >> r >> rest[0] >> rest[1] >> rest[2];
    // Every sphere of the shape lies on the gate's plate: within its width
    // and length, and close to it (the shape may sit sunk under the plate, so
    // that tyres roll over a dropped gate).
    EXPECT_GE(c[0] - r, lo.x - 0.5f);
    EXPECT_LE(c[0] + r, hi.x + 0.5f);
    EXPECT_GE(c[2], lo.z);
    EXPECT_LE(c[2], hi.z);
    EXPECT_LT(std::fabs(c[1]), 1.5f);
  }
  for (const char* name : {"@haybale.jm", "@tent.jm", "@banner.jm", "@flagger.jm"})
    EXPECT_NE(model_get(name), nullptr);
  for (const char* name : {"@startgate.ppm", "@haybale.png", "@tent.png", "@banner.png", "@tree.png",
                           "@tree2.png", "@flagger.png", "@spectators.png"}) {
    std::string why;
    EXPECT_TRUE(picture_loads(name, &why)) << name << " " << why;
  }
}

}  // namespace
}  // namespace rv
