#include "track/track.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "files/files.h"
#include "files/named_file.h"
#include "files/stream.h"
#include "sys/clock.h"
#include "sys/host.h"
#include "sys/loading.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/lighting.h"
#include "track/roost.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/timing.h"
#include "track/track_cameras.h"

namespace rv {

namespace {

struct State {
  TrackList list;
  std::string current_key;
  std::string current_long_name;
  bool loaded = false;
  bool reload_requested = false;
  Ripemd160Digest hash{};
  int first_own_billboard = 0;
  int first_own_statue = 0;
};

State g;

const char* const kHeightFieldNames[] = {"/terrain.hf", "/terrain.hf.gz", "/terrain.hf.scram",
                                         "/terrain.hf.gz.scram"};

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int compare_nocase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int verbosity() {
  return log_verbosity();
}

void stage(const char* text) {
  loading_status(text);
}

void stage_done(const char* name) {
  char line[80];
  std::snprintf(line, sizeof line, "%.64s...done", name);
  stage(line);
}

std::string track_file(std::string_view file) {
  return "@" + g.current_key + "/" + std::string(file);
}

// No hashed track file of an accepted field comes near this (the largest raw
// heights take 32 MiB); a longer one, such as a ".gz" that inflates without
// end, is refused before it costs more.
constexpr int64_t kTrackFileHashMax = int64_t{64} << 20;

// Feeds the whole of a track file into the digest, a piece at a time; a
// missing file adds nothing. False (with a message) for a file too long to be
// one of the track's.
bool hash_file(Ripemd160& digest, const std::string& name) {
  Stream* s = stream_open(name.c_str(), "rb");
  if (!s) return true;
  char buffer[65536];
  size_t n;
  int64_t total = 0;
  while ((n = stream_read(s, buffer, sizeof buffer)) > 0 && total <= kTrackFileHashMax) {
    digest.update(buffer, n);
    total += int64_t(n);
  }
  stream_close(s);
  if (total <= kTrackFileHashMax) return true;
  show_message(("'" + name.substr(0, 900) + "' is too large for a track file").c_str());
  return false;
}

// The file's content, hashed first when asked.
std::optional<std::string> read_track_file(const char* file, Ripemd160* digest) {
  std::optional<std::string> text = file_to_string(track_file(file).c_str());
  if (text && digest) digest->update(text->data(), text->size());
  return text;
}

// The file's content to one of the scenery readers (null when the track has no
// such file) with the file's game-file name, hashed first when asked.
template <typename Reader>
void read_own(const char* file, Reader reader, Ripemd160* digest = nullptr) {
  std::optional<std::string> text = read_track_file(file, digest);
  reader(text ? &*text : nullptr, track_file(file));
}

// The first line of the track's "desc", or none when it cannot be opened.
std::optional<std::string> read_desc(const std::string& key) {
  std::string name = "@" + key + "/desc";
  Stream* s = stream_open(name.c_str(), "rb");
  if (!s) return std::nullopt;
  std::string first;
  int c;
  while (first.size() < kLongNameMax && (c = stream_getc(s)) >= 0 && c != '\r' && c != '\n' && c != 0)
    first += static_cast<char>(c);
  stream_close(s);
  return first;
}

}  // namespace

bool track_key_of(std::string_view path, std::string* key) {
  for (const char* tail : kHeightFieldNames) {
    if (ends_with(path, tail)) {
      *key = std::string(path.substr(0, path.size() - std::string_view(tail).size()));
      return !key->empty();
    }
  }
  return false;
}

std::string desc_long_name(std::string_view desc) {
  size_t end = desc.find_first_of(std::string_view("\r\n\0", 3));
  if (end == std::string_view::npos) end = desc.size();
  if (end > kLongNameMax) end = kLongNameMax;
  return std::string(desc.substr(0, end));
}

std::vector<std::string> track_keys_from_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> keys;
  std::set<std::string> seen;
  std::string key;
  for (const std::string& p : paths) {
    if (!track_key_of(p, &key)) continue;
    if (seen.insert(lower(key)).second) keys.push_back(key);
  }
  return keys;
}

void sort_track_list(TrackList& list) {
  size_t n = list.long_names.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (compare_nocase(list.long_names[i], list.long_names[j]) > 0) {
        std::swap(list.long_names[i], list.long_names[j]);
        std::swap(list.track_keys[i], list.track_keys[j]);
      }
    }
  }
}

int scan_tracks() {
  std::vector<std::string> paths;
  for (const char* const* it = file_index(); it && *it; ++it) paths.emplace_back(*it);
  std::vector<std::string> keys = track_keys_from_paths(paths);
  g.list = TrackList{};
  for (const std::string& key : keys) {
    host_pump_events();
    std::optional<std::string> name = read_desc(key);
    // An empty first line would leave nothing to show in the menus.
    g.list.track_keys.push_back(key);
    g.list.long_names.push_back(name && !name->empty() ? *name : key);
  }
  sort_track_list(g.list);
  if (verbosity() >= 1)
    for (size_t i = 0; i < g.list.track_keys.size(); ++i)
      log("%s -> %s\n", g.list.track_keys[i].c_str(), g.list.long_names[i].c_str());
  return g.list.track_keys.empty() ? 0 : 1;
}

int track_count() {
  return static_cast<int>(g.list.track_keys.size());
}
const TrackList& track_list() {
  return g.list;
}

std::string track_long_name(std::string_view key) {
  for (size_t i = 0; i < g.list.track_keys.size(); ++i)
    if (g.list.track_keys[i] == key) return g.list.long_names[i];
  return std::string(key);
}

void set_current_track(std::string_view key) {
  g.current_key = std::string(key);
}
const std::string& current_track_key() {
  return g.current_key;
}
const std::string& current_track_long_name() {
  return g.current_long_name;
}
bool track_loaded() {
  return g.loaded;
}
const Ripemd160Digest& track_hash() {
  return g.hash;
}

int track_first_own_billboard() {
  return g.first_own_billboard;
}
int track_first_own_statue() {
  return g.first_own_statue;
}

bool track_load_pending(std::string_view wanted, bool online_race) {
  return !g.loaded || wanted != g.current_key || online_race || g.reload_requested;
}

bool track_load_needed(std::string_view wanted, bool online_race) {
  bool needed = track_load_pending(wanted, online_race);
  g.reload_requested = false;
  return needed;
}

void track_request_reload() {
  g.reload_requested = true;
}

int load_track() {
  g.loaded = false;
  // Each of the track's files may warn afresh.
  file_warnings_reset();
  g.current_long_name = track_long_name(g.current_key);
  scenery_clear();

  const std::string dir = "@" + g.current_key;
  // A save cut off before its heights picture was put in place is finished
  // first, so that the hash is over the pair that loads.
  terrain_settle_save(dir);

  stage("Scanning");
  log("%s\n", "Scanning");
  Ripemd160 digest;
  bool hashed = true;
  for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"})
    hashed = hashed && hash_file(digest, track_file(file));
  stage_done("Scanning");

  if (verbosity() >= 1) log("Loading '%s'\n", dir.c_str());
  read_own("lighting", read_lighting);

  if (!hashed || !terrain_load(terrain(), dir, terrain_render_options())) {
    g.current_key.clear();
    g.current_long_name.clear();
    g.hash = Ripemd160Digest{};
    return 0;
  }

  read_own("timing_gates", read_timing_gates, &digest);

  roost_create_billboards();

  stage("Loading flaggers");
  read_own("flaggers", [](const std::string* text, const std::string& file) {
    read_flaggers(text, timing_gates().checkpoint_count(), file);
  });
  stage_done("Loading flaggers");

  // From here on the billboards and statues are the track's own: the editor
  // saves only those.
  g.first_own_billboard = billboard_count();
  g.first_own_statue = statue_count();

  stage("Loading billboards");
  read_own("billboards", read_billboards);
  stage_done("Loading billboards");

  // The statues decide collisions, so the file is part of the content.
  stage("Loading statues");
  read_own("statues", read_statues, &digest);
  stage_done("Loading statues");
  scenery_grid_build();

  // So are their shapes; their models and textures are only looks.
  std::set<std::string> seen;
  for (const std::string& shape : statue_shape_files())
    if (!shape.empty() && seen.insert(shape).second) hash_file(digest, shape);
  g.hash = digest.finish();

  read_own("cameras", [](const std::string* text, const std::string&) {
    const int n = read_cameras(text);
    if (verbosity() >= 1) log("%d cameras found\n", n);
  });
  g.loaded = true;
  return 1;
}

void unload_track() {
  log("Deallocating track\n");
  // The roost billboards go with the billboard list.
  roost_forget_billboards();
  scenery_clear();
  lighting_reset();
  terrain_unload(terrain());
  ground_types_clear();
  g.loaded = false;
  log("Finished deallocating track\n");
}

std::string format_track_info(std::string_view key, std::string_view long_name, int first_lap, int normal_lap,
                              int gate_count, const Ripemd160Digest& hash) {
  std::string out;
  out += "dir=" + std::string(key) + "\n";
  out += "longname=" + std::string(long_name) + "\n";
  out += "firstlap=" + std::to_string(first_lap) + "\n";
  out += "normallap=" + std::to_string(normal_lap) + "\n";
  out += "gatecount=" + std::to_string(gate_count) + "\n";
  out += "hash=" + ripemd160_hex(hash) + "\n";
  return out;
}

void save_track_info() {
  if (!g.loaded || g.current_key.empty()) return;
  int first = 0, normal = 0, total = 0;
  timing_gate_counts(&first, &normal, &total);
  std::string bytes =
      format_track_info(g.current_key, track_long_name(g.current_key), first, normal, total, g.hash);
  std::string name = "@" + g.current_key + ".trackinfo";
  Stream* s = stream_open_replace(name.c_str());
  if (!s) return;
  bool ok = stream_write(s, bytes.data(), bytes.size()) == bytes.size();
  if (!ok) {
    stream_abandon(s);
    return;
  }
  if (!stream_close(s)) return;
  std::string line = "Track info saved to " + g.current_key + ".trackinfo";
  show_message(line.c_str());
}

void track_reset() {
  g = State{};
  scenery_clear();
  lighting_reset();
  track_cameras_reset();
}

}  // namespace rv
