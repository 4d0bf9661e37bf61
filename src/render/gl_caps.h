#pragma once
// What the graphics driver offers, read once after the context is created:
// the driver's strings, the extensions the renderer uses, the entry points
// (render/gl_funcs.h) and the switches the drawing code reads.
#include "render/core/gl_rules.h"

namespace rv {

// Loads every entry point and reads the driver's strings and texture units.
// False when an OpenGL 1.1 function is missing (logged).
bool gl_caps_detect();
const GlCaps& gl_caps();
const GlSwitches& gl_switches();

// Start-up's GL step: detects the capabilities, logs "GL_VENDOR: %s",
// "GL_RENDERER: %s", "GL_VERSION: %s" and "GL_EXTENSIONS: %s", builds the
// shader programs when use_shader is on and multitexturing has four units,
// derives the switches and logs whether the programs were built. False when
// the driver lacks OpenGL 1.1.
bool gl_caps_start(bool use_shader, int render_texture);

// Forgets the capabilities, the switches and the entry points (the context is
// gone; tests).
void gl_caps_reset();

}  // namespace rv
