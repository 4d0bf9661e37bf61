#include "render/model_draw.h"

#include <algorithm>
#include <array>
#include <vector>

#include "files/settings.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/model/model_cache.h"
#include "render/shaders.h"
#include "sys/log.h"

namespace rv {

const float kModelIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace {

struct DrawState {
  Vec3 eye;
  bool vertex_arrays = true;
  ModelCounters counters;
  // Per-draw scratch: chrome texture coordinates, bone indexes as floats, the
  // bone uniforms.
  std::vector<UV> chrome_uvs;
  // Merged draws: the world's vertices and the triangles over them.
  std::vector<Vec3> merged_positions, merged_normals;
  std::vector<UV> merged_uvs;
  std::vector<std::array<int, 3>> merged_triangles;
  std::vector<std::array<float, 4>> bone_floats;
  float centres[kMaxBones * 3], translations[kMaxBones * 3], rotations[kMaxBones * 9];
};
DrawState g;

bool shaders_in_use() {
  return gl_switches().shaders_on;
}

// The attributes the programs read besides position, normal and uv: the
// tangent on unit 1, bone weights and indexes on units 2 and 3.
bool extra_attributes() {
  return shaders_in_use() && rgl().MultiTexCoord4fARB && rgl().ClientActiveTextureARB;
}

// Which copy of the vertices a draw sends: a skinned mesh's display list holds
// the rest pose that the program moves.
struct VertexSource {
  const std::vector<Vec3>* positions;
  const std::vector<Vec3>* normals;
  const std::vector<Vec3>* tangents;
  const std::vector<UV>* uvs;
};

VertexSource live_vertices(const Mesh& m, const std::vector<UV>* uvs) {
  return {&m.positions, &m.normals, &m.tangents, uvs ? uvs : &m.uvs};
}

VertexSource rest_vertices(const Mesh& m) {
  if (m.bone_count > 0 && m.rest_positions.size() == m.positions.size())
    return {&m.rest_positions, &m.rest_normals, &m.rest_tangents, &m.uvs};
  return live_vertices(m, nullptr);
}

float bone_index_float(const Mesh& m, size_t v, int k) {
  return m.bone_indices.size() > v ? float(m.bone_indices[v][size_t(k)]) : 0.0f;
}

void send_immediate(const Mesh& m, const VertexSource& src) {
  const RenderGl& f = rgl();
  const bool extra = extra_attributes();
  const bool skinned = extra && m.bone_weights.size() == src.positions->size();
  f.Begin(GL_TRIANGLES);
  for (const std::array<int, 3>& t : m.triangles) {
    for (int k = 0; k < 3; ++k) {
      const size_t v = size_t(t[size_t(k)]);
      const Vec3& n = (*src.normals)[v];
      const UV& uv = (*src.uvs)[v];
      f.Normal3f(n.x, n.y, n.z);
      f.TexCoord2f(uv.u, uv.v);
      if (extra) {
        const Vec3& tg = (*src.tangents)[v];
        f.MultiTexCoord3fARB(GL_TEXTURE1_ARB, tg.x, tg.y, tg.z);
        if (skinned) {
          const std::array<float, 4>& w = m.bone_weights[v];
          f.MultiTexCoord4fARB(GL_TEXTURE2_ARB, w[0], w[1], w[2], w[3]);
          f.MultiTexCoord4fARB(GL_TEXTURE3_ARB, bone_index_float(m, v, 0), bone_index_float(m, v, 1),
                               bone_index_float(m, v, 2), bone_index_float(m, v, 3));
        } else {
          f.MultiTexCoord4fARB(GL_TEXTURE2_ARB, 0, 0, 0, 0);
        }
      }
      const Vec3& p = (*src.positions)[v];
      f.Vertex3f(p.x, p.y, p.z);
    }
  }
  f.End();
}

void send_arrays(const Mesh& m, const VertexSource& src) {
  const RenderGl& f = rgl();
  const bool extra = extra_attributes();
  const bool skinned = extra && m.bone_weights.size() == src.positions->size();
  f.EnableClientState(GL_VERTEX_ARRAY);
  f.EnableClientState(GL_NORMAL_ARRAY);
  f.VertexPointer(3, GL_FLOAT, sizeof(Vec3), src.positions->data());
  f.NormalPointer(GL_FLOAT, sizeof(Vec3), src.normals->data());
  if (f.ClientActiveTextureARB) f.ClientActiveTextureARB(GL_TEXTURE0_ARB);
  f.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  f.TexCoordPointer(2, GL_FLOAT, sizeof(UV), src.uvs->data());
  if (extra) {
    f.ClientActiveTextureARB(GL_TEXTURE1_ARB);
    f.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    f.TexCoordPointer(3, GL_FLOAT, sizeof(Vec3), src.tangents->data());
    if (skinned) {
      g.bone_floats.resize(src.positions->size());
      for (size_t v = 0; v < g.bone_floats.size(); ++v)
        for (int k = 0; k < 4; ++k) g.bone_floats[v][size_t(k)] = bone_index_float(m, v, k);
      f.ClientActiveTextureARB(GL_TEXTURE2_ARB);
      f.EnableClientState(GL_TEXTURE_COORD_ARRAY);
      f.TexCoordPointer(4, GL_FLOAT, sizeof(std::array<float, 4>), m.bone_weights.data());
      f.ClientActiveTextureARB(GL_TEXTURE3_ARB);
      f.EnableClientState(GL_TEXTURE_COORD_ARRAY);
      f.TexCoordPointer(4, GL_FLOAT, sizeof(std::array<float, 4>), g.bone_floats.data());
    } else {
      f.MultiTexCoord4fARB(GL_TEXTURE2_ARB, 0, 0, 0, 0);
    }
  }
  f.DrawElements(GL_TRIANGLES, GLsizei(m.triangles.size() * 3), GL_UNSIGNED_INT, m.triangles.data());
  if (extra) {
    for (GLenum unit : {GL_TEXTURE3_ARB, GL_TEXTURE2_ARB, GL_TEXTURE1_ARB}) {
      f.ClientActiveTextureARB(unit);
      f.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  if (f.ClientActiveTextureARB) f.ClientActiveTextureARB(GL_TEXTURE0_ARB);
  f.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  f.DisableClientState(GL_NORMAL_ARRAY);
  f.DisableClientState(GL_VERTEX_ARRAY);
}

// A display list is worth compiling when the vertices never change on the
// processor: with programs for every mesh (they skin), else for rigid lit
// meshes. A skinned mesh drawn without a program is posed on the processor, so
// its list (of the rest pose) is passed over then.
bool wants_list(const Mesh& m) {
  if (m.bone_count > 0) return shaders_in_use() && shader_current() != kProgramFixed;
  return shaders_in_use() || m.shininess >= 0;
}

void send(Mesh& m, const std::vector<UV>* uvs) {
  const RenderGl& f = rgl();
  if (m.triangles.empty()) return;
  g.counters.vertices += uint64_t(m.vertex_count);
  g.counters.triangles += uint64_t(m.triangles.size());
  g.counters.draws++;
  if (!uvs && wants_list(m)) {
    if (!m.display_list) {
      const GLuint list = f.GenLists(1);
      if (list) {
        f.NewList(list, GL_COMPILE);
        send_immediate(m, rest_vertices(m));
        f.EndList();
        m.display_list = list;
      }
    }
    if (m.display_list) {
      f.CallList(m.display_list);
      return;
    }
  }
  const VertexSource src = live_vertices(m, uvs);
  if (g.vertex_arrays)
    send_arrays(m, src);
  else
    send_immediate(m, src);
}

// The bone uniforms of the current program: every draw sets them, so a rigid
// model never inherits the pose of the skinned one before it.
void load_bones(const Bone* bones, int count) {
  const int n = bones && count > 0 ? std::min(count, kMaxBones) : 0;
  for (int b = 0; b < n; ++b) {
    const Bone& bone = bones[b];
    const float c[3] = {bone.centre.x, bone.centre.y, bone.centre.z};
    const float t[3] = {bone.translation.x, bone.translation.y, bone.translation.z};
    for (int k = 0; k < 3; ++k) {
      g.centres[b * 3 + k] = c[k];
      g.translations[b * 3 + k] = t[k];
      const Vec3& a = bone.axes[k];
      g.rotations[b * 9 + k * 3 + 0] = a.x;
      g.rotations[b * 9 + k * 3 + 1] = a.y;
      g.rotations[b * 9 + k * 3 + 2] = a.z;
    }
  }
  shader_set_bones(n > 0 ? count : 0, g.centres, g.translations, g.rotations);
}

// Poses the mesh for this draw: by the program when one is current, else on the
// processor when the bones fit the model.
void pose(Mesh& m, const Bone* bones, int count) {
  if (shader_current() != kProgramFixed) {
    load_bones(bones, m.bone_count > 0 ? count : 0);
    return;
  }
  if (bones && count > 0 && count == m.bone_count) mesh_skin(m, bones, count);
}

const Model* choose_lod(const Model* m, Vec3 position) {
  const DetailValues& d = detail_values();
  return model_choose_lod(m, length(position - g.eye), float(d.model_lod_scale), float(d.model_lod_bias));
}

// Model space to the world: the rotation's columns are the model's axes.
void push_transform(Vec3 p, const float r[9]) {
  const RenderGl& f = rgl();
  const float m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, p.x, p.y, p.z, 1};
  f.PushMatrix();
  f.MultMatrixf(m);
}

// A flat self-coloured mesh shows its own colour alone: the light's ambient
// term carries it, everything else is black. What the scene set is put back.
struct FlatMaterial {
  float global_ambient[4], light_ambient[4], diffuse[4];
  void begin(const Mesh& m) {
    const RenderGl& f = rgl();
    static const float kBlack[4] = {0, 0, 0, 1};
    f.GetFloatv(GL_LIGHT_MODEL_AMBIENT, global_ambient);
    f.GetLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
    f.GetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    f.LightModelfv(GL_LIGHT_MODEL_AMBIENT, kBlack);
    f.Lightfv(GL_LIGHT0, GL_AMBIENT, m.specular);
    const float black_alpha[4] = {0, 0, 0, diffuse[3]};
    f.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black_alpha);
    f.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
    f.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 1);
  }
  void end() const {
    const RenderGl& f = rgl();
    f.LightModelfv(GL_LIGHT_MODEL_AMBIENT, global_ambient);
    f.Lightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
    f.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  }
};

void delete_lists(Model& m) {
  for (Model* at = &m; at; at = at->lod_next.get()) {
    for (Mesh& mesh : at->meshes) {
      if (mesh.display_list && render_gl_ready()) rgl().DeleteLists(mesh.display_list, 1);
      mesh.display_list = 0;
    }
  }
}

}  // namespace

void model_set_eye(Vec3 eye) {
  g.eye = eye;
}

Vec3 model_eye() {
  return g.eye;
}

void model_set_vertex_arrays(bool on) {
  g.vertex_arrays = on;
}

void model_draw(Model* model, Vec3 position, const float rotation[9], const Bone* bones, int bone_count) {
  if (!model || !render_gl_ready()) return;
  Model* m = const_cast<Model*>(choose_lod(model, position));
  const RenderGl& f = rgl();
  push_transform(position, rotation);
  const int ordinary = model_ordinary_mesh_count(*m);
  for (int i = 0; i < ordinary; ++i) {
    Mesh& mesh = m->meshes[size_t(i)];
    pose(mesh, bones, bone_count);
    if (mesh.flat()) {
      FlatMaterial flat;
      flat.begin(mesh);
      send(mesh, nullptr);
      flat.end();
      continue;
    }
    const float specular[4] = {mesh.specular[0], mesh.specular[1], mesh.specular[2], mesh.specular[3]};
    f.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    f.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::max(mesh.shininess, 0.125f));
    send(mesh, nullptr);
  }
  f.PopMatrix();
}

void model_draw_merged(const ModelPart* parts, int count) {
  if (!render_gl_ready() || count <= 0) return;
  g.merged_positions.clear();
  g.merged_normals.clear();
  g.merged_uvs.clear();
  g.merged_triangles.clear();
  const Mesh* material = nullptr;
  uint64_t vertices = 0;
  for (int i = 0; i < count; ++i) {
    const ModelPart& part = parts[i];
    if (!part.model) continue;
    Model* m = const_cast<Model*>(choose_lod(part.model, part.position));
    const int ordinary = model_ordinary_mesh_count(*m);
    bool flat = false;
    for (int k = 0; k < ordinary; ++k) flat = flat || m->meshes[size_t(k)].flat();
    if (flat) {
      model_draw(part.model, part.position, part.rotation, part.bones, part.bone_count);
      continue;
    }
    const float* r = part.rotation;
    for (int k = 0; k < ordinary; ++k) {
      Mesh& mesh = m->meshes[size_t(k)];
      if (mesh.triangles.empty()) continue;
      if (part.bones && part.bone_count > 0 && part.bone_count == mesh.bone_count)
        mesh_skin(mesh, part.bones, part.bone_count);
      if (!material) material = &mesh;
      const int base = int(g.merged_positions.size());
      for (size_t v = 0; v < mesh.positions.size(); ++v) {
        const Vec3 p = mesh.positions[v], n = mesh.normals[v];
        g.merged_positions.push_back({r[0] * p.x + r[1] * p.y + r[2] * p.z + part.position.x,
                                      r[3] * p.x + r[4] * p.y + r[5] * p.z + part.position.y,
                                      r[6] * p.x + r[7] * p.y + r[8] * p.z + part.position.z});
        g.merged_normals.push_back({r[0] * n.x + r[1] * n.y + r[2] * n.z,
                                    r[3] * n.x + r[4] * n.y + r[5] * n.z,
                                    r[6] * n.x + r[7] * n.y + r[8] * n.z});
        g.merged_uvs.push_back(v < mesh.uvs.size() ? mesh.uvs[v] : UV{});
      }
      for (const std::array<int, 3>& t : mesh.triangles)
        g.merged_triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
      vertices += uint64_t(mesh.vertex_count);
    }
  }
  if (g.merged_triangles.empty() || !material) return;
  const RenderGl& f = rgl();
  // A program moves nothing: the vertices are posed and placed already.
  if (shader_current() != kProgramFixed) load_bones(nullptr, 0);
  const float specular[4] = {material->specular[0], material->specular[1], material->specular[2],
                             material->specular[3]};
  f.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  f.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::max(material->shininess, 0.125f));
  g.counters.vertices += vertices;
  g.counters.triangles += uint64_t(g.merged_triangles.size());
  g.counters.draws++;
  f.EnableClientState(GL_VERTEX_ARRAY);
  f.EnableClientState(GL_NORMAL_ARRAY);
  f.VertexPointer(3, GL_FLOAT, sizeof(Vec3), g.merged_positions.data());
  f.NormalPointer(GL_FLOAT, sizeof(Vec3), g.merged_normals.data());
  if (f.ClientActiveTextureARB) f.ClientActiveTextureARB(GL_TEXTURE0_ARB);
  f.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  f.TexCoordPointer(2, GL_FLOAT, sizeof(UV), g.merged_uvs.data());
  f.DrawElements(GL_TRIANGLES, GLsizei(g.merged_triangles.size() * 3), GL_UNSIGNED_INT,
                 g.merged_triangles.data());
  f.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  f.DisableClientState(GL_NORMAL_ARRAY);
  f.DisableClientState(GL_VERTEX_ARRAY);
}

void model_draw_chrome(Model* model, Vec3 position, const float rotation[9], const Bone* bones,
                       int bone_count) {
  if (!model || !model->has_chrome || !render_gl_ready()) return;
  Model* m = const_cast<Model*>(choose_lod(model, position));
  const RenderGl& f = rgl();
  const bool program = shader_current() != kProgramFixed;
  // The eye in the model's frame: the transpose of the rotation undoes it.
  const Vec3 e = g.eye - position;
  const float* r = rotation;
  const Vec3 eye{r[0] * e.x + r[3] * e.y + r[6] * e.z, r[1] * e.x + r[4] * e.y + r[7] * e.z,
                 r[2] * e.x + r[5] * e.y + r[8] * e.z};
  push_transform(position, rotation);
  for (Mesh& mesh : m->meshes) {
    if (!mesh.chrome()) continue;
    pose(mesh, bones, bone_count);
    const float a = mesh.specular[3];
    f.Color4f(a * mesh.specular[0], a * mesh.specular[1], a * mesh.specular[2], 1);
    if (program) {
      send(mesh, nullptr);
    } else {
      mesh_chrome_uvs(mesh, eye, rotation, &g.chrome_uvs);
      send(mesh, &g.chrome_uvs);
    }
  }
  f.Color4f(1, 1, 1, 1);
  f.PopMatrix();
}

void model_free_lists(Model& m) {
  delete_lists(m);
}

void model_forget_lists(Model& m) {
  for (Model* at = &m; at; at = at->lod_next.get())
    for (Mesh& mesh : at->meshes) mesh.display_list = 0;
}

void model_purge(bool all) {
  for (std::unique_ptr<Model>& m : model_cache_take_stale(all, log_verbosity() >= 1)) delete_lists(*m);
}

ModelCounters model_counters() {
  return g.counters;
}

void model_counters_reset() {
  g.counters = ModelCounters();
}

void model_draw_reset() {
  // Their display lists died with the context.
  model_cache_take_stale(true, false);
  g = DrawState();
}

}  // namespace rv
