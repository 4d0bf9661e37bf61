#pragma once
// The ".jm" model text format, shared by the reader (the game) and the writer
// (the data tool).
//
//   JM1: "JM1", then meshes.
//   JM2: "JM2 <bone count> <skeleton name>", then meshes whose vertices carry
//        one weight per bone after the uv.
//   Headerless (oldest): "<vertex count> <triangle count>", one mesh with the
//        default material.
//
// A mesh is "<shininess> <alpha> <r> <g> <b> <vertex count> <triangle count>",
// then per vertex "x y z nx ny nz u v [weights]", then per triangle three
// vertex indexes. Tokens are separated by white space; line breaks carry no
// meaning. v runs upwards in the file (v = 1 is the picture's top row); the
// reader keeps 1 - v so that loaded uvs count rows from the top.
namespace rv::jm {

constexpr char kMagic[] = "JM";
constexpr int kVersionRigid = 1;
constexpr int kVersionSkinned = 2;

// Skinning limits: bones per model and bones a vertex follows.
constexpr int kMaxBones = 32;
constexpr int kMaxInfluences = 4;

// Numbers per vertex before the weights: position, normal, uv.
constexpr int kVertexFloats = 8;

// Shininess values with a meaning of their own.
constexpr float kShininessChrome = -1;  // drawn only in the reflective pass
constexpr float kShininessFlat = -2;    // self-coloured, unlit

// The material of headerless files.
constexpr float kDefaultShininess = 32;

// The longest skeleton name the JM2 header may carry (it is read and ignored).
constexpr int kSkeletonNameMax = 1023;

}  // namespace rv::jm
