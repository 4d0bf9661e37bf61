#include "files/files.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "files/archive.h"
#include "files/named_file.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "sys/memory.h"

namespace rv {
namespace {

struct FilesState {
  bool folders_known = false;
  std::vector<std::string> folders;
  bool index_built = false;
  std::vector<IndexEntry> entries;
  std::vector<const char*> list;  // null-terminated, points into entries
};
FilesState g;

unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int compare_names(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool entry_less(const IndexEntry& a, const IndexEntry& b) {
  int c = compare_names(a.name, b.name);
  return c != 0 ? c < 0 : a.source < b.source;
}

bool ends_with_nocase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(s[s.size() - n + i]) != lower(tail[i])) return false;
  return true;
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string as_folder(const std::string& path) {
  std::string f = normalise_path(path);
  if (f.empty() || f.back() != '/') f += '/';
  return f;
}

void compute_folders() {
  g.folders_known = true;
  g.folders.clear();
  std::string data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') {
    data = xdg;
  } else {
    if (!home || !*home) {
      struct passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (home && *home) data = std::string(home) + "/.local/share";
  }
  if (!data.empty()) g.folders.push_back(as_folder(data + "/Rutvane/"));
  std::string second;
  const char* rv_home = std::getenv("RV_HOME");
  if (rv_home && *rv_home) {
    second = rv_home;
  } else {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      char* slash = std::strrchr(exe, '/');
      if (slash) second.assign(exe, size_t(slash - exe + 1));
    }
  }
  if (!second.empty()) {
    second = as_folder(second);
    // The same folder twice would only index everything twice.
    if (g.folders.empty() || g.folders[0] != second) g.folders.push_back(second);
  }
  // Installed, the programs stand in <prefix>/bin and their data in
  // <prefix>/share/rutvane.
  if (!(rv_home && *rv_home) && !second.empty()) {
    const std::string shared = installed_data_folder(second);
    struct stat st;
    if (!shared.empty() && stat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) g.folders.push_back(shared);
  }
}

const std::vector<std::string>& folders() {
  if (!g.folders_known) compute_folders();
  return g.folders;
}

void activity() {
  loading_tick();
}

// Walks dir (no trailing "/") recursively. Directories are identified by device
// and inode so that symbolic links cannot lead the walk round in a loop.
void walk(const std::string& dir, size_t base_len, int source, std::set<std::pair<dev_t, ino_t>>* seen,
          int depth) {
  activity();
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < 64 && seen->insert({st.st_dev, st.st_ino}).second)
        walk(path, base_len, source, seen, depth + 1);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;  // sockets, FIFOs and devices are no game files
    IndexEntry entry;
    entry.container = path;
    entry.name = path.substr(base_len);
    entry.size = st.st_size;
    entry.source = source;
    g.entries.push_back(std::move(entry));
  }
  closedir(d);
}

void build_index() {
  g.index_built = true;
  g.entries.reserve(16);
  const std::vector<std::string>& base = folders();
  try {
    log("Listing directories\n");
    for (size_t i = 0; i < base.size(); ++i) {
      std::string dir = base[i];
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      std::set<std::pair<dev_t, ino_t>> seen;
      struct stat st;
      if (stat(dir.c_str(), &st) == 0) seen.insert({st.st_dev, st.st_ino});
      walk(dir, base[i].size(), int(i), &seen, 0);
    }
    std::stable_sort(g.entries.begin(), g.entries.end(), entry_less);
    log("Listing archives\n");
    int source = int(base.size());
    size_t loose = g.entries.size();
    for (size_t i = 0; i < loose; ++i) {
      if (g.entries[i].name.size() < 5 || !ends_with_nocase(g.entries[i].name, ".saf")) continue;
      activity();
      std::vector<ArchiveMember> members;
      const char* why = "";
      if (!archive_read(g.entries[i].container.c_str(), &members, &why)) {
        // No message for the player (the archive is skipped as a loose file),
        // but a missing data archive must be traceable.
        log("Archive %.900s refused: %s\n", g.entries[i].container.c_str(), why);
        continue;
      }
      std::string container = g.entries[i].container;
      for (ArchiveMember& m : members) {
        IndexEntry entry;
        entry.container = container;
        entry.name = std::move(m.name);
        entry.offset = m.offset;
        entry.size = m.size;
        entry.source = source;
        g.entries.push_back(std::move(entry));
      }
      ++source;
    }
  } catch (const std::bad_alloc&) {
    // Out of memory while listing: keep the entries we have.
  }
  std::stable_sort(g.entries.begin(), g.entries.end(), entry_less);
  log("Creating file list\n");
  g.list.clear();
  try {
    for (size_t i = 0; i < g.entries.size(); ++i)
      if (i == 0 || compare_names(g.entries[i - 1].name, g.entries[i].name) != 0)
        g.list.push_back(g.entries[i].name.c_str());
    g.list.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    fatal_out_of_memory();
  }
  log("File index complete\n");
}

// First entry not ordered before name (any source).
size_t lower_bound_name(const std::string& name) {
  size_t lo = 0, hi = g.entries.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (compare_names(g.entries[mid].name, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

constexpr struct {
  const char* suffix;
  int flags;
} kVariants[] = {
    {"", 0}, {".gz", kStreamGzip}, {".scram", kStreamScram}, {".gz.scram", kStreamGzip | kStreamScram}};

// Whether a relative name has a ".." component.
bool climbs_out(const char* rel) {
  for (const char* p = rel; *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

}  // namespace

std::string normalise_path(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string installed_data_folder(const std::string& program_folder) {
  std::string f = as_folder(program_folder);
  f.pop_back();
  const size_t slash = f.rfind('/');
  if (slash == std::string::npos || f.compare(slash + 1, std::string::npos, "bin") != 0) return {};
  return f.substr(0, slash + 1) + "share/rutvane/";
}

const char* base_folder(int index) {
  const std::vector<std::string>& f = folders();
  return index >= 0 && size_t(index) < f.size() ? f[size_t(index)].c_str() : nullptr;
}

int base_folder_count() {
  return int(folders().size());
}

void set_base_folders(const std::vector<std::string>& list) {
  index_free();
  g.folders_known = true;
  for (const std::string& f : list) g.folders.push_back(as_folder(f));
}

void home_ensure() {
  const char* home = base_folder(0);
  if (home) make_parent_folders(home);
}

bool open_home_folder() {
  home_ensure();
  const char* home = base_folder(0);
  if (!home) return false;
  std::string path = home;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Twice forked so that the browser is nobody's zombie; no shell in between.
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (fork() == 0) {
      execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool game_data_present() {
  for (const std::string& f : folders()) {
    struct stat st;
    if (stat((f + "zzzz.saf").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

std::string home_path(const char* name) {
  if (name[0] != '@') return name;
  if (climbs_out(name + 1)) return std::string();
  const char* home = base_folder(0);
  return home ? std::string(home) + (name + 1) : std::string();
}

const char* const* file_index() {
  if (!g.index_built) build_index();
  return g.list.data();
}

int index_find(const char* name) {
  if (!g.index_built) return -1;
  std::string key = name;
  size_t i = lower_bound_name(key);
  if (i < g.entries.size() && compare_names(g.entries[i].name, key) == 0) return int(i);
  return -1;
}

bool index_has(const char* name) {
  return index_find(name) >= 0;
}

void index_describe(int position, char* buffer, size_t size) {
  if (size == 0) return;
  buffer[0] = 0;
  if (position < 0 || size_t(position) >= g.entries.size()) return;
  const IndexEntry& e = g.entries[size_t(position)];
  std::snprintf(buffer, size, "%s -> %s", e.name.c_str(), e.container.c_str());
}

int index_entry_count() {
  return int(g.entries.size());
}

const IndexEntry* index_entry(int position) {
  return position >= 0 && size_t(position) < g.entries.size() ? &g.entries[size_t(position)] : nullptr;
}

void index_free() {
  // Other folders or a fresh index: what was warned about may differ now.
  file_warnings_reset();
  g.entries.clear();
  g.entries.shrink_to_fit();
  g.list.clear();
  g.list.shrink_to_fit();
  g.index_built = false;
  g.folders.clear();
  g.folders_known = false;
}

Stream* stream_open(const char* name, const char* mode) {
  if (name[0] != '@') return stream_open_path(name, mode);
  const char* rel = name + 1;
  // Game-file names stay in the game's folders, whoever made them (names that
  // files give are resolved before they get here; see named_file.h).
  if (climbs_out(rel)) {
    log("Refused '%.900s': outside the game's folders\n", name);
    return nullptr;
  }
  for (const std::string& f : folders()) {
    if (Stream* s = stream_open_path((f + rel).c_str(), mode)) return s;
  }
  if (!stream_mode_reads(mode) || !g.index_built) return nullptr;
  int best = -1, best_variant = 0;
  for (int v = 0; v < 4; ++v) {
    int i = index_find((std::string(rel) + kVariants[v].suffix).c_str());
    if (i >= 0 && (best < 0 || g.entries[size_t(i)].source < g.entries[size_t(best)].source)) {
      best = i;
      best_variant = v;
    }
  }
  if (best < 0) return nullptr;
  const IndexEntry& e = g.entries[size_t(best)];
  return stream_open_file(e.container.c_str(), e.offset, e.size, kVariants[best_variant].flags);
}

bool game_file_exists(const char* name) {
  auto regular = [](const std::string& path) {
    for (const auto& v : kVariants) {
      struct stat st;
      if (stat((path + v.suffix).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
  };
  if (name[0] != '@') return regular(name);
  if (climbs_out(name + 1)) return false;
  const std::string rel = name + 1;
  for (const std::string& f : folders())
    if (regular(f + rel)) return true;
  for (const auto& v : kVariants)
    if (index_find((rel + v.suffix).c_str()) >= 0) return true;
  return false;
}

Stream* stream_open_replace(const char* name) {
  if (name[0] != '@') return stream_open_replace_path(name);
  if (climbs_out(name + 1)) {
    log("Refused '%.900s': outside the game's folders\n", name);
    return nullptr;
  }
  for (const std::string& f : folders()) {
    if (Stream* s = stream_open_replace_path((f + (name + 1)).c_str())) return s;
  }
  return nullptr;
}

bool file_rename(const char* from, const char* to) {
  std::string a = home_path(from), b = home_path(to);
  if (a.empty() || b.empty()) return false;
  make_parent_folders(b.c_str());
  return std::rename(a.c_str(), b.c_str()) == 0;
}

bool file_remove(const char* name) {
  std::string path = home_path(name);
  return !path.empty() && std::remove(path.c_str()) == 0;
}

std::optional<std::string> file_to_string(const char* name) {
  Stream* s = stream_open(name, "rb");
  if (!s) return std::nullopt;
  std::string out;
  char chunk[65536];
  for (;;) {
    size_t want = sizeof chunk;
    if (out.size() + want > kFileToStringMax + 1) want = kFileToStringMax + 1 - out.size();
    if (want == 0) break;
    size_t got = stream_read(s, chunk, want);
    if (got == 0) break;
    out.append(chunk, got);
  }
  stream_close(s);
  if (out.size() > kFileToStringMax) {
    log("File %s too long for file_to_string\n", name);
    return std::nullopt;
  }
  out.shrink_to_fit();
  return out;
}

void texture_choices(std::vector<const char*>* paths, std::vector<const char*>* names, const char* prefix) {
  if (paths->empty()) {
    paths->push_back(nullptr);
    names->push_back(shared_string("default"));
  }
  size_t prefix_len = std::strlen(prefix);
  for (const char* const* it = file_index(); *it; ++it) {
    std::string name = *it;
    size_t ext;
    if (ends_with(name, ".png") && !ends_with(name, "_norm.png") && !ends_with(name, "_spec.png")) {
      ext = 4;
    } else if (ends_with(name, ".png.scram") && !ends_with(name, "_norm.png.scram") &&
               !ends_with(name, "_spec.png.scram")) {
      ext = 10;
    } else {
      continue;
    }
    size_t slash = name.rfind('/');
    size_t last = slash == std::string::npos ? 0 : slash + 1;
    if (name.compare(last, prefix_len, prefix) != 0) continue;
    if (name.size() - ext < last + prefix_len) continue;
    std::string path = "@" + (ext == 10 ? name.substr(0, name.size() - 6) : name);
    const char* shared_path = shared_string(path.c_str());
    // x.png beside x.png.scram is one choice, not two.
    if (std::find(paths->begin(), paths->end(), shared_path) != paths->end()) continue;
    paths->push_back(shared_path);
    names->push_back(
        shared_string(name.substr(last + prefix_len, name.size() - ext - last - prefix_len).c_str()));
  }
}

}  // namespace rv
