#pragma once
// The pictures of a track's own dressing that no model brings: painted ground
// markings, the sun's lens flare, the starter's and the lap boards, and the
// marshals' flags. Procedural and deterministic.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image_out.h"

namespace rv::datagen {

// (game-file name without "@", painter) for every picture, written as PNG into
// the shared archive: "markings/...", "flare/...", "boards/...", "flags/...".
std::vector<std::pair<std::string, std::function<Image()>>> scenery_pictures();

// The pictures themselves (tests look at them).
Image picture_start_line();       // white paint, worn (RGBA)
Image picture_finish_line();      // chequered (RGBA)
Image picture_tyre_marks();       // dark rubber streaks along the picture's height (RGBA)
Image picture_flare(int kind);    // 0 glow, 1 ring, 2 spot (RGB, black = nothing: drawn additively)
Image picture_gate_board(int n);  // 1..5: "30" board, turning, sideways, sideways, gone (RGBA)
Image picture_lap_board(int n);   // 1..4: none, crossed flags, white flag, chequered flag (RGBA)
Image picture_flag(bool waving);  // a marshal's yellow flag (RGBA)

}  // namespace rv::datagen
