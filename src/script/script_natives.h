#pragma once
// The natives of the scripts' global object `rv`: fifty functions that read
// the race's facts (running order, timing, riders, contacts, the ground, the
// camera) and move the track's statues and billboards, play its effect sounds
// and paint its animated pictures.
//
// Arguments follow one rule: a number that is not a number counts as 0, a
// text that is not a string as "", and numbers that stand for indexes are
// truncated toward zero (script_rules.h). Slot-based natives give their
// default for a slot outside 0..159 or without a rider. Arrays are read and
// written element by element; an argument that must be an array and is
// undefined or null makes the engine raise an error inside the script.
#include "script/script.h"

namespace rv {

// The fifty natives in their fixed order, with their argument counts.
const ScriptNative* script_rv_natives(int* count);

// The most message lines a script may show in a second; the rest are dropped
// (and counted in the log), so a script cannot flood the screen or the log.
constexpr int kScriptMessagesPerSecond = 8;
constexpr int kScriptNativeCount = 50;

// Forgets the message budget (tests).
void script_natives_reset();

}  // namespace rv
