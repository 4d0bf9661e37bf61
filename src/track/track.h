#pragma once
// Tracks: the list of track directories found in the game data, loading the
// current track's files in their fixed order, the track hash that identifies a
// track's content, unloading, and the ".trackinfo" summary.
//
// A track key is the track directory's game-file name without "@" or a
// trailing slash ("tracks/rabbithill"); every file of the track is read as
// "@" + key + "/" + file name, so a track in the home folder overrides one of
// the same key in the game data.
#include <string>
#include <string_view>
#include <vector>

#include "common/ripemd.h"

namespace rv {

// ---- The track list -------------------------------------------------------

struct TrackList {
  std::vector<std::string> track_keys;
  std::vector<std::string> long_names;  // parallel to track_keys
};

// The key of an index path naming a height field ("x/terrain.hf", ".gz",
// ".scram" or ".gz.scram"); false for any other path.
bool track_key_of(std::string_view path, std::string* key);
// The long name from a "desc" file's content: its characters up to the first
// carriage return, line feed or NUL, cut to kLongNameMax.
constexpr size_t kLongNameMax = 1023;
std::string desc_long_name(std::string_view desc);
// The distinct keys of the height-field paths among paths, in order of first
// appearance; a track found in several base folders or as several variants of
// its height field is one track. Keys compare case-insensitively, as game-file
// names do.
std::vector<std::string> track_keys_from_paths(const std::vector<std::string>& paths);
// Sorts both arrays together by long name, ignoring case. Equal names are never
// exchanged.
void sort_track_list(TrackList& list);

// Scans the file index once at start-up. 1 when at least one track was found.
int scan_tracks();
int track_count();
const TrackList& track_list();
// The long name of key, or key itself when it is not in the list.
std::string track_long_name(std::string_view key);

// ---- The current track ----------------------------------------------------

// Makes key the current track (the race reset does this before load_track).
void set_current_track(std::string_view key);
const std::string& current_track_key();
const std::string& current_track_long_name();
bool track_loaded();
const Ripemd160Digest& track_hash();
// The numbers of billboards and statues made before the track's own files were
// read: entries from there on belong to the track (the editor saves only those).
int track_first_own_billboard();
int track_first_own_statue();

// Whether the race reset must load `wanted`: when nothing is loaded, the key
// differs, the race is online, or a reload was requested (the request is
// consumed).
bool track_load_needed(std::string_view wanted, bool online_race);
void track_request_reload();

// Loads the current track: 1 on success; 0 (and no current track) when its
// ground cannot be loaded.
int load_track();
void unload_track();

// ---- Track info file ------------------------------------------------------

// The bytes of a ".trackinfo" file.
std::string format_track_info(std::string_view key, std::string_view long_name, int first_lap, int normal_lap,
                              int gate_count, const Ripemd160Digest& hash);
// Writes "@" + key + ".trackinfo" for the loaded track and says so on the
// console; does nothing when no track is loaded or the file cannot be written.
void save_track_info();

// ---- Seams to the parts of the program that read and draw the scenery ------
//
// The steps of loading and unloading that other modules own. Each is filled by
// its module at start-up; a null entry skips its step (the server and tests run
// without scenery). Names give the module that fills them.
struct TrackHooks {
  // Application core: log verbosity (--debug), the loading screen, the editor.
  int (*log_verbosity)() = nullptr;
  void (*loading_stage)(const char* text) = nullptr;  // the stage line, dots included
  void (*scan_progress)(int tracks_scanned) = nullptr;
  bool (*editor_active)() = nullptr;
  void (*editor_prepare)() = nullptr;
  void (*editor_release)() = nullptr;
  // Ground: null loads and unloads terrain() with this module's ground types;
  // the render method is the configuration's terrain renderer (0 when unset).
  int (*terrain_load)(const char* track_dir, int render_method) = nullptr;
  void (*terrain_unload)() = nullptr;
  int (*terrain_render_method)() = nullptr;
  // Textures: the texture-memory counter for the loading log.
  unsigned long (*texture_memory_used)() = nullptr;
  // Scenery: the track's lists. read_* take "@" + key and the file's content
  // (null when the track has no such file).
  void (*clear_scenery_lists)() = nullptr;  // fresh billboards, statues, flaggers, grid
  void (*read_lighting)(const char* track_dir, const std::string* text) = nullptr;
  void (*read_flaggers)(const char* track_dir, const std::string* text) = nullptr;
  void (*read_billboards)(const char* track_dir, const std::string* text) = nullptr;
  void (*read_statues)(const char* track_dir, const std::string* text) = nullptr;
  void (*read_cameras)(const char* track_dir, const std::string* text) = nullptr;
  int (*billboard_count)() = nullptr;
  int (*statue_count)() = nullptr;
  void (*sort_statues_into_grid)() = nullptr;
  // The collision-shape file of every statue in order (empty for none).
  std::vector<std::string> (*statue_shape_files)() = nullptr;
  // Releases the grid, every statue's model and texture back to their caches
  // (never freeing what the caches own) and shape data, and the statue,
  // billboard and flagger lists.
  void (*release_scenery)() = nullptr;
  // Timing gates: reads the file's content (null when missing); counts for
  // ".trackinfo". Null: this module's own (track/timing.h).
  void (*read_timing_gates)(const std::string* text) = nullptr;
  void (*timing_gate_counts)(int* first_lap, int* normal_lap, int* total) = nullptr;
  // HUD: the map texture from "@key/map.png" (none when missing).
  void (*load_map)(const char* track_dir) = nullptr;
  // Robot riders: frees the track's line sets.
  void (*free_robot_lines)() = nullptr;
};
void track_set_hooks(const TrackHooks& hooks);
const TrackHooks& track_hooks();

// Forgets the list, the current track, its scenery and lighting, and the hooks
// (start-up and tests).
void track_reset();

}  // namespace rv
