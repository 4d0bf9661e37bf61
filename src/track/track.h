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
// The same question without consuming a reload request.
bool track_load_pending(std::string_view wanted, bool online_race);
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

// Forgets the list, the current track, its scenery and lighting (start-up and
// tests).
void track_reset();

}  // namespace rv
