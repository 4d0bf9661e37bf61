#pragma once
#include <string>

namespace rv::datagen {

// Writes the engine synthesiser's sound over a scripted ride for a bike of
// engine_class, on the data in data_dir, as raw 16-bit mono at 44100 samples
// per second. Returns 0 on success.
int engine_sweep(const std::string& data_dir, const std::string& engine_class, const std::string& out_path);

}  // namespace rv::datagen
