// ".jm" models: reading the three versions, the writer, the faults the reader
// mends, tangents, skinning, the chrome lookup and the POV-Ray text.
#include "render/model/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/model/jm_format.h"
#include "render/model/jm_writer.h"

namespace rv {
namespace {

struct Parsed {
  bool ok = false;
  Model model;
  std::vector<std::string> warnings;
};

Parsed parse(const std::string& text, const char* name = "test.jm") {
  Parsed p;
  p.ok = jm_parse(text, name, &p.model, &p.warnings);
  return p;
}

// Two triangles of a unit square in the z = 0 plane, u along x and v along y.
JmMesh square() {
  JmMesh m;
  const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : xy) {
    JmVertex v;
    v.position = {c[0], c[1], 0};
    v.normal = {0, 0, 1};
    v.u = c[0];
    v.v = c[1];
    m.vertices.push_back(v);
  }
  m.triangles = {{0, 1, 2}, {0, 2, 3}};
  return m;
}

void expect_same_mesh(const Mesh& a, const Mesh& b) {
  ASSERT_EQ(a.vertex_count, b.vertex_count);
  ASSERT_EQ(a.triangles, b.triangles);
  for (size_t i = 0; i < a.positions.size(); ++i) {
    EXPECT_EQ(a.positions[i].x, b.positions[i].x);
    EXPECT_EQ(a.positions[i].y, b.positions[i].y);
    EXPECT_EQ(a.normals[i].z, b.normals[i].z);
    EXPECT_EQ(a.uvs[i].u, b.uvs[i].u);
    EXPECT_EQ(a.uvs[i].v, b.uvs[i].v);
    EXPECT_EQ(a.tangents[i].x, b.tangents[i].x);
  }
  EXPECT_EQ(a.shininess, b.shininess);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a.specular[k], b.specular[k]);
}

TEST(JmFormats, AllThreeVersionsReadTheSameMesh) {
  JmModel m;
  m.meshes.push_back(square());
  m.meshes[0].material = {jm::kDefaultShininess, 1, 1, 1, 1};
  std::string old_text, jm1, jm2;
  ASSERT_TRUE(jm_write(m, JmVersion::Headerless, &old_text));
  ASSERT_TRUE(jm_write(m, JmVersion::Rigid, &jm1));
  ASSERT_TRUE(jm_write(m, JmVersion::Skinned, &jm2));
  EXPECT_EQ(jm1.substr(0, 4), "JM1\n");
  EXPECT_EQ(jm2.substr(0, 16), "JM2 0 skeleton\n3");

  Parsed a = parse(old_text), b = parse(jm1), c = parse(jm2);
  ASSERT_TRUE(a.ok && b.ok && c.ok);
  ASSERT_EQ(a.model.meshes.size(), 1u);
  ASSERT_EQ(b.model.meshes.size(), 1u);
  ASSERT_EQ(c.model.meshes.size(), 1u);
  expect_same_mesh(a.model.meshes[0], b.model.meshes[0]);
  expect_same_mesh(a.model.meshes[0], c.model.meshes[0]);

  const Mesh& mesh = a.model.meshes[0];
  EXPECT_EQ(mesh.triangle_count, 2);
  // v is kept counted from the picture's top.
  EXPECT_EQ(mesh.uvs[3].v, 0.0f);
  EXPECT_EQ(mesh.uvs[0].v, 1.0f);
  // u runs along x: so does every tangent.
  for (const Vec3& t : mesh.tangents) EXPECT_NEAR(t.x, 1, 1e-6);
  // Unit square, uv 0..1 over length 1 (and the diagonal is longer).
  EXPECT_FLOAT_EQ(a.model.uv_density_u, 1);
  EXPECT_FLOAT_EQ(a.model.uv_density_v, 1);
  EXPECT_TRUE(a.warnings.empty());
}

TEST(JmFormats, MaterialAndMeshList) {
  // Alpha only counts for chrome and flat meshes; the list ends at the first
  // mesh that does not read completely.
  const std::string text =
      "JM1\n"
      "16 0.5 0.2 0.3 0.4 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
      "-1 0.5 0.6 0.6 0.6 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
      "-2 1 1 0 0 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1\n";
  Parsed p = parse(text);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.model.meshes.size(), 2u);
  EXPECT_EQ(p.model.meshes[0].specular[3], 1.0f);
  EXPECT_EQ(p.model.meshes[0].specular[0], 0.2f);
  EXPECT_EQ(p.model.meshes[1].specular[3], 0.5f);
  EXPECT_TRUE(p.model.has_chrome);
  EXPECT_EQ(p.model.bone_count, 0);
}

TEST(JmFormats, ChromeMeshHidesLaterMeshesFromTheOrdinaryPass) {
  JmModel m;
  for (float shininess : {16.0f, -1.0f, 16.0f, -2.0f}) {
    m.meshes.push_back(square());
    m.meshes.back().material.shininess = shininess;
  }
  std::string text;
  ASSERT_TRUE(jm_write(m, JmVersion::Rigid, &text));
  Parsed p = parse(text);
  ASSERT_EQ(p.model.meshes.size(), 4u);
  EXPECT_EQ(model_ordinary_mesh_count(p.model), 1);
  EXPECT_TRUE(p.model.has_chrome);
  m.meshes.erase(m.meshes.begin() + 1);
  ASSERT_TRUE(jm_write(m, JmVersion::Rigid, &text));
  Parsed q = parse(text);
  EXPECT_EQ(model_ordinary_mesh_count(q.model), 3);
  EXPECT_FALSE(q.model.has_chrome);
}

// One vertex of a five-bone model with the given weights.
std::string five_bone_vertex(const char* weights) {
  std::string text = "JM2 5 body\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0 ";
  text += weights;
  text += "\n1 0 0 0 0 1 1 0 0 0 0 0 0\n0 1 0 0 0 1 0 1 0 0 0 0 0\n0 1 2\n";
  return text;
}

TEST(JmWeights, KeepTheFourLargest) {
  struct Case {
    const char* weights;
    float expect[5];  // per bone, after normalising
    bool warns;
  } cases[] = {
      {"0.1 0.2 0.3 0.4 0.5", {0, 0.2f / 1.4f, 0.3f / 1.4f, 0.4f / 1.4f, 0.5f / 1.4f}, true},
      // A smaller fifth weight must not push out a larger one.
      {"0.5 0.4 0.3 0.2 0.1", {0.5f / 1.4f, 0.4f / 1.4f, 0.3f / 1.4f, 0.2f / 1.4f, 0}, true},
      {"0.3 0 -1 0.1 0", {0.75f, 0, 0, 0.25f, 0}, false},
  };
  for (const Case& c : cases) {
    Parsed p = parse(five_bone_vertex(c.weights), "rider.jm");
    ASSERT_TRUE(p.ok) << c.weights;
    const Mesh& m = p.model.meshes[0];
    ASSERT_EQ(m.bone_count, 5);
    float per_bone[5] = {};
    for (size_t k = 0; k < 4; ++k) per_bone[m.bone_indices[0][k]] += m.bone_weights[0][k];
    for (int b = 0; b < 5; ++b) EXPECT_NEAR(per_bone[b], c.expect[b], 1e-6) << c.weights << " bone " << b;
    EXPECT_EQ(p.warnings.size(), c.warns ? 1u : 0u) << c.weights;
    if (c.warns) {
      EXPECT_EQ(p.warnings[0], "Warning: vertex with more than 4 bone influences in 'rider.jm'");
    }
  }
  // No positive weight at all: four equal shares.
  Parsed p = parse(five_bone_vertex("0 0 0 0 0"));
  for (float w : p.model.meshes[0].bone_weights[0]) EXPECT_EQ(w, 0.25f);
}

TEST(JmWeights, OneWarningPerMesh) {
  std::string text = "JM2 5 body\n8 1 1 1 1 3 1\n";
  for (int i = 0; i < 3; ++i) text += "0 0 0 0 0 1 0 0 0.1 0.2 0.3 0.4 0.5\n";
  text += "0 1 2\n";
  text += text.substr(text.find('\n') + 1);  // the same mesh again
  Parsed p = parse(text);
  ASSERT_EQ(p.model.meshes.size(), 2u);
  int influence_warnings = 0;
  for (const std::string& w : p.warnings)
    influence_warnings += w.find("bone influences") != std::string::npos;
  EXPECT_EQ(influence_warnings, 2);
}

TEST(JmTriangles, DroppedAndCountedOncePerFile) {
  const std::string mesh =
      "4 4\n"
      "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n2 0 0 0 0 1 1 1\n"
      "0 1 2\n"  // kept
      "0 1 3\n"  // collinear: no area
      "0 1 4\n"  // past the last vertex
      "0 -1 2\n";
  Parsed p = parse(mesh, "gate.jm");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.model.meshes[0].triangle_count, 1);
  ASSERT_EQ(p.warnings.size(), 1u);
  EXPECT_EQ(p.warnings[0], "3 degenerate triangles deleted in gate.jm");

  // Two meshes, one message with the total.
  std::string two = "JM1\n1 1 1 1 1 " + mesh + "1 1 1 1 1 " + mesh;
  Parsed q = parse(two, "gate.jm");
  ASSERT_EQ(q.model.meshes.size(), 2u);
  ASSERT_EQ(q.warnings.size(), 1u);
  EXPECT_EQ(q.warnings[0], "6 degenerate triangles deleted in gate.jm");
}

TEST(JmMalformed, RefusedOrCut) {
  const std::string v3 = "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n";
  const std::string good = "1 1 1 1 1 3 1\n" + v3 + "0 1 2\n";
  struct Case {
    std::string text;
    int meshes;  // 0: the file is refused
  } cases[] = {
      {"", 0},
      {"JM", 0},
      {"JM3\n" + good, 0},
      {"JM0\n" + good, 0},
      {" JM1\n" + good, 0},  // the magic must start the file
      {"JM1\n", 0},
      {"JM2 33 body\n" + good, 0},  // more bones than skinning supports
      {"JM2 -1 body\n" + good, 0},
      {"JM2 2\n", 0},  // no skeleton name
      {"JM1\n1 1 1 1 1 -3 1\n" + v3 + "0 1 2\n", 0},
      {"JM1\n1 1 1 1 1 3 -1\n" + v3 + "0 1 2\n", 0},
      // Counts far beyond what the file can hold are refused before allocating.
      {"JM1\n1 1 1 1 1 2000000000 2000000000\n" + v3, 0},
      {"JM1\n1 1 1 1 1 99999999999 1\n" + v3, 0},
      {"JM1\n1 1 1 1 1 3 1\n0 0 nan 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", 0},
      {"JM1\n1 1 1 1 1 3 1\n0 0 inf 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", 0},
      {"JM1\n1 1 1 1 1 3 1\n0 0 1e39 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", 0},
      {"JM1\n1 1 1 1 1 3 1\n0 0 +-1 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", 0},
      {"JM2 1 body\n1 1 1 1 1 3 1\n" + v3 + "0 1 2\n", 0},  // weights missing
      {"JM1\n1 1 1 1 1 3 1\n" + v3 + "0 1\n", 0},           // truncated triangle
      {"JM1\nnan 1 1 1 1 3 1\n" + v3 + "0 1 2\n", 0},
      {"3", 0},
      {"3 1\n" + v3, 0},
      // A later mesh that fails ends the list; what came before stays.
      {"JM1\n" + good + good + "1 1 1 1 1 3 1\n0 0 0\n", 2},
      {"JM1\n" + good + "1 1 1 1 1 3 1 junk", 1},
      {"JM1\n" + good + "1 1 1 1 1 nan 1", 1},
      {"+3 +1\n" + v3 + "0 1 2\n", 1},
      {"3 1\n" + v3 + "0 1 99999999999\n", 1},  // an unreadable index is only out of range
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.ok, c.meshes > 0) << c.text;
    if (c.meshes > 0) {
      EXPECT_EQ(int(p.model.meshes.size()), c.meshes) << c.text;
    }
  }
}

TEST(JmTangents, EqualUvsFollowTheLongerEdges) {
  // Triangle A's longer edge runs along x, triangle B's along y; the vertices
  // they share get the normalised sum.
  const std::string text =
      "4 2\n"
      "0 0 0 0 0 1 0.5 0.5\n2 0 0 0 0 1 0.5 0.5\n0 1 0 0 0 1 0.5 0.5\n2 3 0 0 0 1 0.5 0.5\n"
      "0 1 2\n1 3 2\n";
  Parsed p = parse(text);
  ASSERT_TRUE(p.ok);
  const std::vector<Vec3>& t = p.model.meshes[0].tangents;
  const float h = std::sqrt(0.5f);
  const Vec3 expect[4] = {{1, 0, 0}, {h, h, 0}, {h, h, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(t[size_t(i)].x, expect[i].x, 1e-6) << i;
    EXPECT_NEAR(t[size_t(i)].y, expect[i].y, 1e-6) << i;
    EXPECT_NEAR(t[size_t(i)].z, 0, 1e-6) << i;
  }
  // The uvs are all equal: no density either.
  EXPECT_EQ(p.model.uv_density_u, 0);
}

TEST(JmTangents, UnusedVertexGetsUnitX) {
  Parsed p = parse("4 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 0 1\n0 1 0 0 0 1 1 0\n5 5 5 0 0 1 0 0\n0 1 2\n");
  ASSERT_TRUE(p.ok);
  const std::vector<Vec3>& t = p.model.meshes[0].tangents;
  // u runs along y here.
  EXPECT_NEAR(t[0].y, 1, 1e-6);
  EXPECT_EQ(t[3].x, 1);
}

// A bar along x from 0 to 2: the left end follows bone 0, the right end bone 1,
// the middle half each.
TEST(MeshSkin, TwoBoneBar) {
  Parsed p = parse(
      "JM2 2 bar\n8 1 1 1 1 3 1\n"
      "0 0 0 0 1 0 0 0 1 0\n1 0 0 0 1 0 0.5 0 0.5 0.5\n2 0 0 0 1 0 1 0 0 1\n0 1 2\n");
  // Collinear points make no triangle, but the vertices stay.
  ASSERT_TRUE(p.ok);
  Mesh& m = p.model.meshes[0];
  ASSERT_EQ(m.vertex_count, 3);
  Bone bones[2];
  bones[0] = {{0, 0, 0}, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // Bone 1 turns a quarter about z round its centre at x = 1 and lifts by 1.
  bones[1] = {{1, 0, 0}, {1, 1, 0}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  EXPECT_FALSE(mesh_skin(m, bones, 1));  // the count must match the model's
  EXPECT_EQ(m.positions[2].x, 2);
  ASSERT_TRUE(mesh_skin(m, bones, 2));
  EXPECT_NEAR(m.positions[0].x, 0, 1e-6);
  EXPECT_NEAR(m.positions[2].x, 1, 1e-6);
  EXPECT_NEAR(m.positions[2].y, 2, 1e-6);
  EXPECT_NEAR(m.positions[1].x, 1, 1e-6);
  EXPECT_NEAR(m.positions[1].y, 0.5, 1e-6);
  // Normals turn with their bones: (0,1,0) becomes (-1,0,0) under bone 1.
  EXPECT_NEAR(m.normals[2].x, -1, 1e-6);
  EXPECT_NEAR(m.normals[1].x, -0.5, 1e-6);
  EXPECT_NEAR(m.normals[1].y, 0.5, 1e-6);
  // Skinning starts from the rest pose every time.
  bones[1] = bones[0];
  ASSERT_TRUE(mesh_skin(m, bones, 2));
  EXPECT_NEAR(m.positions[2].x, 2, 1e-6);
}

TEST(ModelRadius, FarthestVertexOverTheRestPosesAndLevels) {
  Parsed p = parse(
      "JM2 1 bar\n8 1 1 1 1 3 1\n"
      "0 0 0 0 1 0 0 0 1\n3 4 0 0 1 0 0.5 0 1\n0 0 1 0 1 0 1 0 1\n0 1 2\n");
  ASSERT_TRUE(p.ok);
  EXPECT_FLOAT_EQ(model_radius(p.model), 5);
  // A posed skinned mesh still counts from its rest pose.
  Bone far{{0, 0, 0}, {100, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ASSERT_TRUE(mesh_skin(p.model.meshes[0], &far, 1));
  EXPECT_FLOAT_EQ(model_radius(p.model), 5);
  // A coarser level reaching farther widens it.
  Parsed lod = parse("1 1\n0 0 12 0 1 0 0 0\n0 0 0\n");
  p.model.lod_next = std::make_unique<Model>(std::move(lod.model));
  EXPECT_FLOAT_EQ(model_radius(p.model), 12);
}

TEST(ModelMergePlaced, CopiesInTheWorldFromTheRestPose) {
  Parsed p = parse(
      "JM2 1 bar\n8 1 1 1 1 3 1\n"
      "0 0 0 0 1 0 0 0 1\n3 4 0 0 1 0 0.5 0 1\n0 0 1 0 1 0 1 0 1\n0 1 2\n");
  ASSERT_TRUE(p.ok);
  // A posed skinned mesh is merged as it rests.
  Bone far{{0, 0, 0}, {100, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ASSERT_TRUE(mesh_skin(p.model.meshes[0], &far, 1));
  Placement still{{0, 1, 0}};
  // A quarter turn about y: the model's x axis points along -z.
  Placement turned{{10, 0, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}};
  const Model m = model_merge_placed(p.model, {still, turned});
  ASSERT_EQ(m.meshes.size(), 1u);
  const Mesh& mesh = m.meshes[0];
  EXPECT_EQ(m.bone_count, 0);
  EXPECT_EQ(mesh.bone_count, 0);
  ASSERT_EQ(mesh.vertex_count, 6);
  auto at = [](Vec3 v) { return std::array<float, 3>{v.x, v.y, v.z}; };
  EXPECT_EQ(at(mesh.positions[1]), (std::array<float, 3>{3, 5, 0}));
  EXPECT_EQ(at(mesh.positions[4]), (std::array<float, 3>{10, 4, -3}));
  EXPECT_EQ(at(mesh.positions[5]), (std::array<float, 3>{11, 0, 0}));
  EXPECT_EQ(at(mesh.normals[4]), at(mesh.normals[1]));  // (0, 1, 0) stays up
  EXPECT_EQ(mesh.uvs[4].u, mesh.uvs[1].u);
  ASSERT_EQ(mesh.triangles.size(), 2u);
  EXPECT_EQ(mesh.triangles[1], (std::array<int, 3>{3, 4, 5}));
  EXPECT_EQ(mesh.shininess, p.model.meshes[0].shininess);
}

TEST(ChromeUv, AngularMapIncludingThePoles) {
  struct Case {
    Vec3 d;
    float u, v;
  } cases[] = {
      {{0, 1, 0}, 0.5f, 0.5f},                      // straight up: the centre
      {{1, 0, 0}, 0.75f, 0.5f},                     // horizon: a quarter turn out
      {{0, 0, -1}, 0.5f, 0.25f},                    //
      {{0, -1, 0}, 1.0f, 0.5f},                     // straight down: on the rim, not NaN
      {{1e-30f, -1, 0}, 1.0f, 0.5f},                //
      {{NAN, 0, 0}, 0.5f, 0.5f},                    //
      {{0.6f, -0.8f, 0}, 0.5f + 0.3975836f, 0.5f},  // acos(-0.8)/2pi
  };
  for (const Case& c : cases) {
    UV uv = chrome_uv(c.d);
    EXPECT_NEAR(uv.u, c.u, 1e-5) << c.d.x << " " << c.d.y << " " << c.d.z;
    EXPECT_NEAR(uv.v, c.v, 1e-5) << c.d.x << " " << c.d.y << " " << c.d.z;
  }
  // A flat mirror facing up, seen from straight above: every ray comes back up.
  Parsed p = parse("3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n0 0 1 0 1 0 0 1\n0 1 2\n");
  std::vector<UV> uvs;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh_chrome_uvs(p.model.meshes[0], {0, 10, 0}, identity, &uvs);
  EXPECT_NEAR(uvs[0].u, 0.5f, 1e-6);
  EXPECT_NEAR(uvs[0].v, 0.5f, 1e-6);
  EXPECT_TRUE(uvs[1].u > 0.5f && uvs[1].u < 0.75f);
}

TEST(ModelPov, OneTriangleExactly) {
  Parsed p = parse("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1.5 0 0 0 1 0 1\n0 1 2\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(model_pov_text(p.model),
            "mesh2 {\n"
            "\tvertex_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n"
            "\t\t<0.000000,1.500000,0.000000>\n\t}\n"
            "\tnormal_vectors {\n\t\t3\n"
            "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n"
            "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
            "\tuv_vectors {\n\t\t3\n"
            "\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.000000>\n\t}\n"
            "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
            "}\n");
  // Several meshes: one union of their blocks.
  Parsed q = parse(
      "JM1\n1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
      "1 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
  std::string text = model_pov_text(q.model);
  EXPECT_EQ(text.substr(0, 16), "union {\nmesh2 {\n");
  EXPECT_EQ(text.substr(text.size() - 6), "}\n}\n}\n");
}

TEST(ModelTextureLimits, SizeOverDensity) {
  Model m;
  m.uv_density_u = 2;  // 256 / 2
  m.uv_density_v = 0;  // no density: no limit
  EXPECT_EQ(model_texture_limits(m, 256).width, 128);
  EXPECT_EQ(model_texture_limits(m, 256).height, 8192);
  m.uv_density_v = 0.01f;  // below 256 / 8192
  EXPECT_EQ(model_texture_limits(m, 256).height, 8192);
  m.uv_density_u = 0.04f;
  EXPECT_EQ(model_texture_limits(m, 256).width, 6400);
}

TEST(JmWriter, RefusesWhatCannotBeRead) {
  JmModel two;
  two.meshes = {square(), square()};
  std::string out = "kept";
  EXPECT_FALSE(jm_write(two, JmVersion::Headerless, &out));
  JmModel m;
  m.meshes = {square()};
  m.bone_count = 33;
  EXPECT_FALSE(jm_write(m, JmVersion::Skinned, &out));
  m.bone_count = 2;
  m.meshes[0].vertices[0].bones = {2, 0, 0, 0};
  m.meshes[0].vertices[0].weights = {1, 0, 0, 0};
  EXPECT_FALSE(jm_write(m, JmVersion::Skinned, &out));
  m.meshes[0].vertices[0].bones = {1, 0, 0, 0};
  m.skeleton = "two words";
  EXPECT_FALSE(jm_write(m, JmVersion::Skinned, &out));
  m.skeleton = "bar";
  m.meshes[0].triangles.push_back({0, 1, 4});
  EXPECT_FALSE(jm_write(m, JmVersion::Skinned, &out));
  m.meshes[0].triangles.pop_back();
  m.meshes[0].vertices[1].u = NAN;
  EXPECT_FALSE(jm_write(m, JmVersion::Rigid, &out));
  EXPECT_EQ(out, "kept");
  m.meshes[0].vertices[1].u = 1;
  ASSERT_TRUE(jm_write(m, JmVersion::Skinned, &out));
  Parsed p = parse(out);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.model.meshes[0].bone_indices[0][0], 1);
  EXPECT_EQ(p.model.meshes[0].bone_weights[0][0], 1.0f);
}

}  // namespace
}  // namespace rv
