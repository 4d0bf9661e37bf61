#pragma once
// Where each part of a model finds its picture in its group's texture: one
// square atlas per texture group (bike, wheels, rider body, head, trackside
// objects). The model builders map their parts into these rectangles and the
// painters fill them.
#include "mesh_build.h"

namespace rv::datagen {

struct Rect {
  int x0, y0, x1, y1;
  int w() const { return x1 - x0; }
  int h() const { return y1 - y0; }
};

inline UvRect uv_of(Rect r, int size) {
  return px(size, r.x0, r.y0, r.x1, r.y1);
}

namespace bike_atlas {
constexpr int kSize = 256;
constexpr Rect kShroud{0, 0, 128, 64};         // radiator shrouds: maker colour and graphics
constexpr Rect kFrontFender{128, 0, 192, 64};  // maker colour, a stripe
constexpr Rect kRearFender{192, 0, 256, 64};
constexpr Rect kSeat{0, 64, 128, 96};         // cover, ribbed
constexpr Rect kFrame{128, 64, 192, 96};      // frame finish
constexpr Rect kEngine{192, 64, 256, 128};    // cases and cylinder
constexpr Rect kRadiator{0, 96, 64, 128};     // fins
constexpr Rect kForkOuter{64, 96, 128, 128};  // anodised outer tubes
constexpr Rect kForkInner{128, 96, 192, 128};
constexpr Rect kHeader{0, 128, 64, 160};  // exhaust header, heat coloured
constexpr Rect kSilencer{64, 128, 128, 160};
constexpr Rect kBlack{128, 128, 192, 160};  // black plastic: guards, skid plate, airbox
constexpr Rect kBar{192, 128, 256, 160};
constexpr Rect kGrip{192, 160, 256, 176};
constexpr Rect kSpring{0, 160, 64, 192};  // shock spring coils
constexpr Rect kSwingarm{64, 160, 128, 192};
constexpr Rect kChain{128, 160, 192, 192};
constexpr Rect kClamp{0, 192, 64, 224};    // triple clamps, anodised
constexpr Rect kSteel{64, 192, 128, 224};  // pegs, levers, bolts
constexpr Rect kTank{128, 192, 192, 256};
constexpr Rect kAccent{192, 176, 256, 256};  // second colour of the maker
constexpr Rect kShockBody{0, 224, 64, 256};
}  // namespace bike_atlas

namespace wheel_atlas {
constexpr int kSize = 256;
constexpr Rect kTread{0, 0, 256, 48};  // knob tops and the carcass between them
constexpr Rect kSidewall{0, 48, 256, 112};
constexpr Rect kKnob{0, 112, 64, 128};
constexpr Rect kRim{64, 112, 192, 136};
constexpr Rect kHub{192, 112, 256, 144};
constexpr Rect kSpoke{0, 128, 64, 160};
constexpr Rect kDisc{0, 160, 96, 256};        // a brake rotor seen face on
constexpr Rect kSprocket{96, 160, 192, 256};  // the rear sprocket seen face on
constexpr Rect kCalliper{192, 144, 256, 176};
}  // namespace wheel_atlas

namespace rider_atlas {
constexpr int kSize = 256;
constexpr Rect kTorso{0, 0, 128, 128};    // jersey body: u around from the back, v down
constexpr Rect kSleeve{128, 0, 256, 64};  // u around, v from shoulder to cuff
constexpr Rect kBoot{128, 64, 192, 160};
constexpr Rect kGlove{192, 64, 256, 128};
constexpr Rect kPants{0, 128, 128, 224};
constexpr Rect kBrace{192, 128, 256, 160};
constexpr Rect kKneeGuard{128, 160, 192, 192};
constexpr Rect kSole{192, 160, 256, 192};
constexpr Rect kSkin{128, 192, 160, 224};
}  // namespace rider_atlas

namespace head_atlas {
constexpr int kSize = 256;
constexpr Rect kShell{0, 0, 256, 128};  // u around from the back, v from the crown down
constexpr Rect kPeak{0, 128, 128, 192};
constexpr Rect kChin{128, 128, 256, 192};
constexpr Rect kLens{0, 192, 64, 256};
constexpr Rect kStrap{64, 192, 192, 224};
constexpr Rect kGoggleFrame{64, 224, 192, 256};
constexpr Rect kInside{192, 192, 256, 256};
}  // namespace head_atlas

}  // namespace rv::datagen
