#include "net/history.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/remote_state.h"
#include "bike/rider.h"
#include "race/race.h"
#include "sys/log.h"

namespace rv {
namespace {

struct SlotHistory {
  int tic[kHistoryLength];
  uint8_t state[kHistoryLength][kPackedStateSize];
  int newest = 0;
  int pending = 0;
};

struct History {
  SlotHistory slots[kSlotCount];
  int version = kPackedStateVersion;
};

void clear_slot(SlotHistory& s);

// Made on first use, never freed (like the race's other fixed tables); about
// 800 kB, so not on any stack.
History& h() {
  static History* history = [] {
    History* x = new History;
    for (SlotHistory& s : x->slots) clear_slot(s);
    return x;
  }();
  return *history;
}

int prev(int i) {
  return (i + kHistoryLength - 1) % kHistoryLength;
}
int next(int i) {
  return (i + 1) % kHistoryLength;
}

void clear_slot(SlotHistory& s) {
  std::fill(std::begin(s.tic), std::end(s.tic), -1);
  std::memset(s.state, 0, sizeof s.state);
  s.newest = 0;
  s.pending = 0;
}

// A field of n bytes at `at` as a fraction of its range.
double fraction(const uint8_t* at, int bytes) {
  return double(packed_get(at, bytes)) / double(packed_max(bytes));
}
void put_fraction(uint8_t* at, double f, int bytes) {
  packed_write(at, f, 0, 1, bytes);
}

void blend_fraction(uint8_t* out, const uint8_t* a, const uint8_t* b, double t, int bytes) {
  const double fa = fraction(a, bytes), fb = fraction(b, bytes);
  put_fraction(out, std::clamp(fa + t * (fb - fa), 0.0, 1.0), bytes);
}

void blend_quat(uint8_t* out, const uint8_t* a, const uint8_t* b, double t) {
  double qa[4], qb[4];
  for (int i = 0; i < 4; ++i) {
    qa[i] = packed_read(a + 2 * i, -1, 1, 2);
    qb[i] = packed_read(b + 2 * i, -1, 1, 2);
  }
  if (qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3] < 0)
    for (double& c : qb) c = -c;
  PackedQuat q{qa[0] + t * (qb[0] - qa[0]), qa[1] + t * (qb[1] - qa[1]), qa[2] + t * (qb[2] - qa[2]),
               qa[3] + t * (qb[3] - qa[3])};
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (n > 1e-9)
    q = {q.w / n, q.x / n, q.y / n, q.z / n};
  else
    q = {qa[0], qa[1], qa[2], qa[3]};
  packed_write_quat(out, q);
}

// An axle angle that wraps: a backward step of up to an eighth of a turn is
// taken as such, a larger one as a forward turn across the wrap.
void blend_axle(uint8_t* out, uint8_t a, uint8_t b, double t) {
  double fa = a / 255.0, fb = b / 255.0;
  if (fb < fa - 0.125)
    fa -= 1;
  else if (fb > fa + 0.875)
    fb -= 1;
  double f = fa + t * (fb - fa);
  if (f < 0) f += 1;
  *out = uint8_t(packed_quantise(std::clamp(f, 0.0, 1.0), 0, 1, 1));
}

}  // namespace

int add_state_to_history(int slot, const uint8_t* state, int tic) {
  if (slot < 0 || slot >= kSlotCount) {
    log("add_state_to_history: slot out of range\n");
    return 0;
  }
  if (tic < 0 || !state) return 0;
  SlotHistory& s = h().slots[slot];
  // Walk back past every newer entry.
  int at = s.newest;
  int newer = 0;
  while (newer < kHistoryLength && s.tic[at] > tic) {
    at = prev(at);
    ++newer;
  }
  // Older than every entry of a full ring: storing it would break the order.
  if (newer == kHistoryLength) return 0;
  if (s.tic[at] == tic) return 0;  // the first state for a tic wins
  // Every newer entry moves one place forward, the newest first; when the ring
  // is full its oldest entry is overwritten.
  int to = next(s.newest);
  for (int k = 0; k < newer; ++k) {
    const int from = prev(to);
    s.tic[to] = s.tic[from];
    std::memcpy(s.state[to], s.state[from], kPackedStateSize);
    to = from;
  }
  s.tic[to] = tic;
  std::memset(s.state[to], 0, kPackedStateSize);
  std::memcpy(s.state[to], state, size_t(packed_state_size(h().version)));
  s.newest = next(s.newest);
  s.pending = std::min(s.pending + 1, kHistoryLength);
  return 1;
}

void history_clear() {
  for (SlotHistory& s : h().slots) clear_slot(s);
}

void history_set_version(int version) {
  h().version = version == 4 ? 4 : kPackedStateVersion;
}
int history_version() {
  return h().version;
}

void interpolate_packed_state(uint8_t* out, const uint8_t* a, const uint8_t* b, double t) {
  const int size = packed_state_size(h().version);
  if (t == 0 || h().version == 4 || !std::isfinite(t)) {
    std::memmove(out, a, size_t(size));
    return;
  }
  uint8_t r[kPackedStateSize];
  // Positions extrapolate; every later field stops at b.
  for (int i = 0; i < 3; ++i) blend_fraction(r + packed::kPosX + 3 * i, a + 3 * i, b + 3 * i, t, 3);
  const double tl = std::min(t, 1.0);
  blend_quat(r + packed::kFrameQuat, a + packed::kFrameQuat, b + packed::kFrameQuat, tl);
  for (int at : {packed::kSteer, packed::kSwingarm, packed::kFork})
    blend_fraction(r + at, a + at, b + at, tl, 1);
  for (int i = 0; i < 3; ++i) {
    const int at = packed::kRiderOffset + 2 * i;
    blend_fraction(r + at, a + at, b + at, tl, 2);
  }
  blend_quat(r + packed::kRiderQuat, a + packed::kRiderQuat, b + packed::kRiderQuat, tl);
  blend_axle(r + packed::kFrontAxle, a[packed::kFrontAxle], b[packed::kFrontAxle], tl);
  blend_axle(r + packed::kRearAxle, a[packed::kRearAxle], b[packed::kRearAxle], tl);
  r[packed::kFlags] = a[packed::kFlags];
  blend_fraction(r + packed::kEngine, a + packed::kEngine, b + packed::kEngine, tl, 2);
  // A blended state is told from a received one by this bit.
  r[packed::kSwingarm] &= uint8_t(~1u);
  std::memcpy(out, r, kPackedStateSize);
}

HistoryPick history_pick(int slot, int display_tic) {
  HistoryPick pick;
  if (slot < 0 || slot >= kSlotCount) return pick;
  const SlotHistory& s = h().slots[slot];
  const int n = s.newest;
  if (s.tic[n] < 0) return pick;
  const int hd = display_tic;
  int at = n;
  int c = 0;
  while (c < kHistoryLength && s.tic[at] >= hd) {
    at = prev(at);
    ++c;
  }
  int p, q;
  if (c == 0) {
    // Every stored state is older than the display tic.
    q = n;
    p = s.tic[prev(n)] >= 0 ? prev(n) : n;
  } else if (c == kHistoryLength || s.tic[at] < 0) {
    // Every stored state is at the display tic or later: the oldest is shown.
    p = next(at);
    q = c == 1 ? p : next(p);
  } else {
    p = at;
    q = next(at);
  }
  const int k = s.tic[p], m = s.tic[q];
  const size_t size = kPackedStateSize;
  pick.found = true;
  if (k == m || hd <= k) {
    std::memcpy(pick.display.data(), s.state[p], size);
    pick.older = pick.newer = pick.display;
    pick.distance = 1;
    return pick;
  }
  std::memcpy(pick.older.data(), s.state[p], size);
  std::memcpy(pick.newer.data(), s.state[q], size);
  pick.distance = m - k;
  if (hd == m) {
    pick.display = pick.newer;
  } else {
    const int target = std::min(m + kHistoryMaxLead, hd);
    interpolate_packed_state(pick.display.data(), s.state[p], s.state[q], double(target - k) / double(m - k));
  }
  return pick;
}

void history_drive_remote_riders() {
  const RaceClock& c = race_clock();
  const int display_tic = std::max(c.tic - c.remote_delay, 0);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    Rider* r = slot_rider(slot);
    if (!r || slot_kind(slot) != kSlotOutside) continue;
    const HistoryPick pick = history_pick(slot, display_tic);
    if (!pick.found) continue;
    remote_state_apply(*r, pick.display.data(), pick.older.data(), pick.newer.data(), pick.distance,
                       h().version);
  }
}

int history_pending(int slot) {
  return slot >= 0 && slot < kSlotCount ? h().slots[slot].pending : 0;
}
void history_take_pending(int slot) {
  if (slot >= 0 && slot < kSlotCount) h().slots[slot].pending = 0;
}

int history_newest_tic(int slot) {
  if (slot < 0 || slot >= kSlotCount) return -1;
  const SlotHistory& s = h().slots[slot];
  return s.tic[s.newest];
}

const uint8_t* history_state_at(int slot, int tic) {
  if (slot < 0 || slot >= kSlotCount || tic < 0) return nullptr;
  const SlotHistory& s = h().slots[slot];
  int at = s.newest;
  for (int k = 0; k < kHistoryLength && s.tic[at] >= tic; ++k, at = prev(at))
    if (s.tic[at] == tic) return s.state[at];
  return nullptr;
}

const uint8_t* history_recent(int slot, int k, int* tic) {
  if (slot < 0 || slot >= kSlotCount || k < 0 || k >= kHistoryLength) return nullptr;
  const SlotHistory& s = h().slots[slot];
  const int at = (s.newest - k + kHistoryLength) % kHistoryLength;
  if (s.tic[at] < 0) return nullptr;
  // Past the oldest entry the ring holds newer tics again.
  if (k > 0 && s.tic[at] >= s.tic[s.newest]) return nullptr;
  *tic = s.tic[at];
  return s.state[at];
}

int history_oldest_tic(int slot) {
  if (slot < 0 || slot >= kSlotCount) return -1;
  const SlotHistory& s = h().slots[slot];
  int at = s.newest, oldest = -1;
  for (int k = 0; k < kHistoryLength && s.tic[at] >= 0; ++k, at = prev(at)) oldest = s.tic[at];
  return oldest;
}

int history_tics(int slot, int out[kHistoryLength]) {
  if (slot < 0 || slot >= kSlotCount) return 0;
  const SlotHistory& s = h().slots[slot];
  int at = s.newest;
  int n = 0;
  while (n < kHistoryLength && s.tic[at] >= 0) {
    at = prev(at);
    ++n;
  }
  for (int k = 0; k < n; ++k) {
    at = next(at);
    out[k] = s.tic[at];
  }
  return n;
}

}  // namespace rv
