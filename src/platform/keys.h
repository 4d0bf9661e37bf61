#pragma once
// Key codes and key names.
//
// Codes: 0..255 typed characters; 0x1000 + s keyboard keys by PC scan code s
// (bit 8 = extended key); 0x2000..0x2002 mouse buttons; 0xDEAD the window's close
// request; device base + i for button i of an input device (input.h).
//
// Names come from three tables searched in order: the four special names, the
// 512 system names (what the keyboard layout calls each key, filled from SDL once
// the video system is up) and a built-in table of fixed English names.
#include <SDL2/SDL_scancode.h>

#include <string>

#include "platform/input_event.h"  // the key-code ranges

namespace rv {

constexpr int kKeyCharLimit = 256;  // codes below are typed characters
constexpr int kKeyScanCount = 512;

// Name to code (after alias lookup): exact match in the tables, then a loose match
// (case-blind, white space and "_" count as a space each), then "0x<hex>" up to
// 511, then a device button ("Dev.key[i]" or "Dev button i", i 0..255; binding one
// enables its device). False when the name does not resolve.
bool key_bind(int* code, const char* name);
// Code to name; empty when the code has no name. Scan codes without a system or
// built-in name read "0x%x".
std::string key_name(int code);

// Loose comparison used by key_bind: case-blind, each white-space character and
// "_" counts as one space.
bool key_name_loose_equal(const char* a, const char* b);

// The built-in name of a scan code (nullptr when it has none) and the built-in
// table's size.
const char* key_builtin_name(int scan);
int key_builtin_count();

// PC scan code (with the extended bit) of an SDL scan code, or 0 when the key has
// none; and back (SDL_SCANCODE_UNKNOWN when none).
int key_scan_from_sdl(SDL_Scancode sc);
SDL_Scancode key_sdl_from_scan(int scan);

// System names: filled from SDL's keyboard layout on first use after the video
// system is initialised. Tests set them directly.
const char* key_system_name(int scan);
void key_set_system_name(int scan, const char* name);
// Forgets the system names (they are read again on next use).
void keys_reset();

}  // namespace rv
