#pragma once
// The points series shipped with the generated tracks: ".series" files as the
// game reads them.
#include <string>
#include <utility>
#include <vector>

namespace rv::datagen {

// (file name, text): a short series of one-moto rounds and a championship of
// two-moto rounds, both over every generated track.
std::vector<std::pair<std::string, std::string>> series_files();

}  // namespace rv::datagen
