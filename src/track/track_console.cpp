#include "track/track_console.h"

#include "sys/messages.h"

namespace rv {

namespace {
void (*g_hook)(const char*) = nullptr;
}

void track_console_set_hook(void (*hook)(const char*)) {
  g_hook = hook;
}

void track_console(const char* text) {
  if (g_hook) {
    g_hook(text);
    return;
  }
  show_message(text);
}

}  // namespace rv
