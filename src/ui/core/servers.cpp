#include "ui/core/servers.h"

#include <algorithm>

namespace rv {

bool recent_server_push(Settings& s, const char* name) {
  if (!name || !*name || s.server_name_hist[0].value == name) return false;
  for (int k = kServerHistoryCount - 1; k > 0; --k)
    s.server_name_hist[k].value = s.server_name_hist[k - 1].value;
  text_set(s.server_name_hist[0], name);
  return true;
}

void recent_server_step(Settings& s, int* position, bool older, int* cursor) {
  int p = std::clamp(*position, -1, kServerHistoryCount - 1);
  if (older) {
    int next = p + 1;
    if (p == -1 && s.server_name.value == s.server_name_hist[0].value) next = 1;
    next = std::min(next, kServerHistoryCount - 1);
    if (!s.server_name_hist[next].value.empty()) {
      p = next;
      text_set(s.server_name, s.server_name_hist[p].value.c_str());
    }
  } else if (p == 0) {
    p = -1;
  } else if (p > 0) {
    --p;
    text_set(s.server_name, s.server_name_hist[p].value.c_str());
  }
  *position = p;
  *cursor = std::clamp(*cursor, 0, int(s.server_name.value.size()));
}

}  // namespace rv
