#include "server/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

namespace rv {
namespace {

bool read_long(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool read_float(const std::string& text, double lo, double hi, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

struct Option {
  const char* name;
  const char* arg;  // null: a flag
  const char* help;
  std::function<bool(ServerOptions&, const std::string&)> take;
};

template <class T>
std::function<bool(ServerOptions&, const std::string&)> integer(long long lo, long long hi,
                                                                T ServerSettings::*field) {
  return [=](ServerOptions& o, const std::string& v) {
    long long n;
    if (!read_long(v, lo, hi, &n)) return false;
    o.settings.*field = T(n);
    return true;
  };
}

const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"--help", nullptr, "this list", [](ServerOptions& o, const std::string&) { return o.help = true; }},
      {"--port", "N", "UDP port to listen on (default 19800)", integer(1, 65535, &ServerSettings::port)},
      {"--track", "KEY", "the track to race on (default: the first track of the data)",
       [](ServerOptions& o, const std::string& v) {
         o.settings.track = v;
         return !v.empty();
       }},
      {"--laps", "N", "laps of every race, 0..1000 (default 3)", integer(0, 1000, &ServerSettings::laps)},
      {"--minutes", "N", "minutes of every race before its laps, 0..600 (default 0: laps only)",
       integer(0, 600, &ServerSettings::minutes)},
      {"--robots", "N", "robots in every race, in the slots no player holds, 0..160 (default 5)",
       integer(0, 160, &ServerSettings::robots)},
      {"--skill", "N", "the robots' lines: 0 novice, 1 amateur, 2 expert (default 1)",
       integer(0, 2, &ServerSettings::robot_skill)},
      {"--max-clients", "N", "players and watchers at once, 1..160 (default 16)",
       integer(1, 160, &ServerSettings::max_clients)},
      {"--password", "TEXT", "players must give this password",
       [](ServerOptions& o, const std::string& v) {
         o.settings.password = v;
         return true;
       }},
      {"--erode", "X", "erosion strength of every race, 0..100 (default 10; 0 turns erosion off)",
       [](ServerOptions& o, const std::string& v) {
         double d;
         if (!read_float(v, 0, 100, &d)) return false;
         o.settings.erode_strength = int(std::floor(d * 1024.0));
         return true;
       }},
      {"--knockout", "LIST",
       "up to 16 tics a crash keeps a rider down, by the rider's crash count, separated by commas or spaces "
       "(each 0..460800; a missing one repeats the one before; default all 0)",
       [](ServerOptions& o, const std::string& v) {
         std::string text = v;
         std::replace(text.begin(), text.end(), ',', ' ');
         std::istringstream in(text);
         std::string word;
         int n = 0;
         long long value = 0;
         while (in >> word) {
           if (n == 16 || !read_long(word, 0, 460800, &value)) return false;
           o.settings.knockout[size_t(n++)] = int(value);
         }
         for (; n < 16 && n > 0; ++n) o.settings.knockout[size_t(n)] = o.settings.knockout[size_t(n - 1)];
         return true;
       }},
      {"--no-arcade", nullptr, "players may not use arcade physics",
       [](ServerOptions& o, const std::string&) { return o.settings.no_arcade = true; }},
      {"--allow-reset", nullptr, "players may put themselves back on the course (Reset to track)",
       [](ServerOptions& o, const std::string&) { return o.settings.allow_reset = true; }},
      {"--off-course-bias", "S",
       "seconds a rider may lose in a section before it counts as off course (default 10)",
       [](ServerOptions& o, const std::string& v) {
         double d;
         if (!read_float(v, 0, 3600, &d)) return false;
         o.settings.off_course_bias = float(d);
         return true;
       }},
      {"--off-course-scale", "F", "times the leader's section time a rider may take (default 1.5)",
       [](ServerOptions& o, const std::string& v) {
         double d;
         if (!read_float(v, 0, 100, &d)) return false;
         o.settings.off_course_scale = float(d);
         return true;
       }},
      {"--uploads", "DIR",
       "folder for the files players upload (default: \"uploads\" in the server's folder)",
       [](ServerOptions& o, const std::string& v) {
         o.settings.upload_folder = v;
         return !v.empty();
       }},
      {"--upload-cap", "BYTES", "largest file a player may upload, 0 refuses every upload (default 1048576)",
       [](ServerOptions& o, const std::string& v) {
         long long n;
         if (!read_long(v, 0, int64_t(1) << 40, &n)) return false;
         o.settings.upload_cap = n;
         return true;
       }},
      {"--home", "DIR",
       "the server's folder for results.txt and uploads (default: $XDG_DATA_HOME/Rutvane/server or "
       "~/.local/share/Rutvane/server)",
       [](ServerOptions& o, const std::string& v) {
         o.home = v;
         return !v.empty();
       }},
      {"--log", "FILE", "write the log to FILE instead of the standard output",
       [](ServerOptions& o, const std::string& v) {
         o.log_file = v;
         return !v.empty();
       }},
  };
  return table;
}

}  // namespace

std::string server_help() {
  std::string text = "Usage: rutvane-server [options]\nRuns online races for Rutvane players over UDP.\n\n";
  for (const Option& o : options()) {
    std::string left = std::string("  ") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    if (left.size() < 26) left.resize(26, ' ');
    text += left + " " + o.help + "\n";
  }
  return text;
}

ServerOptionsResult parse_server_options(int argc, const char* const* argv, ServerOptions* out) {
  ServerOptionsResult r;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    std::string value;
    bool has_value = false;
    if (const size_t eq = word.find('='); word.starts_with("--") && eq != std::string::npos) {
      value = word.substr(eq + 1);
      word.resize(eq);
      has_value = true;
    }
    const Option* found = nullptr;
    for (const Option& o : options())
      if (word == o.name) found = &o;
    if (!found) {
      r.exit_code = 2;
      r.text = "Unknown option '" + word + "' (rutvane-server --help lists them)\n";
      return r;
    }
    if (found->arg && !has_value) {
      if (i + 1 >= argc) {
        r.exit_code = 2;
        r.text = "Missing value for " + word + "\n";
        return r;
      }
      value = argv[++i];
    }
    if ((!found->arg && has_value) || !found->take(*out, value)) {
      r.exit_code = 2;
      r.text = "Bad arg for " + word + ": '" + value + "'\n";
      return r;
    }
    if (out->help) {
      r.exit_code = 0;
      r.text = server_help();
      return r;
    }
  }
  return r;
}

}  // namespace rv
