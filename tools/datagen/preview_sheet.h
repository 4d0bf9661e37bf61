#pragma once
// The contact sheet of the generated models: every model the default data
// holds, drawn by the preview rasteriser from the sides a player sees them.
#include <string>

namespace rv::datagen {

// Writes "models.png" (and one picture per subject) into dir; 0 on success.
int write_model_previews(const std::string& dir);

}  // namespace rv::datagen
