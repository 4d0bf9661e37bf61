#pragma once
// The instruments the HUD draws, in the layouts it indexes (RGBA, transparent
// round the instrument):
//
// - tachometer dial: the dial fills the picture (radius 1 = half the side); the
//   scale runs clockwise from 0 rpm at -135 degrees through 8000 rpm straight up
//   to 16000 rpm at +135 degrees, where the HUD's needle points; the middle
//   third (radius 1/3) is kept plain for the gear digit.
// - shifter: a 3 x 3 grid of gear digits; cell (g mod 3, g div 3), counted from
//   the top-left, shows gear index g as the rider reads it (g + 1: the first
//   gear is index 0).
// - pitboard: the board occupies the rows from 3/16 to 7/8 of the height over
//   the whole width (the part the HUD maps), white for the black text the HUD
//   writes from 37 % of the width across and down; the top-left corner holds an
//   emblem clear of that text.
#include "font.h"
#include "image_out.h"

namespace rv::datagen {

Image hud_tachometer(const Font& bold);
Image hud_shifter(const Font& bold);
Image hud_pitboard(const Font& bold);

}  // namespace rv::datagen
