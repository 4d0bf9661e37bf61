#pragma once
// The default data's models and their textures: for every bike model set the
// rows name, the wheels, the rider and his helmet in every kit the robot
// riders wear, the starting gate and the trackside objects.
#include <string>
#include <utility>
#include <vector>

namespace rv::datagen {

// (game-file name without "@", bytes); models are stored gzipped (".jm.gz"),
// which the game reads under their plain names.
std::vector<std::pair<std::string, std::string>> model_files();

// The distinct model sets of the bike rows, in row order ("cr125", ...).
std::vector<std::string> bike_model_sets();

}  // namespace rv::datagen
