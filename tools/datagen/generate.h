#pragma once
// Writes the default data set into a folder (the program's own folder at build
// time): "zzzz.saf" with the shared files, and the track folder "rabbithill/".
#include <string>
#include <utility>
#include <vector>

namespace rv::datagen {

// Returns 0 on success; prints what failed on the standard error stream.
int generate_default_data(const std::string& out_dir);

// Shared files packed into zzzz.saf: (name, bytes).
std::vector<std::pair<std::string, std::string>> shared_files();

}  // namespace rv::datagen
