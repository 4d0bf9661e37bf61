#pragma once
// Drawing cached models with GL: the ordinary pass (lit meshes, flat
// self-coloured meshes) and the reflective pass (chrome meshes over an angular
// environment map), skinned on the processor or by the current shader
// program, through display lists, vertex arrays or immediate triangles; and
// the purge that deletes the display lists of models the track no longer uses.
//
// The pure half (reading, skinning, the chrome lookup, level of detail) is
// render/model; the cache is render/model/model_cache.h.
#include <cstdint>

#include "common/vec.h"
#include "render/model/model.h"

namespace rv {

// Where the frame is seen from: levels of detail are chosen by the distance
// from here, and chrome reflects the view from here.
void model_set_eye(Vec3 eye);
Vec3 model_eye();
// Off with --novertexarrays: meshes without a display list are sent as
// immediate triangles.
void model_set_vertex_arrays(bool on);

// The ordinary pass of a model at position with rotation (nine floats row by
// row; its columns are the model's axes in the world, as a body's rotation),
// posed by bone_count bones (0: rigid). Meshes from the first chrome mesh on
// are left to the reflective pass. The caller binds the textures and selects
// the program; with a program current the bones go to it, without one a
// skinned model is posed on the processor when the counts agree.
void model_draw(Model* m, Vec3 position, const float rotation[9], const Bone* bones, int bone_count);
// The reflective pass: every chrome mesh, coloured alpha x its colour, lighting
// off. The caller binds the environment picture and selects program 2 or 4;
// without a program the texture coordinates are computed per vertex here.
void model_draw_chrome(Model* m, Vec3 position, const float rotation[9], const Bone* bones, int bone_count);

// Several models drawn as one: each posed (skinned on the processor) and moved
// to its place on the processor, their ordinary meshes sent in one draw with
// the material of the first (a current program gets no bones). For small far
// things, where a draw costs more than its vertices; a part whose chosen level
// has a flat mesh is drawn by model_draw instead.
struct ModelPart {
  Model* model = nullptr;
  Vec3 position;
  const float* rotation = nullptr;  // nine floats, as model_draw's
  const Bone* bones = nullptr;
  int bone_count = 0;
};
void model_draw_merged(const ModelPart* parts, int count);

// Deletes the models not requested since the generation changed (all: every
// model) with their display lists.
void model_purge(bool all);
// Deletes the display lists of a model the cache does not hold (every level);
// model_forget_lists only forgets them (the context is gone).
void model_free_lists(Model& m);
void model_forget_lists(Model& m);

// Vertices, triangles and meshes sent since the last reset (the render statistics).
struct ModelCounters {
  uint64_t vertices = 0, triangles = 0, draws = 0;
};
ModelCounters model_counters();
void model_counters_reset();

// The identity rotation, for models drawn unturned.
extern const float kModelIdentity[9];

// Forgets the drawing state and every cached model without GL calls (tests;
// the context is gone with the display lists).
void model_draw_reset();

}  // namespace rv
