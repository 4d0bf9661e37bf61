#pragma once
// The GL 1.x entry points the platform layer draws with, loaded by name through
// SDL once a context is current, and the few drawing helpers start-up and the
// loading screen need before the renderer is up.
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rv {

struct GlProcs {
  void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
  void (*Clear)(GLbitfield) = nullptr;
  void (*Viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
  void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
  void (*PixelStorei)(GLenum, GLint) = nullptr;
  void (*Begin)(GLenum) = nullptr;
  void (*End)() = nullptr;
  void (*Vertex2f)(GLfloat, GLfloat) = nullptr;
  void (*Color4f)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
  void (*MatrixMode)(GLenum) = nullptr;
  void (*LoadIdentity)() = nullptr;
  void (*Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) = nullptr;
  void (*Enable)(GLenum) = nullptr;
  void (*Disable)(GLenum) = nullptr;
  void (*BlendFunc)(GLenum, GLenum) = nullptr;
  const GLubyte* (*GetString)(GLenum) = nullptr;
  void (*Finish)() = nullptr;
  GLenum (*GetError)() = nullptr;
};

// Any GL entry point by name (the current context must exist); nullptr if absent.
void* gl_proc(const char* name);
// Loads the table above; false (with a log line naming the first missing entry
// point) when the driver lacks one.
bool gl_load();
// The loaded table; members are null before gl_load succeeds.
const GlProcs& gl();
void gl_reset();

// Sets the clear colour and clears colour and depth.
void gl_clear_colour(float r, float g, float b, float a);
// The frame's pixels as 8-bit RGB rows from top to bottom (3 * w * h bytes).
std::vector<uint8_t> gl_read_rgb(int width, int height);
// Writes the frame as a binary PPM; false when the file cannot be written.
bool gl_save_ppm(const std::string& path, int width, int height);

// The loading screen's activity wheel: 32 segments around the centre of a
// width x height frame, segment i bright when bit i of counter is set, drawn at
// strength 0..1 (the fade-in) over whatever is in the frame.
void loading_wheel_draw(int width, int height, uint32_t counter, float strength);

}  // namespace rv
