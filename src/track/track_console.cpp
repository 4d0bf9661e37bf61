#include "track/track_console.h"

#include "platform/log.h"

namespace rv {

namespace {
void (*g_hook)(const char*) = nullptr;
}

void track_console_set_hook(void (*hook)(const char*)) { g_hook = hook; }

void track_console(const char* text) {
  if (g_hook) {
    g_hook(text);
    return;
  }
  // CONSOLE SEAM: becomes show_message (app/messages.h) once the message lines
  // exist; until then the line goes to the log only.
  log("%s", text);
}

}  // namespace rv
