#pragma once
// Writing ".jm" model text (the data tool makes the default models with it).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/vec.h"

namespace rv {

struct JmMaterial {
  float shininess = 32;  // -1 chrome, -2 flat self-coloured
  float alpha = 1;       // read only for chrome and flat meshes
  float r = 1, g = 1, b = 1;
};

struct JmVertex {
  Vec3 position, normal;
  float u = 0, v = 0;  // v = 1 at the picture's top row
  // Skinned models: up to four bones and their weights (weight 0 = unused).
  std::array<uint8_t, 4> bones{};
  std::array<float, 4> weights{};
};

struct JmMesh {
  JmMaterial material;
  std::vector<JmVertex> vertices;
  std::vector<std::array<int, 3>> triangles;
};

enum class JmVersion {
  Headerless,  // the oldest form: one mesh, default material
  Rigid,       // "JM1"
  Skinned,     // "JM2"
};

struct JmModel {
  int bone_count = 0;  // JM2 only
  std::string skeleton = "skeleton";
  std::vector<JmMesh> meshes;
};

// The model as text of the given version. False (out untouched) when it cannot
// be written that way: a headerless model of other than one mesh, more than 32
// bones or a bone outside them, a skeleton name that is not one word, a triangle
// outside its mesh's vertices, or a number that is not finite.
bool jm_write(const JmModel& model, JmVersion version, std::string* out);

}  // namespace rv
