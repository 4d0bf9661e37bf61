#include "files/named_file.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "files/files.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

// Warnings about one file beyond the first (shown) that still reach the log.
constexpr int kLoggedWarningsPerFile = 16;

struct State {
  std::map<std::string, int, std::less<>> warnings;  // per asking file, how many so far
  // Whether a named file is there, as first asked: a track names the same
  // few pictures thousands of times.
  std::unordered_map<std::string, bool> present;
};
State g;

// Cut for messages: a hostile name may be as long as a line of its file.
std::string shown(std::string_view s) {
  return std::string(s.substr(0, 200));
}

// The relative game-file name of `name` ("@" and "!" already taken off):
// separators made "/", "." components and empty ones dropped. False when it
// climbs out (a ".." component) or is empty.
bool inside_name(std::string_view name, std::string* out) {
  out->clear();
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t end = pos;
    while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
    const std::string_view part = name.substr(pos, end - pos);
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!out->empty()) *out += '/';
      out->append(part);
    }
    pos = end + 1;
  }
  return !out->empty();
}

bool resolve(std::string_view name, std::string_view asker, std::string* out) {
  if (name.empty()) return false;
  std::string bang;
  if (name[0] == '!') {
    bang = "!";
    name.remove_prefix(1);
  }
  // A plain name starting at the root is a path anywhere on the disk; after
  // "@" a leading "/" only repeats the base folder's own.
  const bool game_name = !name.empty() && name[0] == '@';
  if (game_name) name.remove_prefix(1);
  std::string rel;
  if ((!game_name && !name.empty() && (name[0] == '/' || name[0] == '\\')) || !inside_name(name, &rel)) {
    file_warningf(asker, "Refused '%s' (named in '%s'): outside the game's folders",
                  shown(bang + (game_name ? "@" : "") + std::string(name)).c_str(), shown(asker).c_str());
    return false;
  }
  *out = bang + "@" + rel;
  return true;
}

}  // namespace

bool resolve_named_file(std::string_view name, std::string_view asker, std::string* out,
                        NamedFileCheck check) {
  std::string resolved;
  if (!resolve(name, asker, &resolved)) return false;
  const char* file = resolved.c_str() + (resolved[0] == '!' ? 1 : 0);
  auto there = [&] {
    auto it = g.present.find(file);
    if (it == g.present.end()) it = g.present.emplace(file, game_file_exists(file)).first;
    return it->second;
  };
  if (check == NamedFileCheck::kWarnIfMissing && !there())
    file_warningf(asker, "Warning: missing file '%s' (named in '%s')", shown(file).c_str(),
                  shown(asker).c_str());
  *out = std::move(resolved);
  return true;
}

void file_warning(std::string_view asker, const std::string& text) {
  auto it = g.warnings.find(asker);
  if (it == g.warnings.end()) it = g.warnings.emplace(std::string(asker), 0).first;
  const int n = it->second++;
  if (n == 0) {
    show_message(text.c_str());
  } else if (n <= kLoggedWarningsPerFile) {
    log("%.900s\n", text.c_str());
  } else if (n == kLoggedWarningsPerFile + 1) {
    log("Further warnings about '%.200s' left out\n", std::string(asker).c_str());
  }
}

void file_warningf(std::string_view asker, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  file_warning(asker, text);
}

void file_warnings_reset() {
  g.warnings.clear();
  g.present.clear();
}

}  // namespace rv
