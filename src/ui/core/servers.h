#pragma once
// The recent-server list: the last 16 servers connected to, newest first, kept
// in the settings (written to "config"), and the walk through it that page up
// and page down make in the Server field.
#include "files/settings.h"

namespace rv {

// Connecting to name: a name that is not empty and differs from the newest
// entry goes to the front (the oldest falls off). True when the list changed.
bool recent_server_push(Settings& s, const char* name);
// Page up (older) or page down (newer) in the Server field from history
// position *position (-1: none). Older goes one entry back (at most the last;
// from -1 straight to 1 when the field already holds the newest entry) and the
// field takes that entry, unless it is empty (then nothing changes). Newer goes
// one entry forward: from 0 back to -1 leaving the field, from further back the
// field takes the newer entry. The cursor stays within the text.
void recent_server_step(Settings& s, int* position, bool older, int* cursor);

}  // namespace rv
