#pragma once
// The command line: double-dash options (--opt v or --opt=v), "--" to end them,
// and at most one file argument (a demo to play back at start).
//
// Parsing is pure: it fills an Options record and reports what to print on the
// standard error stream and how to exit. Options override the saved settings,
// so each value the user did not give stays unset here.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace rv {

// Frame rates --lock-fps accepts (and 0, which leaves the rate free).
constexpr double kLockFpsMin = 1;
constexpr double kLockFpsMax = 1000;

struct Options {
  bool open_home = false;  // anywhere but alone: exit 0 after the configuration was read
  bool help = false;

  bool fugly = false;
  bool nosound = false;
  bool novertexarrays = false;
  std::optional<bool> learn;  // --learn / --nolearn, the last one wins
  bool nommx = false;
  int debug_level = 0;  // --debug 1, --super-debug 2 (the higher one given)
  bool practice = false;
  bool warp = false;

  std::optional<int> texture_detail;         // 0..4, models and ground
  std::optional<int> ground_texture_detail;  // 0..4
  std::optional<int> roost_frequency;        // 0..1000
  std::optional<int> erode_strength;         // 0..102400 (percent clamped to 0..100, times 1024)
  std::optional<float> detail;
  std::optional<float> max_detail_distance;
  std::optional<float> detail_fade_distance;  // max_detail_distance + 5
  std::optional<float> lod_scale;             // 0.000001..1000000
  std::optional<float> lod_bias;
  std::optional<int> threads;      // 1..16; none: the cores available, at most 4
  double lock_fps = 0;             // 0: not locked; else kLockFpsMin..kLockFpsMax
  std::optional<double> fake_lag;  // seconds, 0..1
  std::optional<int> fake_loss;    // percent, 0..100

  std::string record_audio;  // file name; empty: not recording
  bool record_video = false;
  std::optional<int> rotate_lineup;  // taken mod 160 where used
  bool editor = false;
  bool hidden_pause = false;
  bool autopilot = false;
  bool hidden_hud = false;
  std::optional<int> width, height, depth, zdepth;
  std::optional<int> draw_fps, draw_time, draw_ping, draw_speed, draw_render_stats;
  bool accurate_skip = false;
  std::string track;  // empty: none; always empty when --connect was given
  bool connect = false;
  std::string server_name;  // the --connect value without "rutvane:", at most 127 characters
  std::optional<std::string> password;
  std::optional<std::array<float, 3>> chase_center;
  bool glfinish = false;
  bool print_orientation = false;

  // Ends the run cleanly after this many race tics (0: never).
  long long quit_after_tics = 0;

  std::string file;  // the demo file argument; empty: none
};

struct CmdlineResult {
  int exit_code = -1;  // -1: go on; otherwise exit with it
  std::string err;     // text for the standard error stream (may be set when going on)
};

// Parses argv[1..argc-1].
CmdlineResult parse_command_line(int argc, const char* const* argv, Options* options);

// True when the only argument is "--open-home" (handled before anything else).
bool command_line_is_open_home(int argc, const char* const* argv);
// True when "--help" appears before any "--".
bool command_line_wants_help(int argc, const char* const* argv);
// The option list printed by --help.
std::string command_line_help();

// The server-name history (newest first, 16 entries): a non-empty name that
// differs from entry 0 shifts the entries down (the last falls off) and becomes
// entry 0. Returns true when the history changed (the server list selection is
// then reset).
constexpr int kServerHistoryEntries = 16;
bool server_history_add(std::array<std::string, kServerHistoryEntries>* history, const std::string& name);

}  // namespace rv
