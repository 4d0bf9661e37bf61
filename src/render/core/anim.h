#pragma once
// Animated textures without GL: which step of a ".seq" animation shows at a
// tic, and the frames scripts paint by pasting rectangles of frame images.
#include "render/core/image.h"

namespace rv {

// The step shown at tic for an animation started at start_tic: the elapsed
// tics (never negative) over tics per step; looping animations wrap, others
// hold the last step.
int anim_step_at(int64_t tic, int64_t start_tic, int tics_per_step, int steps, bool loop);

// Copies a rectangle of src's level 0 into dst's level 0 (both the same size
// and channels). Positions and sizes are fractions of the frame size: source
// (sx, sy), destination (dx, dy), size (sw, sh). Positions round to the nearest
// pixel, sizes are cut towards zero; the rectangle is cut to what fits from
// the larger of the two positions to the edge, and negative positions shift
// both rectangles and shrink it. With four channels the source is composited
// "over" the destination. False (nothing copied) when a position is at or past
// the edge, nothing is left to copy, or a value is not finite.
bool frame_paste(ImageChain& dst, const ImageChain& src, double sx, double sy, double dx, double dy,
                 double sw, double sh);

// One RGBA pixel of src composited over dst in integers.
void composite_over(uint8_t* dst, const uint8_t* src);

}  // namespace rv
