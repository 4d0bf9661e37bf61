// rutvane: the game program.
#include <csignal>
#include <cstdio>

#include "files/files.h"
#include "game/cmdline.h"
#include "game/mainloop.h"
#include "game/startup.h"

int main(int argc, char** argv) {
  const char* const* args = argv;
  if (rv::command_line_is_open_home(argc, args)) {
    rv::open_home_folder();
    return 0;
  }
  if (rv::command_line_wants_help(argc, args)) {
    std::fputs(rv::command_line_help().c_str(), stdout);
    return 0;
  }
  rv::StartupContext ctx;
  ctx.argc = argc;
  ctx.argv = args;
  int code = rv::run_startup(&ctx);
  if (code >= 0) return code;
  // Interrupting the program ends the run through the normal shutdown, so the
  // configuration and the log are closed properly.
  std::signal(SIGINT, [](int) { rv::main_loop_request_quit(); });
  std::signal(SIGTERM, [](int) { rv::main_loop_request_quit(); });
  rv::main_loop_run();
  return rv::run_shutdown(&ctx);
}
