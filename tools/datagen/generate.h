#pragma once
// Writes the default data set into a folder (the program's own folder at build
// time): "zzzz.saf" with the shared files, and the track folder "rabbithill/".
#include <string>
#include <utility>
#include <vector>

namespace rv::datagen {

// Returns 0 on success; prints what failed on the standard error stream.
int generate_default_data(const std::string& out_dir);

// Shared files packed into zzzz.saf: (name, bytes). False with a reason when
// some file cannot be made.
bool shared_files(std::vector<std::pair<std::string, std::string>>* out, std::string* error);

}  // namespace rv::datagen
