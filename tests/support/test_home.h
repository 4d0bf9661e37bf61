#pragma once
// Points the log, the game files and the message lines of a test at its own
// temporary folder, starting them afresh.
#include <string>

#include "files/files.h"
#include "support/temp_dir.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv::test {

inline void use_test_home(const TempDir& home) {
  log_reset_for_tests();
  log(("VEXO_LOGFILE=" + home.file("log.txt")).c_str());
  set_base_folders({home.path()});
  messages_reset();
}

}  // namespace rv::test
