#pragma once
// Draws the HUD's model (render/hud/hud_model.h) over the frame: the pitboard,
// the lapping band, the tachometer with the gear, the lean ring, the suspension
// graphs, the track map and the race title in the riding views; the results
// table, the status lines and the message lines in every view.
//
// Both take over the projection and modelview matrices and switch off depth
// testing, lighting, fog, face culling and the shader programs, as the text
// frames do; blending and texturing are left off again.
#include "render/hud/hud_model.h"

namespace rv {

// The pictures of the instruments, as start-up loaded them, and the track's
// map (0: none). Missing pictures leave their piece out.
struct HudPictures {
  unsigned pitboard = 0, tach = 0, shifter = 0, map = 0;
};

// The pictures the interface loaded at start-up ("!@pitboard.png",
// "!@tach.png", "!@shifter.png"), looked up in the texture cache.
HudPictures hud_interface_pictures();

// The riding views' part; tx and ty are the view's half extents at distance 1.
void hud_draw_riding(const HudModel& m, const HudPictures& pictures, double tx, double ty);
// The part every view shows, in a 50-line frame over the whole view.
void hud_draw_overlay(const HudModel& m);
// The track cameras' race ticker along the bottom of the view (40-line frame)
// with the lap box at the top right; app_clock scrolls it.
void hud_draw_ticker(const HudTicker& t);
// A followed rider's name, centred on line 28 of 30.
void hud_draw_followed_name(const std::string& name);

}  // namespace rv
