#pragma once
// Models: triangle meshes read from ".jm" files (see jm_format.h), optionally
// skinned by up to 32 bones, with two material kinds besides the ordinary lit
// one (flat self-coloured, shininess -2, and chrome, shininess -1, drawn only in
// the reflective pass).
//
// Everything here is plain data and arithmetic: parsing, tangents, uv
// densities, processor skinning, the chrome lookup, level-of-detail choice and
// the POV-Ray text. The cache is model_cache.h; GL drawing sits on top of both.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec.h"

namespace rv {

struct UV {
  float u = 0, v = 0;
};

struct Mesh {
  int vertex_count = 0, triangle_count = 0;
  int bone_count = 0;  // of the model; 0 = rigid
  // Material colour r, g, b and alpha (alpha is 1 unless shininess < 0).
  float specular[4] = {1, 1, 1, 1};
  float shininess = 32;

  // The live vertex data (posed by mesh_skin for skinned meshes).
  std::vector<Vec3> positions, normals, tangents;
  // Skinned meshes only: the untouched rest pose that skinning starts from.
  std::vector<Vec3> rest_positions, rest_normals, rest_tangents;
  std::vector<UV> uvs;                             // v counts from the picture's top (1 - v of the file)
  std::vector<std::array<float, 4>> bone_weights;  // skinned meshes only
  std::vector<std::array<uint8_t, 4>> bone_indices;
  std::vector<std::array<int, 3>> triangles;

  // Largest change of u (of v) per unit length over the edges at least 1/16 long.
  float uv_density_u = 0, uv_density_v = 0;
  // Compiled GL drawing of this mesh, 0 = none; owned by the drawing layer.
  unsigned display_list = 0;

  bool chrome() const { return shininess == -1; }
  bool flat() const { return shininess == -2; }
};

struct Model {
  std::string name;  // the file name it was requested by
  int generation = 0;
  bool has_chrome = false;
  int bone_count = 0;
  // Largest densities over the meshes.
  float uv_density_u = 0, uv_density_v = 0;
  // A level-of-detail model is used from this distance on; the chain runs from
  // the base model through ever coarser ones and is owned by the base model.
  float lod_distance = 0;
  std::unique_ptr<Model> lod_next;
  std::vector<Mesh> meshes;
};

// Parses a ".jm" file's bytes into out (which is replaced). name is used in the
// warnings, which are appended to warnings without a trailing newline. Returns
// false when the bytes are not a model: a bad header, or a first mesh that is
// malformed or incomplete. Later meshes that fail end the list silently.
// Every count is checked against what the bytes can hold before anything is
// allocated; non-finite numbers make a mesh fail.
bool jm_parse(std::string_view bytes, const char* name, Model* out, std::vector<std::string>* warnings);

// Vertex tangents from the positions, normals, uvs and triangles.
void mesh_compute_tangents(Mesh& m);
// The uv densities of a mesh.
void mesh_compute_uv_density(Mesh& m);

// The meshes the ordinary pass draws: those before the first chrome mesh (a
// chrome mesh and everything after it belong to the reflective pass only).
int model_ordinary_mesh_count(const Model& m);

// The distance from the model's origin to its farthest vertex, over every
// level of detail (rest poses of skinned meshes).
float model_radius(const Model& m);

// Where a copy of a model stands: its position and rotation (row-major; its
// columns are the model's axes in the world).
struct Placement {
  Vec3 position;
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
};
// One model holding a copy of m at every placement, in world coordinates: its
// mesh i gathers mesh i of every copy (they share the material). Rest poses of
// skinned meshes are copied; the result has no bones and no coarser levels.
Model model_merge_placed(const Model& m, const std::vector<Placement>& at);

// A bone of a posed skeleton: vertices bound to it move from rest position r to
// axes[0]*(r - centre).x + axes[1]*(r - centre).y + axes[2]*(r - centre).z + translation.
struct Bone {
  Vec3 centre;
  Vec3 translation;
  Vec3 axes[3];  // the images of the model's x, y and z axes
};

// Poses a skinned mesh on the processor from its rest copy: positions move with
// the weighted bones, normals and tangents turn with them. Does nothing and
// returns false unless bone_count equals the mesh's bone count.
bool mesh_skin(Mesh& m, const Bone* bones, int bone_count);

// The angular environment map's texture coordinates for a unit direction (y up):
// the centre looks straight up, the rim straight down.
UV chrome_uv(Vec3 direction);
// The per-vertex chrome uvs of a mesh seen from eye (in the model's frame):
// the eye-to-vertex ray reflected about the vertex normal, turned into the
// world by rotation (row-major, its columns the model's axes in the world).
void mesh_chrome_uvs(const Mesh& m, Vec3 eye, const float rotation[9], std::vector<UV>* out);

// The level of detail to draw at a distance, for a level-of-detail scale and
// bias: from the model, step on while the next level's distance minus the bias
// is at most 0 or at most scale * distance.
const Model* model_choose_lod(const Model* m, float distance, float scale, float bias);

// A level-of-detail file found for a model name.
struct LodFile {
  std::string name;  // "@" + the file name without a trailing ".gz"
  int level = 0;     // N of "_lod<N>": used from 2^N on
};
// The level-of-detail files of a data-home model name ("@dir/statue.jm") among
// the names of the data index (without "@"): "dir/statue_lod<N>.jm", also
// gzipped. Names are compared without case. Empty unless the name starts with
// "@" and has an extension.
std::vector<LodFile> model_lod_files(const char* name, const char* const* index_names);

struct TextureLimits {
  int width = 0, height = 0;
};
// The largest texture sizes worth keeping for the model: size / density in each
// direction, at most 8192.
TextureLimits model_texture_limits(const Model& m, int texture_size);

// POV-Ray "mesh2" text of the model (a union of blocks for several meshes).
std::string model_pov_text(const Model& m);

}  // namespace rv
