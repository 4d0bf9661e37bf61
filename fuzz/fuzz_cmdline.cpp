// The command line from untrusted arguments (NUL-separated in the input), and
// the frame pacing of what it accepts, on a fake clock: no accepted
// --lock-fps lets a frame sleep longer than a second.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "sys/clock.h"

namespace {

int64_t g_now_ms = 0;
int64_t fake_now() {
  return g_now_ms;
}
void fake_sleep(int64_t ms) {
  g_now_ms += ms > 0 ? ms : 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::clock_set_hooks({fake_now, fake_sleep, nullptr});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"rutvane"};
  std::string arg;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += char(data[i]);
    }
  }
  if (!arg.empty()) args.push_back(arg);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const int argc = int(args.size());

  rv::Options o;
  const rv::CmdlineResult r = rv::parse_command_line(argc, argv.data(), &o);
  (void)rv::command_line_is_open_home(argc, argv.data());
  (void)rv::command_line_wants_help(argc, argv.data());
  if (r.exit_code >= 0) {
    if (r.exit_code != 1 || r.err.empty()) abort();
    return 0;
  }
  if (o.lock_fps != 0) {
    if (!(o.lock_fps >= rv::kLockFpsMin && o.lock_fps <= rv::kLockFpsMax)) abort();
    const int64_t start = g_now_ms;
    rv::sleep_for_seconds(1.0 / o.lock_fps);
    if (g_now_ms - start > 1001) abort();
  }
  if (o.server_name.size() > 127) abort();
  // Durations from anywhere are safe to sleep on (no overflow, no hang).
  if (o.lod_bias) rv::sleep_for_seconds(double(*o.lod_bias) * 1e300);
  return 0;
}
