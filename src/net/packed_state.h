#pragma once
// Packing a rider of this program into the 39-byte state that state packets,
// demos and the rider history carry (layout in bike/packed_layout.h).
#include "bike/packed_layout.h"
#include "bike/remote_state.h"

namespace rv {

struct Rider;

// The rider's bodies, joints and drivetrain now, with the frame position over
// the given range. Bit 0 of the swingarm byte is set (a received state, not a
// blended one) and bit 0 of the fork byte is cleared.
PackedState pack_rider_state(const Rider& r, const PackedFrameRange& range);
// Over the loaded track's range.
PackedState pack_rider_state(const Rider& r);

}  // namespace rv
