#pragma once
// What the renderer decides from the driver's strings, without a driver: the
// whole-word extension test, the capability record, the switches derived from
// it and the settings, and the shader program table's bookkeeping.
#include <cstdint>
#include <string>
#include <string_view>

namespace rv {

// True when name occurs in the space-separated list as a whole word (a longer
// name that begins with it does not count). A name that is empty or holds a
// space is never present. The list may be of any length.
bool gl_extension_present(std::string_view list, std::string_view name);

struct GlCaps {
  std::string vendor = "NULL", renderer = "NULL", version = "NULL", extensions = "NULL";
  int version_major = 0, version_minor = 0;
  bool has_generate_mipmap = false;  // GL_SGIS_generate_mipmap
  bool has_fbo = false;              // GL_EXT_framebuffer_object
  bool has_multitexture = false;     // GL_ARB_multitexture
  bool has_fragment_shader = false;  // GL_ARB_fragment_shader
  bool has_vertex_shader = false;    // GL_ARB_vertex_shader
  int texture_units = 0;             // asked only with multitexturing
};

// The capability record from the driver's strings (null: "NULL"). The version
// numbers are read with "%d.%d" (0.0 when unreadable). texture_units is kept
// only when multitexturing is present.
GlCaps gl_caps_from_strings(const char* vendor, const char* renderer, const char* version,
                            const char* extensions, int texture_units);

// Switches the drawing code reads, decided once at start-up.
struct GlSwitches {
  bool hardware_mipmaps = false;  // automatic mipmap generation
  bool multitexture_ok = false;   // multitexturing with at least four units
  bool shaders_on = false;        // the seven programs are built and wanted
  bool shader_terrain = false;    // the terrain draws with its programs too
};

// The terrain rendering methods of the "render_texture" setting, by item.
enum RenderTextureItem {
  kRenderSoftware = 0,
  kRenderHardwareCopy = 1,
  kRenderHardwareDirect = 2,
  kRenderShadersCopy = 3,
  kRenderShadersDirect = 4,
};

// Whether start-up builds the programs: use_shader "Yes" and multitexturing
// with four units.
bool gl_shaders_wanted(const GlCaps& caps, bool use_shader);
// The switches from the capabilities, the settings and whether the programs
// were built.
GlSwitches gl_switches_derive(const GlCaps& caps, bool use_shader, int render_texture, bool programs_built);

// ---- the program table

constexpr int kProgramSlots = 8;  // slot 0: the fixed-function pipeline
constexpr int kMaxBones = 32;     // the programs' bone arrays

enum ProgramSlot {
  kProgramFixed = 0,
  kProgramLit = 1,
  kProgramEnv = 2,
  kProgramNormLit = 3,
  kProgramNormEnv = 4,
  kProgramNormSpecLit = 5,
  kProgramTerrainNormals = 6,
  kProgramTerrain = 7,
};

// The name of a program slot as the log shows it ("lit", "env", ...); "" for
// slot 0 and out-of-range slots.
const char* program_name(int slot);

enum BoneUniform { kBoneCount, kBoneCentres, kBoneTranslations, kBoneRotations, kBoneUniforms };

struct ProgramTable {
  // GL handles of each slot (0: none).
  uint32_t program[kProgramSlots] = {};
  uint32_t vertex[kProgramSlots] = {};
  uint32_t fragment[kProgramSlots] = {};
  // Cached uniform locations; -1 until looked up.
  int bone_location[kProgramSlots][kBoneUniforms];
  int envmat_location[2];  // programs 2 and 4
  bool bones_looked_up[kProgramSlots] = {};
  int current = 0;  // the slot last selected
  uint64_t switches = 0;
  // The model programs (1..5) also exist without skinning, for meshes without
  // bones: the vertex stage of the skinned form poses every vertex by its four
  // bones whatever nbones says. They share the skinned form's fragment shader.
  uint32_t rigid_program[kProgramSlots] = {};
  uint32_t rigid_vertex[kProgramSlots] = {};
  int rigid_envmat_location[2];
  bool rigid = false;  // the current slot draws in its rigid form

  ProgramTable() { clear_locations(); }
  void clear_locations();
};

// Whether slot is one of the model programs, which also come in a rigid form.
bool program_has_rigid_form(int slot);

// Selecting slot: true when the program must be changed (a slot in 0..7 other
// than the current one); then current becomes slot and one switch is counted.
// Negative slots, slots above 7 and the current slot change nothing.
bool program_table_select(ProgramTable& t, int slot);

// The bone count loaded into the programs: count clamped to 0..32. *clamped is
// set when the count was above 32.
int program_bone_count(int count, bool* clamped);

}  // namespace rv
