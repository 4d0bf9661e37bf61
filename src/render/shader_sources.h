#pragma once
// The GLSL texts of src/render/shaders, embedded at build time.
namespace rv {

struct EmbeddedShader {
  const char* name;  // file name, e.g. "lit.frag.glsl"
  const char* text;
};
extern const EmbeddedShader kEmbeddedShaders[];
extern const int kEmbeddedShaderCount;

// The text of a shader file by name; null when there is none.
const char* embedded_shader(const char* name);

}  // namespace rv
