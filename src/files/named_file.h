#pragma once
// Names that files give. Tracks, models, pictures, sound definitions and
// scripts are shared between players, so every file name one of them names
// (a statue's model, a billboard's picture, a link's target, an engine's
// sound table, a script's sound) is untrusted. Each goes through
// resolve_named_file before it is opened, and resolves only inside the game's
// folders:
//
//   "@name"  a game-file name, looked up in the base folders and the index;
//   "name"   a relative name without "@" is taken as the same game-file name
//            (it meant the game's folder, never the working directory);
//
// and anything that would leave them (an absolute path, a ".." component) is
// refused with a message naming the file that asked. Backslashes count as
// "/", and "." components and repeated "/" are dropped. A leading "!" (the
// pictures' mark for "no level skip") stays in front of the result.
//
// The warnings about one asking file are budgeted: the first is shown on a
// message line, the next few go to the log, the rest are counted once, so a
// track of 65536 bad lines cannot flood either.
#include <string>
#include <string_view>

namespace rv {

enum class NamedFileCheck {
  kNameOnly,
  // Also warn "Warning: missing file '<name>' (named in '<asker>')" when the
  // file is in no base folder and not in the index (as itself or a ".gz" or
  // ".scram" variant). The name is still given: the file may come later, and
  // what the file said is what the editor writes back.
  kWarnIfMissing,
};
// The game-file name ("@...", or "!@...") that `name`, given by the file
// `asker`, stands for. False for an empty name (no message: the file named
// nothing) and for a refused one (message shown).
bool resolve_named_file(std::string_view name, std::string_view asker, std::string* out,
                        NamedFileCheck check = NamedFileCheck::kNameOnly);

// A warning about the file `asker` under the budget above.
void file_warning(std::string_view asker, const std::string& text);
void file_warningf(std::string_view asker, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Starts every file's budget afresh and forgets which named files were there
// (track load, a new file index, tests).
void file_warnings_reset();

}  // namespace rv
