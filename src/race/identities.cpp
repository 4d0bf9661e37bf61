#include "race/identities.h"

#include <cstring>
#include <string>
#include <utility>

namespace rv {
namespace {

struct Looks {
  uint8_t body, head, bike, wheels;  // alt variant 1..3, 0 = none
};

// Numbers 20..79; 80..99 follow a rule (alt1 for even numbers, alt2 for odd).
constexpr Looks kLooks[60] = {
    {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, {1, 0, 1, 1}, {1, 0, 0, 0},  // 20..24
    {2, 1, 0, 0}, {3, 2, 0, 0}, {1, 2, 1, 1}, {1, 3, 0, 0}, {2, 1, 0, 0},  // 25..29
    {3, 0, 0, 0}, {1, 1, 1, 1}, {1, 2, 0, 0}, {2, 3, 0, 0}, {3, 1, 0, 0},  // 30..34
    {1, 0, 1, 1}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, {0, 1, 0, 0},  // 35..39
    {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, {0, 0, 0, 0}, {1, 2, 0, 0},  // 40..44
    {2, 3, 0, 0}, {3, 1, 0, 0}, {0, 1, 0, 0}, {1, 3, 0, 0}, {2, 1, 0, 0},  // 45..49
    {3, 2, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0},  // 50..54
    {0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 0, 0}, {3, 1, 0, 0}, {0, 0, 0, 0},  // 55..59
    {1, 3, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0},  // 60..64
    {2, 2, 0, 0}, {3, 3, 0, 0}, {0, 0, 0, 0}, {1, 2, 0, 0}, {2, 3, 0, 0},  // 65..69
    {3, 1, 0, 0}, {0, 1, 0, 0}, {1, 3, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0},  // 70..74
    {0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, {0, 0, 0, 0},  // 75..79
};

struct Group {
  int first, last;
  const char* personality;
  const char* bike;
};

constexpr Group kGroups[] = {
    {20, 24, "vorlan", "kx125"},  {25, 29, "vorlan", "yz125"},           {30, 34, "vorlan", "cr125"},
    {35, 39, "vorlan", "rm125"},  {40, 44, "kesto", "crf250"},           {45, 49, "kesto", "kx250f"},
    {50, 53, "kesto", "rmz250"},  {54, 58, "kesto", "yz250f"},           {59, 59, "kesto", "yz250f_se(2006)"},
    {60, 64, "vorlan", "crf250"}, {65, 69, "vorlan", "kx250f"},          {70, 74, "vorlan", "rmz250"},
    {75, 78, "vorlan", "yz250f"}, {79, 79, "vorlan", "yz250f_se(2006)"}, {80, 84, "pallu", "crf250"},
    {85, 89, "pallu", "kx250f"},  {90, 94, "pallu", "yz250f"},           {95, 99, "pallu", "rmz250"},
};

std::string alt(const char* stem, int variant) {
  if (variant <= 0) return {};
  return std::string("@") + stem + "-alt" + std::to_string(variant) + ".png";
}

std::array<RobotIdentity, kIdentityCount> build_table() {
  std::array<RobotIdentity, kIdentityCount> table;
  for (const Group& g : kGroups) {
    for (int n = g.first; n <= g.last; ++n) {
      RobotIdentity& id = table[static_cast<size_t>(n - kFirstIdentityNumber)];
      id.number = n;
      id.personality = g.personality;
      id.bike = g.bike;
      Looks looks;
      if (n < 80) {
        looks = kLooks[n - kFirstIdentityNumber];
      } else {
        const uint8_t v = (n % 2 == 0) ? 1 : 2;
        looks = {v, v, v, v};
      }
      id.body_texture = alt("rider_body", looks.body);
      id.head_texture = alt("rider_head", looks.head);
      id.bike_texture = alt(g.bike, looks.bike);
      id.wheels_texture = alt("wheels", looks.wheels);
    }
  }
  return table;
}

size_t wrap(int64_t index) {
  int64_t i = index % kIdentityCount;
  if (i < 0) i += kIdentityCount;
  return static_cast<size_t>(i);
}

bool matches(const RobotIdentity& id, int code) {
  if (code == 3) return std::strstr(id.bike, "125") != nullptr;
  if (code == 4) return std::strstr(id.bike, "250") != nullptr;
  return id.number == code - 1000;
}

}  // namespace

const RobotIdentity& robot_identity(int64_t index) {
  static const std::array<RobotIdentity, kIdentityCount> table = build_table();
  return table[wrap(index)];
}

std::string robot_identity_name(int64_t index) {
  // Three syllables: the first two together differ for every row of the table.
  static const char* const kFirst[8] = {"Da", "Ko", "Ve", "Mi", "Ru", "Ta", "Lo", "Ze"};
  static const char* const kMiddle[10] = {"ro", "va", "ni", "ku", "le", "so", "mi", "ta", "re", "vo"};
  static const char* const kLast[5] = {"n", "zur", "dek", "las", "vin"};
  const size_t i = wrap(index);
  return std::string(kFirst[i % 8]) + kMiddle[i / 8] + kLast[(i * 3) % 5];
}

IdentityOrder shuffle_identities(std::mt19937& rng) {
  IdentityOrder ids;
  for (int i = 0; i < kIdentityCount; ++i) ids.order[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (uint32_t n = kIdentityCount - 1; n >= 1; --n) {
    const uint32_t u = static_cast<uint32_t>(rng());
    const uint32_t j = (u >> 16) % n;
    std::swap(ids.order[n], ids.order[j]);
  }
  return ids;
}

int take_identity(IdentityOrder& ids, int code) {
  const size_t pos = wrap(ids.next);
  if (code == 3 || code == 4 || code >= 1000) {
    for (size_t k = kIdentityCount - 1; k > pos; --k) {
      if (matches(robot_identity(ids.order[k]), code)) {
        std::swap(ids.order[k], ids.order[pos]);
        break;
      }
    }
  }
  ++ids.next;
  return ids.order[pos];
}

}  // namespace rv
