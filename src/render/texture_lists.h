#pragma once
// The rider's appearance choices: the texture variants found among the game
// files for the riding gear ("rider_body-"), the helmet ("rider_head-"), the
// selected bike's graphics and the wheels ("wheels-"), each a choice the setup
// menu edits, selected from the setup's saved names.
#include <string>
#include <vector>

#include "files/settings.h"

namespace rv {

struct TextureChoices {
  std::vector<const char*> paths;  // "@..." (null for "default")
  std::vector<const char*> names;  // shown and saved names; "default" first
  ChoiceSetting choice;
};

struct TextureLists {
  TextureChoices rider, head, bike, wheels;
};
TextureLists& texture_lists();

// The bike graphics prefix of a bike texture name: its file part without the
// extension and a "-" ("@yz250fv2017.png" -> "yz250fv2017-").
std::string bike_graphics_prefix(const char* bike_texture);

// Builds the four lists (the bike's from its graphics prefix) and selects the
// choices named by the setup's rider_texture, head_texture, bike_texture and
// wheel_texture (a name not in its list leaves the first item).
void texture_lists_build(const RiderSetup& setup, const char* bike_prefix);
// The bike graphics list for another bike, first item selected.
void texture_lists_rebuild_bike(const char* bike_prefix);
void texture_lists_free();

}  // namespace rv
