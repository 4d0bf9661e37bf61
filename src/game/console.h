#pragma once
// The console: a menu page with the newest message lines in a scrollable pane
// and one input line with a history. A line that starts with "/" or "\" is a
// command; anything else is chat for the server. The commands toggle HUD
// lines, read and write rider setups, edit the camera keyframe list, log tyre
// labels in the world, name the demo being recorded, send a file to the server
// and change a few settings.
//
// This part owns the input line and its history, the parser, the command
// table, the camera keyframe files and the label logging state; it works on
// the settings, the message lines, the files, the race, the track and the
// views directly, and reaches the renderer, the engine sound, demos and the
// network (which sit beside it in the program) through ConsoleHooks, so that
// it runs without a window.
#include <cstdint>
#include <string>
#include <vector>

#include "game/views.h"

namespace rv {

constexpr int kConsoleHistory = 100;    // entries, the line being edited included
constexpr int kConsoleLineChars = 119;  // characters of the input line
constexpr int kConsoleScrollMax = 950;  // lines the pane scrolls back at most
constexpr double kChatInterval = 2.0;   // seconds between chat lines
constexpr unsigned kLabelTyres = 1;     // label logging: tyre texts

// What the console reaches beyond its own layer. Every member may be null: the
// command then does what it can without it.
struct ConsoleHooks {
  // HUD render statistics on, their maxima back to 0.
  void (*render_stats_reset)() = nullptr;
  // The watched rider's engine pipe taps; false when it has no engine sound.
  bool (*engine_pipe)(int slot, float length, float spread, float gain, int first, int last) = nullptr;
  // Names the demo being recorded (it shows its own messages).
  void (*demo_set_name)(const char* text) = nullptr;
  // The network: connected, and the chat and text commands it queues.
  bool (*connected)() = nullptr;
  void (*send_chat)(const char* text) = nullptr;
  void (*send_command)(const char* text) = nullptr;
  // The rider's name, number or looks changed (the network tells the server).
  void (*info_changed)() = nullptr;
  // After a setup file was read: the picture choices follow its names.
  void (*looks_from_setup)() = nullptr;
  // World labels and decals (the renderer's).
  void (*labels_clear)() = nullptr;
  void (*decals_toggled)(bool hidden) = nullptr;
};
void console_set_hooks(const ConsoleHooks& hooks);

// Everything the console keeps for the run (never saved; a race reset leaves
// it alone). The input line is history entry 0.
struct ConsoleState {
  std::vector<std::string> history{std::string()};  // 1..100 entries, newest first
  int position = 0;                                 // the entry shown in the input line
  int cursor = 0;
  int scroll_back = 0;
  double last_chat = 0;
  std::string pending_file;  // "namefile <name>" while a file waits to be sent
  bool file_open = false;
  unsigned label_flags = 0;
  float label_spacing = 10.0f;
  bool decals_hidden = false;
};
ConsoleState& console();
// Start-of-run state (tests).
void console_reset();

// The views the keyframe commands and camangle work on (the game's one
// ViewState); the console keeps none of its own.
void console_set_views(ViewState* views);

// The file "sendfile" opened for the upload (ConsoleState::pending_file names
// it); null when none. The upload closes it when it is done or given up.
struct Stream;
Stream* console_transfer_file();
void console_transfer_close();

// One key press on the console page: Enter runs the input line (and keeps an
// accepted one in the history), up/down walk the history, page up/down scroll
// the pane, anything else edits the line. The key codes are the input layer's.
void console_handle_key(int32_t code);

// Runs a line; 1 when it was accepted, 0 when it was refused (it then stays in
// the input line).
int console_execute(const std::string& line);

// ---- the camera keyframe list (the views' own list) ----

// A keyframe from the manual camera at the current tic, after every keyframe
// of that tic or earlier.
void keyframe_add();
// The keyframe nearest the current tic among the two around it (the earlier
// when both are as near); fewer than two: the list is emptied.
void keyframe_delete();
// "@keycam/<name>": one line a keyframe. 1 on success; a name that is empty
// or leaves the folder fails.
int keyframes_save(const std::string& name);
// Reads "@keycam/<name>" into the list (emptied first), in tic order. 1 when
// every line gave all nine values; 0 (keeping the keyframes before it) at the
// first short line, or when the file cannot be opened (the list unchanged).
int keyframes_load(const std::string& name);

// ---- the pure rules behind the commands ----

// Which keyframe keyframe_delete removes at tic from keys (ascending); -1 for
// none (fewer than two: all go).
int keyframe_to_delete(const std::vector<Keyframe>& keys, int tic);
// The flags word of "log": each "e" up to the first white space or
// non-printing character sets bit 0.
unsigned label_flags_of(const char* word);
// A name for a setup or keycam file: not empty, no "/", "\" or "..".
bool console_file_name_ok(const std::string& name);
// A name for sendfile: only letters, digits, "_" and ".", and never "..".
bool console_send_name_ok(const std::string& name);
// The visible message lines a "messagelines" value keeps: 0..1000.
int message_lines_bound(long long value);

}  // namespace rv
