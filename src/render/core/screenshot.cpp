/*
 * Numbers screenshots by scanning the given names for the largest number after the "screenshot"
 * prefix, and builds each file name from a number padded to three digits.
 */
#include "render/core/screenshot.h"

#include <cstdio>
#include <cstring>

namespace rv {

int screenshot_first_number(const char* const* names) {
  static const char kPrefix[] = "screenshot";
  const size_t n = sizeof kPrefix - 1;
  long long best = 0;
  for (const char* const* it = names; it && *it; ++it) {
    const char* name = *it;
    if (std::strncmp(name, kPrefix, n) != 0) continue;
    const char* p = name + n;
    if (*p < '0' || *p > '9') continue;
    long long v = 0;
    // Digits stop being added once v reaches 100000000, so a long digit run cannot overflow and
    // int(best) + 1 still fits.
    for (; *p >= '0' && *p <= '9'; ++p) v = v < 100000000 ? v * 10 + (*p - '0') : v;
    if (v > best) best = v;
  }
  // For "screenshot007.png" and "screenshot12" this gives 13; with no match, 1.
  return int(best) + 1;
}

std::string screenshot_file_name(int number) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "screenshot%03d.png", number);
  return buf;
}

}  // namespace rv
