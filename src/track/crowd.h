#pragma once
// The crowd limit of the scenery: a pile of statues or billboards on one spot
// makes a race crawl. A rider meets every solid statue near it in every tic,
// and the world step's work grows with the square of their contacts; every
// frame that sees a pile of pictures fills the screen once for each of them
// (a stack by the start gate, in front of the camera, is the whole screen
// each time). None is made among the limit of others of its kind within
// kSceneryCrowdReach of it; a track's densest corner holds a handful (a stack
// of bales, a stand of trees).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rv {

constexpr float kSceneryCrowdReach = 12.0f;
constexpr int kStatueCrowdMax = 64;
// Pictures cost fill rate, not contacts: 64 stacked by the start gate made a
// short race five times as long on a software renderer, 16 about twice.
constexpr int kBillboardCrowdMax = 16;

// The things of one list by square of kSceneryCrowdReach.
class CrowdSquares {
 public:
  explicit CrowdSquares(int max) : max_(max) {}
  void clear() { squares_.clear(); }
  void add(int index, float x, float z) { squares_[key(square(x), square(z))].push_back(index); }
  // Whether fewer than max() of them stand within reach of (x, z);
  // place(i) gives the i-th thing's (x, z).
  template <typename Place>
  bool room_at(float x, float z, Place place) const {
    const int64_t col = square(x), row = square(z);
    const float reach2 = kSceneryCrowdReach * kSceneryCrowdReach;
    int near = 0;
    for (int64_t c = col - 1; c <= col + 1; ++c)
      for (int64_t r = row - 1; r <= row + 1; ++r) {
        auto it = squares_.find(key(c, r));
        if (it == squares_.end()) continue;
        for (int i : it->second) {
          float px, pz;
          place(i, &px, &pz);
          const float dx = px - x, dz = pz - z;
          if (dx * dx + dz * dz <= reach2 && ++near >= max_) return false;
        }
      }
    return true;
  }

 private:
  // Kept in range for any finite coordinate.
  static int64_t square(float c) {
    return int64_t(std::clamp(std::floor(double(c) / kSceneryCrowdReach), -1e9, 1e9));
  }
  static int64_t key(int64_t col, int64_t row) { return col * 4000000000LL + row; }
  int max_;
  std::unordered_map<int64_t, std::vector<int>> squares_;
};

// The one warning about file when `crowded` of its things (`what`: "statues",
// "billboards", `max` the limit they met) were left out; nothing when none were.
void warn_crowded(int crowded, const char* what, int max, std::string_view file);

}  // namespace rv
