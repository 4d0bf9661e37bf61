#pragma once
// Coarse copies of finished models for riders seen from afar (a rider a
// hundred-odd pixels tall): vertices sharing a cell of a grid are welded into
// one at their mean, and the triangles that collapse go. Parts thinner than a
// cell (spokes, knobs, cables) vanish, or flatten where they straddle a cell
// wall.
#include "render/model/jm_writer.h"

namespace rv::datagen {

// The model welded on a grid of cells `cell` feet wide, its ordinary meshes
// merged into one (a far rider is drawn without per-pixel lighting, so one
// material does: the one of the mesh with the most triangles) and its chrome
// meshes left out (a far rider gets no chrome pass). A surviving triangle
// keeps the picture coordinates and bones of its own corners, so that it still
// shows its own patch of the texture atlas. Bones and skeleton are kept.
JmModel decimate(const JmModel& model, float cell);

}  // namespace rv::datagen
