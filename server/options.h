#pragma once
// rutvane-server's command line: double-dash options, "--opt v" or
// "--opt=v". Parsing is pure; the program prints what it says and exits when
// asked to.
#include <string>

#include "server/server.h"

namespace rv {

struct ServerOptions {
  ServerSettings settings;
  std::string home;      // the server's own folder (results, uploads); empty: the default
  std::string log_file;  // empty: the standard output
  bool help = false;
};

struct ServerOptionsResult {
  int exit_code = -1;  // -1: go on
  std::string text;    // for the standard output (help) or error stream
};

ServerOptionsResult parse_server_options(int argc, const char* const* argv, ServerOptions* out);
std::string server_help();

}  // namespace rv
