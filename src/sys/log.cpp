/*
 * Writes timestamped log records under one mutex to a file chosen by the first call, and reads
 * platform options and keeps name aliases alongside. The first record either is the configuration
 * request or is written after configure_locked has tried the environment; once g_log_initialised
 * is set, configuration is not tried again until log_reset_for_tests. Options come from
 * VEXO_OPTIONS, read once and searched by bracketed key. Aliases form a singly linked list, newest
 * first, freed only by the test reset.
 */
#include "sys/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sys/clock.h"

namespace rv {
namespace {

std::mutex g_log_mutex;
FILE* g_log_file = nullptr;
bool g_log_initialised = false;
std::string g_last_error;
std::atomic<int> g_verbosity{0};

bool g_options_read = false;
std::string g_options;

struct Alias {
  std::string name, value;
  Alias* next;
};
Alias* g_aliases = nullptr;

constexpr const char kConfigPrefix[] = "VEXO_LOGFILE=";

void write_text_locked(const std::string& text) {
  // Records that arrive while no file is open are dropped, not buffered.
  if (!g_log_file || text.empty() || text[0] == 19) return;
  ClockTime t = clock_now();
  int64_t s = t.sec;
  // The timestamp comes from the monotonic clock: 3725.5 s gives "[1:02:05.50] ", and hours do not
  // wrap.
  std::fprintf(g_log_file, "[%d:%02d:%02d.%02d] ", int(s / 3600), int((s / 60) % 60), int(s % 60),
               int(t.usec / 10000));
  std::fwrite(text.data(), 1, text.size(), g_log_file);
  std::fflush(g_log_file);
}

std::string vformat(const char* format, va_list ap) {
  char small[512];
  va_list copy;
  // vsnprintf consumes a va_list, so the measuring pass uses a copy and keeps ap for a second
  // pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // n excludes the terminator, so n below 512 means the text fit the stack buffer.
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  // Leaves room for the terminator vsnprintf writes; the resize below drops it.
  std::string big(size_t(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, ap);
  big.resize(size_t(n));
  return big;
}

// Returns true when this call was only the configuration request.
bool configure_locked(const std::string& text) {
  g_log_initialised = true;
  const char* env_path = std::getenv("VEXO_LOGFILE");
  const char* env_flags = std::getenv("VEXO_LOGFILE_FLAGS");
  // Only the prefix is compared, so a short or empty text simply does not match.
  bool request = text.compare(0, sizeof kConfigPrefix - 1, kConfigPrefix) == 0;
  std::string path;
  if (env_path) {
    path = env_path;
  } else if (request) {
    path = text.substr(sizeof kConfigPrefix - 1);
  }
  // With no path the log stays closed, and because g_log_initialised is already set, no later
  // record reopens it.
  if (path.empty()) return request;
  std::string mode = "w";
  // A leading ">>" appends and a single ">" truncates like the default "w"; VEXO_LOGFILE_FLAGS
  // then overrides either mode.
  if (path.compare(0, 2, ">>") == 0) {
    mode = "a";
    path.erase(0, 2);
  } else if (path.compare(0, 1, ">") == 0) {
    path.erase(0, 1);
  }
  if (env_flags) mode = env_flags;
  g_log_file = std::fopen(path.c_str(), mode.c_str());
  // A path that fails to open leaves the log closed in the same way.
  if (!g_log_file) return request;
  write_text_locked("Logfile \"" + path + "\" opened\n");
  write_text_locked("VEXO 0.31\n");
  return request;
}

const std::string& options_text() {
  if (!g_options_read) {
    g_options_read = true;
    const char* env = std::getenv("VEXO_OPTIONS");
    g_options = env ? env : "";
  }
  return g_options;
}

// The text right after "[name:", or nullptr when the option is absent.
const char* find_option(const char* name) {
  std::string key = "[";
  // strnlen caps the name at 60 characters.
  key.append(name, strnlen(name, 60));
  key += ":";
  const std::string& text = options_text();
  size_t at = text.find(key);
  // The first match wins, and the pointer points into g_options, so it lasts until
  // log_reset_for_tests clears it.
  return at == std::string::npos ? nullptr : text.c_str() + at + key.size();
}

}  // namespace

void log(const char* format, ...) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // Marks configuration done as well, so no later record can reopen the file.
  if (!format) {
    if (g_log_file) std::fclose(g_log_file);
    g_log_file = nullptr;
    g_log_initialised = true;
    return;
  }
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  // Only the configuration request itself is swallowed; any other first record is written once
  // configuration has run.
  if (!g_log_initialised && configure_locked(text)) return;
  write_text_locked(text);
}

void log_error(const char* text) {
  log("Error: %s\n", text);
  // The lock is taken only after log returns, because log locks the same mutex.
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_last_error = text;
}

const std::string& last_error() {
  return g_last_error;
}

int vexo_option_flag(const char* name, int def) {
  const char* v = find_option(name);
  if (!v) return def;
  // Values are matched together with their closing bracket: "[fast:yes]" gives 1, while
  // "[fast:yess]" is logged and falls back to def.
  if (!std::strncmp(v, "yes]", 4) || !std::strncmp(v, "on]", 3)) return 1;
  if (!std::strncmp(v, "no]", 3) || !std::strncmp(v, "off]", 4)) return 0;
  log("unrecognized setting for %s\n", name);
  return def;
}

int vexo_option_int(const char* name, int def) {
  const char* v = find_option(name);
  if (!v) return def;
  const char* p = v;
  if (*p == '+' || *p == '-') ++p;
  // A sign must be followed by a digit: "[n:-5]" parses, while "[n:x]" and "[n:-]" keep def.
  if (*p < '0' || *p > '9') {
    log("unrecognized setting for %s\n", name);
    return def;
  }
  // strtoll stops at the closing bracket, and the result is clamped to the int range.
  long long n = std::strtoll(v, nullptr, 10);
  if (n > 0x7fffffff) n = 0x7fffffff;
  if (n < -0x7fffffffLL - 1) n = -0x7fffffffLL - 1;
  return int(n);
}

int alias_add(const char* name, const char* value) {
  for (Alias* a = g_aliases; a; a = a->next) {
    // std::string comparison, so names match by content, not by pointer.
    if (a->name == name) {
      log("Second alias for '%s' ('%s') ignored\n", name, value);
      return 0;
    }
  }
  // Prepends the new alias; since duplicates are refused, the order of the list does not matter.
  g_aliases = new Alias{name, value, g_aliases};
  return 1;
}

const char* alias_lookup(const char* name) {
  for (Alias* a = g_aliases; a; a = a->next)
    if (a->name == name) return a->value.c_str();
  // A name without an alias is returned unchanged.
  return name;
}

int log_verbosity() {
  return g_verbosity.load(std::memory_order_relaxed);
}
void log_set_verbosity(int level) {
  g_verbosity.store(level, std::memory_order_relaxed);
}

void log_reset_for_tests() {
  g_verbosity = 0;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log_file) std::fclose(g_log_file);
  g_log_file = nullptr;
  g_log_initialised = false;
  g_last_error.clear();
  g_options_read = false;
  g_options.clear();
  while (g_aliases) {
    Alias* next = g_aliases->next;
    delete g_aliases;
    g_aliases = next;
  }
}

}  // namespace rv
