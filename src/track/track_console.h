#pragma once
// Console lines of the track subsystem (tileinfo warnings, "Track info saved
// to ..."). Tests capture them through the hook.
namespace rv {

// Shows one console message line (text carries its own newline when it has one).
void track_console(const char* text);
// Replaces where the lines go; null restores the console.
void track_console_set_hook(void (*hook)(const char* text));

}  // namespace rv
