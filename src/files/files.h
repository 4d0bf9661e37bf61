#pragma once
// Game files: the base folders, the file index of loose files and ".saf"
// archive members, and opening game-file names ("@tracks/x/terrain.hf").
//
// A name starting with "@" is looked up in the base folders in order (home
// first), as itself and as its ".gz", ".scram" and ".gz.scram" variants, then in
// the index, where the member of the earliest source wins. Other names are
// ordinary paths. Everything written goes to the home folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/stream.h"

namespace rv {

// Base folders, each ending in "/": the home folder
// ($XDG_DATA_HOME/Rutvane/ or ~/.local/share/Rutvane/), then $RV_HOME/ or the
// program's own folder and, when it exists, the installed data folder beside
// it (installed_data_folder). Computed on first use. Null when index is out
// of range.
const char* base_folder(int index);
// Where an installed program's data lies: "<prefix>/share/rutvane/" for a
// program folder "<prefix>/bin/"; empty for a folder not named "bin".
std::string installed_data_folder(const std::string& program_folder);
int base_folder_count();
// Replaces the base folders (tests and tools): each is normalised and given its
// trailing "/". Drops any index built so far.
void set_base_folders(const std::vector<std::string>& folders);
// Backslashes become "/", runs of "/" collapse to one.
std::string normalise_path(const std::string& path);

// Creates every missing folder along the home folder path.
void home_ensure();
// home_ensure, then asks the desktop to show the home folder (xdg-open).
bool open_home_folder();
// True when some base folder holds "zzzz.saf".
bool game_data_present();
// Where "@name" is written: the home folder + name. Other names unchanged;
// empty when there is no base folder or name climbs out of it ("..").
std::string home_path(const char* name);

struct IndexEntry {
  std::string container;  // the real file: the loose file or the archive
  std::string name;       // game-file name (no "@")
  int64_t offset = 0;     // member start in the archive, 0 for loose files
  int64_t size = 0;
  int source = 0;  // base folder position, then one per archive read
};

// The null-terminated list of distinct game-file names (case-insensitively
// distinct), building the index on first call.
const char* const* file_index();
// Position of name (case-insensitive; the entry of the smallest source), or -1.
int index_find(const char* name);
bool index_has(const char* name);
// "<name> -> <container>", cut to the buffer size.
void index_describe(int position, char* buffer, size_t size);
int index_entry_count();
const IndexEntry* index_entry(int position);
// Frees the base folders, the index and the file list.
void index_free();

// Opens a game-file name or an ordinary path; mode "rb" or "wb" (see
// stream_mode_reads). Null when every candidate fails.
Stream* stream_open(const char* name, const char* mode);
// Whether stream_open would find name for reading (as itself or a ".gz",
// ".scram" or ".gz.scram" variant), without opening it.
bool game_file_exists(const char* name);
// Writes through a temporary file renamed into place by stream_close; for files
// a user would miss (configuration, demos, results, saved tracks).
Stream* stream_open_replace(const char* name);
// Renames or removes a game file in the home folder (or an ordinary path).
bool file_rename(const char* from, const char* to);
bool file_remove(const char* name);

constexpr size_t kFileToStringMax = 16777215;
// The whole file as a string, at most kFileToStringMax bytes; a longer file is
// logged as too long and gives none.
std::optional<std::string> file_to_string(const char* name);

// Texture variants whose file name starts with prefix: entry 0 is "default"
// with no path, then one per matching ".png" or ".png.scram" in the file list
// (normal and specular maps excluded). Strings are shared strings.
void texture_choices(std::vector<const char*>* paths, std::vector<const char*>* names, const char* prefix);

}  // namespace rv
