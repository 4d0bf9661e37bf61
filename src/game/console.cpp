#include "game/console.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/rider.h"
#include "bike/setup.h"
#include "files/files.h"
#include "files/settings.h"
#include "files/setup_file.h"
#include "game/controls.h"
#include "game/mainloop.h"
#include "race/race.h"
#include "race/telemetry.h"
#include "sys/messages.h"
#include "track/terrain.h"
#include "track/track.h"
#include "ui/core/widgets.h"

namespace rv {
namespace {

ConsoleState g_console;
ConsoleHooks g_hooks;
ViewState* g_views = nullptr;

// The open file of a pending transfer (read by the upload when it starts).
Stream* g_transfer = nullptr;

void toggle(int* flag, const char* label) {
  *flag = !*flag;
  show_messagef("%.60s %s", label, *flag ? "ON" : "OFF");
}
void toggle(bool* flag, const char* label) {
  *flag = !*flag;
  show_messagef("%.60s %s", label, *flag ? "ON" : "OFF");
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
const char* skip_space(const char* s) {
  while (*s && is_space(*s)) ++s;
  return s;
}
std::string trimmed(const char* s) {
  s = skip_space(s);
  std::string out(s);
  while (!out.empty() && is_space(out.back())) out.pop_back();
  return out;
}

// The three kinds of match: the command word alone; the word as a prefix with
// the arguments right after it; or, after leading white space, the word
// followed by white space or the end, with the arguments after further white
// space. The arguments, when it matches.
enum class Match { kExact, kPrefix, kWord };
bool matches(const char* text, const char* word, Match kind, const char** args) {
  const size_t n = std::strlen(word);
  switch (kind) {
    case Match::kExact:
      *args = text + std::strlen(text);
      return std::strcmp(text, word) == 0;
    case Match::kPrefix:
      if (std::strncmp(text, word, n) != 0) return false;
      *args = text + n;
      return true;
    case Match::kWord: {
      const char* t = skip_space(text);
      if (std::strncmp(t, word, n) != 0 || (t[n] && !is_space(t[n]))) return false;
      *args = skip_space(t + n);
      return true;
    }
  }
  return false;
}

Rider* watched_rider() {
  return slot_rider(app().watched_slot);
}

int current_tic() {
  return race_clock().tic;
}

// ---- the commands ----

bool cmd_pipe(const char* args) {
  Rider* r = watched_rider();
  if (!r) return false;
  const char* cls = bike_model_engine_class(r->model);
  const bool four_stroke = cls && (std::strcmp(cls, "250f") == 0 || std::strcmp(cls, "450f") == 0);
  float length = four_stroke ? 5.0f : 1.75f, spread = four_stroke ? 0.918207f : 0.3f;
  float gain = four_stroke ? -0.85f : -0.75f;
  int first = 0, last = 15;
  std::sscanf(args, "%f %f %f %d %d", &length, &spread, &gain, &first, &last);
  if (g_hooks.engine_pipe) g_hooks.engine_pipe(app().watched_slot, length, spread, gain, first, last);
  show_message("Pipe updated");
  return true;
}

bool cmd_camangle(const char* args) {
  if (!watched_rider()) return false;
  float yaw = 0, pitch = 0;
  if (std::sscanf(args, "%f %f", &yaw, &pitch) < 2) {
    show_message("Usage: camangle <yaw> <pitch>");
    return true;
  }
  if (g_views) {
    g_views->manual.yaw = float(yaw * 0.017453292519943295);
    g_views->manual.pitch = float(pitch * 0.017453292519943295);
    g_views->manual.yaw_rate = g_views->manual.pitch_rate = 0;
  }
  show_message("Camera aimed");
  return true;
}

void cmd_fov(const char* args) {
  float fov = 0;
  if (std::sscanf(args, "%f", &fov) < 1) {
    show_message("Usage: fov <degrees>");
    return;
  }
  number_set(settings().fov, fov);
  show_message("fov set");
}

void cmd_fpshist() {
  uint32_t* h = app().frame_histogram;
  char line[256];
  size_t used = 0;
  for (int k = 0; k < 8; ++k) {
    const int n = std::snprintf(line + used, sizeof line - used, "%d=%u ", 128 >> k, h[k]);
    if (n > 0) used = std::min(sizeof line - 1, used + size_t(n));
    h[k] = 0;
  }
  show_message(line);
}

bool read_setup_file(const std::string& name) {
  if (!console_file_name_ok(name)) return false;
  Stream* s = stream_open(("@setups/" + name).c_str(), "rb");
  if (!s) return false;
  char line[1024];
  while (stream_gets(s, line, sizeof line)) {
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    char* value = eq + 1;
    size_t n = std::strlen(value);
    while (n > 0 && (value[n - 1] == '\r' || value[n - 1] == '\n')) value[--n] = 0;
    setup_apply(line, value);
  }
  stream_close(s);
  return true;
}

constexpr const char* kBadSetupName = "A setup name may not be empty nor hold \"/\", \"\\\" or \"..\"";
constexpr const char* kBadKeysName = "A camera keys name may not be empty nor hold \"/\", \"\\\" or \"..\"";

// A file name the line gives, refused with a message when it is not one.
bool name_refused(const std::string& name, const char* message) {
  if (console_file_name_ok(name)) return false;
  show_message(message);
  return true;
}

bool cmd_readsetup(const char* args) {
  const std::string name = trimmed(args);
  if (name_refused(name, kBadSetupName)) return false;
  if (read_setup_file(name)) {
    if (g_hooks.looks_from_setup) g_hooks.looks_from_setup();
    show_message("Setup updated");
  } else {
    show_message("Error reading setup");
  }
  if (g_hooks.info_changed) g_hooks.info_changed();
  const int slot = app().watched_slot;
  if (slot_kind(slot) == kSlotLocal && slot_rider(slot)) bike_setup_apply(*slot_rider(slot));
  return true;
}

bool cmd_writesetup(const char* args) {
  const std::string name = trimmed(args);
  if (name_refused(name, kBadSetupName)) return false;
  Stream* s = stream_open_replace(("@setups/" + name).c_str());
  bool ok = s != nullptr;
  if (s) ok = setup_write(s) && stream_close(s);
  show_message(ok ? "Setup written" : "Error writing setup");
  return true;
}

void cmd_listkeys() {
  if (!g_views) return;
  for (const Keyframe& k : g_views->keyframes)
    show_messagef("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k.position.x,
                  k.position.y, k.position.z, k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3],
                  k.tic / 128.0);
}

void cmd_sendfile(const char* args) {
  const std::string name = args;
  if (!console_send_name_ok(name)) {
    show_message("Filename may only contain alphanumeric characters, '_' or '.'");
    return;
  }
  if (10 + name.size() + 1 > 1024) {
    show_message("Filename too long");
    return;
  }
  if (g_transfer) {
    stream_close(g_transfer);
    g_transfer = nullptr;
    g_console.file_open = false;
    show_message("Stopping previous transfer");
  }
  g_transfer = stream_open(("@outgoing/" + name).c_str(), "rb");
  if (!g_transfer) {
    g_console.pending_file.clear();
    show_message("Can't open file");
    return;
  }
  g_console.file_open = true;
  g_console.pending_file = "namefile " + name;
  if (g_hooks.connected && g_hooks.connected()) {
    // The server answers the command; the upload then reads the pending file.
    if (g_hooks.send_command) g_hooks.send_command("sendfile");
  } else {
    show_message("Not connected to server");
  }
  show_message("Sending file");
}

void cmd_listfiles(const char* filter) {
  std::string want = filter;
  for (char& c : want) c = char(std::tolower(static_cast<unsigned char>(c)));
  char line[2048];
  for (int i = 0; i < index_entry_count(); ++i) {
    index_describe(i, line, sizeof line);
    if (!want.empty()) {
      std::string low = line;
      for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (low.find(want) == std::string::npos) continue;
    }
    show_message(line);
  }
}

void cmd_log(const char* args) {
  const char* word_end = args;
  while (*word_end && !is_space(*word_end) && static_cast<unsigned char>(*word_end) >= 32) ++word_end;
  const std::string word(args, word_end);
  g_console.label_flags = label_flags_of(word.c_str());
  g_console.label_spacing = 10.0f;
  float spacing = 0;
  if (std::sscanf(word_end, "%f", &spacing) == 1) g_console.label_spacing = spacing;
  show_messagef("Logging 0x%x, spacing %f", g_console.label_flags, double(g_console.label_spacing));
}

void cmd_hfvol() {
  const Terrain& t = terrain();
  double sum = 0;
  for (float h : t.heights) sum += h;
  show_messagef("%f\n", sum);
}

bool chat(const std::string& line) {
  const double now = app().app_clock;
  if (!(now > g_console.last_chat + kChatInterval)) {
    show_message("No one likes a spammer");
    return false;
  }
  g_console.last_chat = now;
  if (g_hooks.connected && g_hooks.connected()) {
    if (g_hooks.send_chat) g_hooks.send_chat(line.c_str());
  } else {
    show_message("Not connected to server");
  }
  return true;
}

// The command table, in the order the lines are tested against it.
bool run_command(const char* text) {
  const char* a = nullptr;
  Settings& s = settings();
  if (matches(text, "savetrackinfo", Match::kExact, &a)) {
    save_track_info();
  } else if (matches(text, "renderstats", Match::kExact, &a)) {
    if (g_hooks.render_stats_reset) g_hooks.render_stats_reset();
  } else if (matches(text, "togglespy", Match::kExact, &a)) {
    toggle(&s.spy, "Spy mode");
  } else if (matches(text, "flipbike", Match::kExact, &a)) {
    // A crash to look at without riding into one.
    show_message(race_turn_over(app().watched_slot)
                     ? "Bike turned over"
                     : "Only your own bike in an offline race can be turned over");
  } else if (matches(text, "togglegraph", Match::kExact, &a)) {
    bool on = suspension_telemetry();
    toggle(&on, "Suspension graph");
    set_suspension_telemetry(on);
  } else if (matches(text, "bbopt", Match::kPrefix, &a)) {
    int n = 0;
    if (std::sscanf(a, "%d", &n) == 1) s.billboard_optimize_lookahead = n;
    show_messagef("Billboard optimization window is now %d", s.billboard_optimize_lookahead);
  } else if (matches(text, "pipe", Match::kPrefix, &a)) {
    return cmd_pipe(a);
  } else if (matches(text, "namedemo", Match::kPrefix, &a)) {
    if (g_hooks.demo_set_name)
      g_hooks.demo_set_name(a);
    else
      show_message("Not currently recording a demo");
  } else if (matches(text, "camangle", Match::kPrefix, &a)) {
    return cmd_camangle(a);
  } else if (matches(text, "fov", Match::kPrefix, &a)) {
    cmd_fov(a);
  } else if (matches(text, "fpshist", Match::kPrefix, &a)) {
    cmd_fpshist();
  } else if (matches(text, "forcereload", Match::kExact, &a)) {
    track_request_reload();
    show_message("Track will be reloaded on next restart");
  } else if (matches(text, "readsetup", Match::kPrefix, &a)) {
    return cmd_readsetup(a);
  } else if (matches(text, "writesetup", Match::kPrefix, &a)) {
    return cmd_writesetup(a);
  } else if (matches(text, "randdump", Match::kExact, &a)) {
    // Accepted, and nothing more.
  } else if (matches(text, "addkey", Match::kExact, &a)) {
    keyframe_add();
    show_message("Keyframe added");
  } else if (matches(text, "deletekey", Match::kExact, &a) || matches(text, "rmkey", Match::kExact, &a)) {
    keyframe_delete();
    show_message("Keyframe deleted");
  } else if (matches(text, "clearkeys", Match::kExact, &a)) {
    if (g_views) g_views->keyframes.clear();
    show_message("Keyframes cleared");
  } else if (matches(text, "listkeys", Match::kExact, &a)) {
    cmd_listkeys();
  } else if (matches(text, "readkeys", Match::kPrefix, &a)) {
    if (name_refused(trimmed(a), kBadKeysName)) return false;
    show_message(keyframes_load(trimmed(a)) ? "Camera keys updated" : "Error reading camera keys");
  } else if (matches(text, "writekeys", Match::kPrefix, &a)) {
    if (name_refused(trimmed(a), kBadKeysName)) return false;
    show_message(keyframes_save(trimmed(a)) ? "Camera keys saved" : "Error saving camera keys");
  } else if (matches(text, "togglekeycam", Match::kExact, &a)) {
    bool on = g_views && g_views->keycam;
    toggle(&on, "Keycam mode");
    if (g_views) g_views->keycam = on;
  } else if (matches(text, "togglefps", Match::kExact, &a)) {
    toggle(&s.draw_fps, "FPS display");
  } else if (matches(text, "toggletime", Match::kExact, &a)) {
    toggle(&s.draw_time, "Time display");
  } else if (matches(text, "toggleping", Match::kExact, &a)) {
    toggle(&s.draw_ping, "Ping display");
  } else if (matches(text, "togglespeed", Match::kExact, &a)) {
    toggle(&s.draw_speed, "Speed display");
  } else if (matches(text, "sendfile", Match::kWord, &a)) {
    cmd_sendfile(a);
  } else if (matches(text, "listfiles", Match::kWord, &a)) {
    cmd_listfiles(a);
  } else if (matches(text, "messagelines", Match::kWord, &a)) {
    long long n = 0;
    if (std::sscanf(a, "%lld", &n) == 1) message_lines = message_lines_bound(n);
    show_messagef("Maximum showing messages is now %d", message_lines);
  } else if (matches(text, "demobackups", Match::kWord, &a)) {
    int n = 0;
    if (std::sscanf(a, "%d", &n) == 1) s.demo_backups = n;
    show_messagef("Now keeping %d demo backups", s.demo_backups);
  } else if (matches(text, "mapscale", Match::kWord, &a)) {
    float v = s.map_scale;
    std::sscanf(a, "%f", &v);
    s.map_scale = std::isnan(v) ? 1.0f : std::clamp(v, 0.125f, 8.0f);
    show_messagef("Map scale set to %f", double(s.map_scale));
  } else if (matches(text, "hfvol", Match::kExact, &a)) {
    cmd_hfvol();
  } else if (matches(text, "toggledecals", Match::kExact, &a)) {
    toggle(&g_console.decals_hidden, "Hide decals");
    if (g_hooks.decals_toggled) g_hooks.decals_toggled(g_console.decals_hidden);
  } else if (matches(text, "clearlog", Match::kWord, &a)) {
    if (g_hooks.labels_clear) g_hooks.labels_clear();
  } else if (matches(text, "log", Match::kWord, &a)) {
    cmd_log(a);
  } else if (matches(text, "reportstutter", Match::kWord, &a)) {
    double seconds = 0;
    if (std::sscanf(a, "%lf", &seconds) == 1) app().stutter_threshold = std::max(0.0, seconds);
    show_messagef("Stutter threshold set to %f", app().stutter_threshold);
  } else {
    return false;
  }
  return true;
}

bool key_is(int32_t code, FixedKey which) {
  return is_fixed_key(code, which);
}

void load_history_entry() {
  g_console.cursor = int(g_console.history[size_t(g_console.position)].size());
}

}  // namespace

void console_set_hooks(const ConsoleHooks& hooks) {
  g_hooks = hooks;
}

ConsoleState& console() {
  return g_console;
}

void console_reset() {
  if (g_transfer) stream_close(g_transfer);
  g_transfer = nullptr;
  g_console = ConsoleState();
}

void console_set_views(ViewState* views) {
  g_views = views;
}

Stream* console_transfer_file() {
  return g_transfer;
}

void console_transfer_close() {
  if (g_transfer) stream_close(g_transfer);
  g_transfer = nullptr;
  g_console.file_open = false;
  g_console.pending_file.clear();
}

int console_execute(const std::string& line) {
  if (line.empty() || (line[0] != '/' && line[0] != '\\')) return chat(line) ? 1 : 0;
  return run_command(line.c_str() + 1) ? 1 : 0;
}

void console_handle_key(int32_t code) {
  ConsoleState& c = g_console;
  std::vector<std::string>& h = c.history;
  if (key_is(code, kFixedEnter) || key_is(code, kFixedKeypadEnter)) {
    // The line shown (a recalled one too) is what runs.
    const std::string run = h[size_t(c.position)];
    if (!console_execute(run)) return;
    if (int(h.size()) < kConsoleHistory) h.emplace_back();
    for (size_t k = h.size() - 1; k >= 2; --k) h[k] = h[k - 1];
    if (h.size() >= 2) h[1] = run;
    h[0].clear();
    c.cursor = 0;
    c.position = 0;
    return;
  }
  if (key_is(code, kFixedUp) || key_is(code, kFixedDown)) {
    const int step = key_is(code, kFixedUp) ? 1 : -1;
    c.position = std::clamp(c.position + step, 0, int(h.size()) - 1);
    load_history_entry();
    return;
  }
  if (key_is(code, kFixedPageUp)) {
    c.scroll_back = std::min(c.scroll_back + 1, kConsoleScrollMax);
    return;
  }
  if (key_is(code, kFixedPageDown)) {
    c.scroll_back = std::max(c.scroll_back - 1, 0);
    return;
  }
  // Editing: the shown entry is edited in place, so edits to a recalled line
  // stay in the history.
  MenuPress p;
  p.code = code;
  if (key_is(code, kFixedLeft))
    p.kind = MenuPressKind::kLeft;
  else if (key_is(code, kFixedRight))
    p.kind = MenuPressKind::kRight;
  else if (code >= 0 && code < 256)
    p.kind = MenuPressKind::kChar;
  else
    return;
  TextSetting field{"", kConsoleLineChars, h[size_t(c.position)]};
  text_field_key(field, &c.cursor, true, p);
  h[size_t(c.position)] = field.value;
}

// ---- keyframes ----

int keyframe_to_delete(const std::vector<Keyframe>& keys, int tic) {
  if (keys.size() < 2) return -1;
  size_t after = 0;
  while (after < keys.size() && keys[after].tic <= tic) ++after;
  if (after == keys.size()) return int(keys.size()) - 1;
  if (after == 0) return 0;
  const long long to_next = (long long)keys[after].tic - tic;
  const long long to_prev = (long long)tic - keys[after - 1].tic;
  return to_prev <= to_next ? int(after - 1) : int(after);
}

void keyframe_add() {
  if (!g_views) return;
  keyframe_insert(&g_views->keyframes,
                  keyframe_from_camera(g_views->manual, float(settings().fov.value), current_tic()));
}

void keyframe_delete() {
  if (!g_views) return;
  std::vector<Keyframe>& keys = g_views->keyframes;
  const int k = keyframe_to_delete(keys, current_tic());
  if (k < 0)
    keys.clear();
  else
    keys.erase(keys.begin() + k);
}

int keyframes_save(const std::string& name_in) {
  const std::string name = trimmed(name_in.c_str());
  if (!console_file_name_ok(name) || !g_views) return 0;
  Stream* s = stream_open_replace(("@keycam/" + name).c_str());
  if (!s) return 0;
  for (const Keyframe& k : g_views->keyframes)
    stream_printf(s, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n", k.position.x, k.position.y, k.position.z,
                  k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3], k.fov, k.tic);
  return stream_close(s) ? 1 : 0;
}

int keyframes_load(const std::string& name_in) {
  const std::string name = trimmed(name_in.c_str());
  if (!console_file_name_ok(name) || !g_views) return 0;
  Stream* s = stream_open(("@keycam/" + name).c_str(), "rb");
  if (!s) return 0;
  std::vector<Keyframe> keys;
  int result = 1;
  char line[1024];
  while (stream_gets(s, line, sizeof line)) {
    if (trimmed(line).empty()) continue;
    Keyframe k;
    if (std::sscanf(line, "%f %f %f %f %f %f %f %f %d", &k.position.x, &k.position.y, &k.position.z,
                    &k.rotation[0], &k.rotation[1], &k.rotation[2], &k.rotation[3], &k.fov, &k.tic) != 9) {
      result = 0;
      break;
    }
    keyframe_insert(&keys, k);  // tic order whatever order the file holds
  }
  stream_close(s);
  g_views->keyframes = std::move(keys);
  return result;
}

// ---- rules ----

unsigned label_flags_of(const char* word) {
  unsigned flags = 0;
  for (const char* c = word; *c && !is_space(*c) && static_cast<unsigned char>(*c) >= 32; ++c)
    if (*c == 'e') flags |= kLabelTyres;
  return flags;
}

bool console_file_name_ok(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool console_send_name_ok(const std::string& name) {
  // ".." is made of allowed characters but names the folder above.
  if (name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
  return true;
}

int message_lines_bound(long long value) {
  return int(std::clamp<long long>(value, 0, kMessageRingLines));
}

}  // namespace rv
