#pragma once
// The seven GLSL programs that model, bike, statue and terrain drawing select
// by slot (render/core/gl_rules.h: ProgramSlot), built once at start-up through
// the ARB shader-object entry points; the current program, so that redundant
// switches are skipped and counted; and the per-draw uniforms.
#include <cstdint>

#include "render/core/gl_rules.h"

namespace rv {

// Builds programs 1..7 (only when the driver has both the vertex and the
// fragment shader extensions) and sets their sampler uniforms. Info logs that
// are not empty are logged; on any failure every program built so far is
// deleted and the result is false.
bool shaders_init();
// Detaches and deletes every program and shader object (selecting slot 0 first).
void shaders_free();
// Makes slot's program current (0: the fixed-function pipeline) and counts a
// switch; the current slot, negative slots and slots above 7 are ignored.
void shader_use(int slot);
// The GL program object of slot 1..7; 0 otherwise or when not built.
uint32_t shader_program(int slot);
int shader_current();
// Program switches since start (render statistics).
uint64_t shader_switches();
// Sets "envmat" of programs 2 and 4 to the rotation m (nine floats, column by
// column: the camera's axes in world space), then selects slot 0.
void shader_set_envmat(const float m[9]);
// For the current program (1..7; nothing with slot 0): nbones = count and, when
// count > 0, count centres and translations (three floats each) and rotations
// (nine floats each, the bone's axis images a0, a1, a2 as the matrix columns).
// At most 32 bones are loaded; a larger count is clamped (logged once).
void shader_set_bones(int count, const float* centres, const float* translations, const float* rotations);

// The table (tests, statistics).
const ProgramTable& shader_table();
// Forgets the table without GL calls (the context is gone; tests).
void shaders_reset();

}  // namespace rv
