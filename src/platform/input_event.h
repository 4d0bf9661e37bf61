#pragma once
// One input event as the main loop consumes it. The input layer fills these
// from its time-ordered queue; the main loop hands each to the tic whose moment
// follows its time stamp.
#include <cstdint>

#include "sys/clock.h"

namespace rv {

// Key codes.
//   0..255              a typed character (pressed only), e.g. 9 for Tab
//   0x1000 + s          a keyboard key by scan code s (0..511, bit 8 = extended)
//   0x2000..0x2002      mouse buttons left, middle, right
//   0xDEAD              the window's close request (pressed only)
//   base + i            button i of an input device (base: bits 16..30)
constexpr int32_t kKeyScanBase = 0x1000;
constexpr int32_t kKeyMouseLeft = 0x2000;
constexpr int32_t kKeyMouseMiddle = 0x2001;
constexpr int32_t kKeyMouseRight = 0x2002;
constexpr int32_t kKeyClose = 0xDEAD;

struct InputEvent {
  ClockTime time;        // on the platform clock
  int32_t code = 0;      // see above; never negative
  bool pressed = false;  // characters and close are always pressed
};

inline bool input_event_is_char(const InputEvent& e) {
  return e.code >= 0 && e.code <= 255;
}

}  // namespace rv
