#include "game/cmdline.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rv {
namespace {

// Reads a leading integer the way "%d" does (leading blanks, sign, digits,
// anything after them ignored), but saturates instead of overflowing.
bool read_int(const char* text, long long* out) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *out = v;
  return true;
}

bool read_int(const char* text, int* out) {
  long long v;
  if (!read_int(text, &v)) return false;
  *out = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
  return true;
}

// A leading floating-point number; "nan" and "inf" are refused because every
// value read here feeds pacing, detail or timing arithmetic.
bool read_double(const char* text, double* out) {
  if (!text) return false;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool read_float(const char* text, float* out) {
  double v;
  if (!read_double(text, &v) || std::fabs(v) > 3.0e38) return false;
  *out = float(v);
  return true;
}

// Plain integers: an unreadable number gives 0, as atoi does.
int plain_int(const char* text) {
  int v = 0;
  if (!read_int(text, &v)) return 0;
  return v;
}

enum class Arg { none, value };

// What one option does with its value. Returns false for an unreadable value.
using Apply = bool (*)(Options*, const char* value, std::string* err);

struct OptionDef {
  const char* name;
  Arg arg;
  bool checked;  // an unreadable value prints "Bad arg for <name>\n" and exits 1
  Apply apply;
  const char* help;
};

#define FLAG(field)                           \
  [](Options* o, const char*, std::string*) { \
    o->field = true;                          \
    return true;                              \
  }

const OptionDef kOptions[] = {
    {"--open-home", Arg::none, false, FLAG(open_home), "create the home folder, show it and exit"},
    {"--help", Arg::none, false, FLAG(help), "print this list and exit"},
    {"--fugly", Arg::none, false, FLAG(fugly), "flat shading for all drawing"},
    {"--nosound", Arg::none, false, FLAG(nosound), "open no audio device"},
    {"--novertexarrays", Arg::none, false, FLAG(novertexarrays), "draw without vertex arrays"},
    {"--learn", Arg::none, false,
     [](Options* o, const char*, std::string*) {
       o->learn = true;
       return true;
     },
     "robot riders learn racing lines"},
    {"--nolearn", Arg::none, false,
     [](Options* o, const char*, std::string*) {
       o->learn = false;
       return true;
     },
     "robot riders do not learn"},
    {"--nommx", Arg::none, false, FLAG(nommx), "treat the processor as lacking MMX"},
    {"--debug", Arg::none, false,
     [](Options* o, const char*, std::string*) {
       o->debug_level = std::max(o->debug_level, 1);
       return true;
     },
     "extra log lines"},
    {"--super-debug", Arg::none, false,
     [](Options* o, const char*, std::string*) {
       o->debug_level = 2;
       return true;
     },
     "even more log lines"},
    {"--practice", Arg::none, false, FLAG(practice), "every robot rider uses the \"tester\" personality"},
    {"--warp", Arg::none, false, FLAG(warp), "100 tics per pass offline, races back to back"},
    {"--texture-detail", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       int d;
       if (!read_int(v, &d)) return false;
       o->texture_detail = o->ground_texture_detail = std::clamp(d, 0, 4);
       return true;
     },
     "N  model and ground texture detail, 0..4"},
    {"--ground-texture-detail", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       int d;
       if (!read_int(v, &d)) return false;
       o->ground_texture_detail = std::clamp(d, 0, 4);
       return true;
     },
     "N  ground texture detail, 0..4"},
    {"--roostfrequency", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       int d;
       if (!read_int(v, &d)) return false;
       o->roost_frequency = std::clamp(d, 0, 1000);
       return true;
     },
     "N  roost frequency, 0..1000"},
    {"--erode", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       double d;
       if (!read_double(v, &d)) return false;
       o->erode_strength = int(std::floor(std::clamp(d, 0.0, 100.0) * 1024.0));
       return true;
     },
     "X  erosion strength, 0..100"},
    {"--detail", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       float d;
       if (!read_float(v, &d)) return false;
       o->detail = d;
       return true;
     },
     "X  terrain detail factor"},
    {"--max-detail-distance", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       float d;
       if (!read_float(v, &d)) return false;
       o->max_detail_distance = d;
       o->detail_fade_distance = d + 5.0f;
       return true;
     },
     "X  terrain detail distance (fades out 5 further)"},
    {"--lod-scale", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       float d;
       if (!read_float(v, &d)) return false;
       o->lod_scale = std::clamp(d, 0.000001f, 1000000.0f);
       return true;
     },
     "X  level-of-detail scale"},
    {"--lod-bias", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       float d;
       if (!read_float(v, &d)) return false;
       o->lod_bias = d;
       return true;
     },
     "X  level-of-detail bias"},
    {"--threads", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       int d;
       if (!read_int(v, &d)) return false;
       o->threads = std::clamp(d, 1, 16);
       return true;
     },
     "N  threads for the race simulation, 1..16 (default: the cores, at most 4; 1 keeps it on the main "
     "thread)"},
    {"--lock-fps", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       // Each frame sleeps up to 1/F: a tiny rate would stop the game for
       // hours, a huge one asks nothing a display could show.
       double f;
       if (!read_double(v, &f) || (f != 0 && !(f >= kLockFpsMin && f <= kLockFpsMax))) return false;
       o->lock_fps = f;
       return true;
     },
     "F  fixed frame rate, 1..1000 (0: not fixed)"},
    {"--fake-lag", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       double ms;
       if (!read_double(v, &ms)) return false;
       o->fake_lag = std::clamp(ms / 1000.0, 0.0, 1.0);
       return true;
     },
     "MS  simulated network delay, up to 1000"},
    {"--fake-loss", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       int d;
       if (!read_int(v, &d)) return false;
       o->fake_loss = std::clamp(d, 0, 100);
       return true;
     },
     "PERCENT  simulated packet loss"},
    {"--record-audio", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       if (v) o->record_audio = v;
       return true;
     },
     "FILE  record the mixed sound to FILE"},
    {"--record-video", Arg::none, false, FLAG(record_video), "write every frame to standard output as PPM"},
    {"--rotate-lineup", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       o->rotate_lineup = plain_int(v);
       return true;
     },
     "N  rotate the gate lineup by N after each race"},
    {"--editor", Arg::none, false, FLAG(editor), "the Tab cycle includes the editor view"},
    {"--hidden-pause", Arg::none, false, FLAG(hidden_pause), "do not draw \"Paused\""},
    {"--hidden-hud", Arg::none, false, FLAG(hidden_hud), "draw no HUD"},
    {"--autopilot", Arg::none, false, FLAG(autopilot),
     "a robot rides the player's bike (tests, attract mode)"},
    {"--bikes", Arg::value, false,
     [](Options*, const char*, std::string* err) {
       *err += "--bikes doesn't do anything anymore\n";
       return true;
     },
     "TEXT  does nothing"},
    {"--width", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       o->width = plain_int(v);
       return true;
     },
     "N  windowed width in pixels"},
    {"--height", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       o->height = plain_int(v);
       return true;
     },
     "N  windowed height in pixels"},
    {"--depth", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       o->depth = plain_int(v);
       return true;
     },
     "N  colour bits (default 16)"},
    {"--zdepth", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       o->zdepth = plain_int(v);
       return true;
     },
     "N  depth-buffer bits (default 16)"},
// The HUD switches are settings: an unreadable number leaves them as saved.
#define HUD_SWITCH(opt, field, text)                  \
  {                                                   \
    opt, Arg::value, false,                           \
        [](Options* o, const char* v, std::string*) { \
          int d;                                      \
          if (read_int(v, &d)) o->field = d;          \
          return true;                                \
        },                                            \
        text                                          \
  }
    HUD_SWITCH("--draw-fps", draw_fps, "0|1  HUD frame-rate line"),
    HUD_SWITCH("--draw-time", draw_time, "0|1  HUD race-time line"),
    HUD_SWITCH("--draw-ping", draw_ping, "0|1  HUD ping line"),
    HUD_SWITCH("--draw-speed", draw_speed, "0|1  HUD speed line"),
    HUD_SWITCH("--draw-render-stats", draw_render_stats, "0|1  HUD render statistics"),
#undef HUD_SWITCH
    {"--accurate-skip", Arg::none, false, FLAG(accurate_skip), "demo skipping runs every tic"},
    {"--track", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       if (v) o->track = v;
       return true;
     },
     "NAME  start on this track"},
    {"--connect", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       if (!v) return true;
       if (std::strncmp(v, "rutvane:", 8) == 0) v += 8;
       o->connect = true;
       o->server_name.assign(v, strnlen(v, 127));
       return true;
     },
     "ADDRESS  connect to this server at start (\"rutvane:\" prefix allowed)"},
    {"--password", Arg::value, false,
     [](Options* o, const char* v, std::string*) {
       if (v) o->password = v;
       return true;
     },
     "TEXT  password sent when connecting"},
    {"--chase-center", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       float x, y, z;
       if (!v || std::sscanf(v, "%f,%f,%f", &x, &y, &z) != 3) return false;
       if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
       o->chase_center = std::array<float, 3>{x, y, z};
       return true;
     },
     "X,Y,Z  chase-camera centre in the bike's frame"},
    {"--glfinish", Arg::none, false, FLAG(glfinish), "wait for drawing to finish before presenting"},
    {"--print-orientation", Arg::none, false, FLAG(print_orientation),
     "print the first-person camera every frame"},
    {"--quit-after-tics", Arg::value, true,
     [](Options* o, const char* v, std::string*) {
       long long n;
       if (!read_int(v, &n) || n < 0) return false;
       o->quit_after_tics = n;
       return true;
     },
     "N  end the run cleanly after N race tics"},
};

#undef FLAG

}  // namespace

bool command_line_is_open_home(int argc, const char* const* argv) {
  return argc == 2 && std::strcmp(argv[1], "--open-home") == 0;
}

bool command_line_wants_help(int argc, const char* const* argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--help") == 0) return true;
  }
  return false;
}

std::string command_line_help() {
  std::string text = "usage: rutvane [options] [--] [demo file]\n";
  for (const OptionDef& d : kOptions) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-24s %s\n", d.name, d.help);
    text += line;
  }
  return text;
}

CmdlineResult parse_command_line(int argc, const char* const* argv, Options* o) {
  CmdlineResult r;
  bool options_done = false;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!options_done && std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    if (options_done || arg[0] != '-') {
      if (!o->file.empty()) {
        r.err += "Too many files!\n";
        r.exit_code = 1;
        return r;
      }
      o->file = arg;
      continue;
    }
    const OptionDef* def = nullptr;
    const char* value = nullptr;
    for (const OptionDef& d : kOptions) {
      size_t n = std::strlen(d.name);
      if (std::strcmp(arg, d.name) == 0) {
        def = &d;
        if (d.arg == Arg::value && i + 1 < argc) value = argv[++i];
        break;
      }
      if (d.arg == Arg::value && std::strncmp(arg, d.name, n) == 0 && arg[n] == '=') {
        def = &d;
        value = arg + n + 1;
        break;
      }
    }
    if (!def) {
      r.err += "bad option '";
      r.err += arg;
      r.err += "'\n";
      r.exit_code = 1;
      return r;
    }
    // A checked option given as the last argument has no value: that is as
    // unreadable as a bad one.
    if (!def->apply(o, value, &r.err) || (def->checked && !value)) {
      r.err += "Bad arg for ";
      r.err += def->name;
      r.err += "\n";
      r.exit_code = 1;
      return r;
    }
  }
  if (o->connect) o->track.clear();
  return r;
}

bool server_history_add(std::array<std::string, kServerHistoryEntries>* history, const std::string& name) {
  if (name.empty() || name == (*history)[0]) return false;
  for (int k = kServerHistoryEntries - 1; k > 0; k--) (*history)[k] = std::move((*history)[k - 1]);
  (*history)[0] = name;
  return true;
}

}  // namespace rv
