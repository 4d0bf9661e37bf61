// The ".jm" model reader over untrusted bytes, then what the game does with a
// model it accepted: skinning, the chrome lookup and the POV-Ray text.
#include <cstdint>
#include <string>
#include <vector>

#include "render/model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::Model m;
  std::vector<std::string> warnings;
  if (!rv::jm_parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.jm", &m, &warnings))
    return 0;
  rv::Bone bones[32];
  for (int b = 0; b < 32; ++b)
    bones[b] = {{float(b), 0, 0}, {0, float(b), 0}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<rv::UV> uvs;
  for (rv::Mesh& mesh : m.meshes) {
    rv::mesh_skin(mesh, bones, m.bone_count);
    rv::mesh_chrome_uvs(mesh, {0, 10, 0}, rotation, &uvs);
  }
  (void)rv::model_pov_text(m);
  (void)rv::model_texture_limits(m, 256);
  return 0;
}
