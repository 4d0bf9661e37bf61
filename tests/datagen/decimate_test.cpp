// The welding that makes the far riders' coarse models.
#include "decimate.h"

#include <gtest/gtest.h>

#include "mesh_build.h"

namespace rv::datagen {
namespace {

// A fine tube 2 ft long and 0.5 ft thick, with a thin rod (a spoke) beside it
// inside one column of cells,
// a chrome mesh after them, on a skinned model.
JmModel fixture() {
  MeshBuilder body(JmMaterial{20, 1, 1, 1, 1}), rod(JmMaterial{6, 1, 1, 1, 1}),
      chrome(JmMaterial{-1, 1, 1, 1, 1});
  body.weigh = [](Vec3 p) {
    Weights w;
    w.bones = {1, 2, 0, 0};
    w.w = {p.z < 1 ? 1.0f : 0.5f, p.z < 1 ? 0.0f : 0.5f, 0, 0};
    return w;
  };
  tube(
      body, {v3(0, 0, 0), v3(0, 0, 1), v3(0, 0, 2)}, [](double) { return 0.25; }, 16, 24,
      UvRect{0.5f, 0, 0.75f, 0.5f}, true);
  rod.weigh = body.weigh;
  tube(
      rod, {v3(1.125, 0.125, 0), v3(1.125, 0.125, 2)}, [](double) { return 0.01; }, 4, 8,
      UvRect{0, 0, 0.25f, 0.25f}, false);
  chrome.weigh = body.weigh;
  tube(
      chrome, {v3(0, 1, 0), v3(0, 1, 1)}, [](double) { return 0.1; }, 6, 2, UvRect{}, false);
  return model_of({&body, &rod, &chrome}, 3);
}

TEST(Decimate, WeldsIntoOneCoarseMeshKeepingItsPatchesAndBones) {
  const JmModel in = fixture();
  ASSERT_EQ(in.meshes.size(), 3u);
  const JmModel out = decimate(in, 0.25f);
  EXPECT_EQ(out.bone_count, 3);
  ASSERT_EQ(out.meshes.size(), 1u) << "ordinary meshes merged, chrome left out";
  const JmMesh& m = out.meshes[0];
  EXPECT_EQ(m.material.shininess, 20) << "the material of the biggest mesh";
  EXPECT_GT(m.triangles.size(), 8u);
  EXPECT_LT(m.triangles.size() * 4, in.meshes[0].triangles.size())
      << "a quarter of the tube's triangles at most";
  for (const JmVertex& v : m.vertices) {
    // The rod thinner than a cell is gone; the tube keeps to its place and its
    // patch of the picture, and its corners keep real bone weights.
    EXPECT_LT(v.position.x, 0.5f);
    EXPECT_LE(std::abs(v.position.y), 0.3f);
    EXPECT_GE(v.position.z, -0.01f);
    EXPECT_LE(v.position.z, 2.01f);
    EXPECT_GE(v.u, 0.5f);
    EXPECT_LE(v.u, 0.75f);
    EXPECT_NEAR(v.weights[0] + v.weights[1], 1.0f, 1e-5f);
    EXPECT_NEAR(length(v.normal), 1.0f, 1e-4f);
  }
  for (const std::array<int, 3>& t : m.triangles)
    for (int k : t) ASSERT_TRUE(k >= 0 && size_t(k) < m.vertices.size());
  // The result writes as a skinned model.
  std::string text;
  EXPECT_TRUE(jm_write(out, JmVersion::Skinned, &text));
}

TEST(Decimate, AModelOfChromeAloneKeepsOneEmptyMesh) {
  MeshBuilder chrome(JmMaterial{-1, 1, 1, 1, 1});
  tube(
      chrome, {v3(0, 1, 0), v3(0, 1, 1)}, [](double) { return 0.1; }, 6, 2, UvRect{}, false);
  const JmModel out = decimate(model_of({&chrome}), 0.25f);
  ASSERT_EQ(out.meshes.size(), 1u);
  EXPECT_TRUE(out.meshes[0].triangles.empty());
}

}  // namespace
}  // namespace rv::datagen
