#pragma once
// The message lines shown since the last messages_reset(), oldest first: what a
// player would have read, for tests that check what a module said.
#include <string>
#include <vector>

#include "sys/messages.h"

namespace rv::test {

inline std::vector<std::string> messages_shown() {
  std::vector<std::string> out;
  for (int back = kMessageRingLines - 1; back >= 0; --back) {
    const char* line = message_line(back);
    if (*line) out.emplace_back(line);
  }
  return out;
}

}  // namespace rv::test
