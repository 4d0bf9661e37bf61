#pragma once
// The rider and bike setup block: the part of the settings that the "config"
// file shares with setup files (console readsetup / writesetup).
//
// The values are menu-scale numbers and choices kept in settings().setup; the
// bike setup turns them into a bike's physical settings when it applies them.
#include <string>

#include "files/settings.h"

namespace rv {

struct Stream;

// 1 when key is a setup-block key and the value was offered to its record, else
// 0. Keys compare exactly. Numbers are clamped, unreadable numbers and unknown
// choice items leave the record unchanged; "bike" also reads the old short
// model names; "stability" also runs apply_stability.
int setup_apply(const char* key, const char* value);

// Appends the setup block's lines, in the file's order, to out.
void setup_format(const RiderSetup& setup, std::string& out);
// Writes the program's setup block to s; false when a write failed.
bool setup_write(Stream* s);

}  // namespace rv
