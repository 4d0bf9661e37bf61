#pragma once
// Track scripts: a track's "frills.js", run by Duktape, animates the track's
// statues and billboards, plays sounds and paints animated pictures from the
// race's facts through the natives of the global object `rv`
// (script_natives.h) and the bootstrap that adds convenience functions to it.
//
// Tracks are shared between players, so a script is code from a stranger.
// Each context runs in a heap of its own with a hard cap (an allocation past
// it fails inside the script, which sees an error; the game goes on), and
// every evaluation and handler call has a budget of processor time: a script
// that runs over it is interrupted with an error. A handler interrupted this
// way is reported once; one interrupted kStrikes times is not called again in
// that race. The engine is built with longjmp error handling: errors inside
// natives unwind through C++ frames, so no native holds an object with a
// destructor across a call into the engine (see script_natives.cpp).
//
// One context at a time is the track's: script_load makes it at every race
// reset, script_frame and script_tic call its handlers. Other contexts (tests,
// the fuzzer) are made and destroyed directly.
#include <cstddef>
#include <string_view>

struct duk_hthread;

namespace rv {

struct ScriptContext;

struct ScriptLimits {
  size_t heap_bytes = size_t(16) << 20;  // the whole script heap, the engine's own objects included
  double call_seconds = 0.05;            // processor time of one handler call
  double load_seconds = 1.0;             // processor time of evaluating a script at its load
  int strikes = 3;                       // time-outs after which a handler is no longer called
};
// For contexts made from now on (tests and the fuzzer use smaller ones).
void script_set_limits(const ScriptLimits& limits);
const ScriptLimits& script_limits();

// ---- the track's script ----

// Destroys the old context and frees the effect sounds, then reads the game
// file `path` and makes a context of it: the natives, the bootstrap, then the
// script (errors shown as "javascript error: ..."; the context stays with what
// the script defined before the error). 1 when a context was made; 0 when the
// file cannot be read (a track without a script: no message) or no context
// can be made.
int script_load(const char* path);
// Destroys the track's context, if there is one (race reset, shutdown).
void script_unload();
// Once per drawn frame and first in every race tic: calls rv.frame_handler_
// (rv.tic_handler_) with the race tic shown, max(tic - remote_delay, 0), as
// text. Nothing without a context or a race.
void script_frame();
void script_tic();
// The track's context, or null.
ScriptContext* script_current();

// ---- contexts ----

using ScriptNativeFunction = int (*)(duk_hthread*);
struct ScriptNative {
  const char* name;
  ScriptNativeFunction function;
  int argument_count;
};

// A heap with the limits, the natives of `rv` and the bootstrap; null when
// the engine cannot make one within the cap.
ScriptContext* script_context_create(std::string_view asker = "");
void script_context_destroy(ScriptContext* c);
// Evaluates source as a global program within the load budget. 1 on success
// (the error text emptied); 0 with the error text set.
int script_eval(ScriptContext* c, std::string_view source);
// Looks up the dotted name from the global object and calls it with the texts
// as string arguments, within the call budget. The result as a number (0 when
// not a number) with the error text emptied; on failure the error text is set
// and the result is 0 ("can't find ...", "... is not a function") or the
// engine's error code for an error thrown by the call.
double script_call(ScriptContext* c, const char* name, const char* const* args, int count);
// Puts the natives into a new object, the global property `object`, or onto
// the global object itself when object is empty. 1, or 0 when the engine
// failed (the error text set).
int script_register(ScriptContext* c, const char* object, const ScriptNative* natives, int count);
// The last failure's text (at most 1023 characters); empty after a success.
const char* script_error_text(const ScriptContext* c);
// Whether the last evaluation or call ran over its time and was interrupted.
bool script_timed_out(const ScriptContext* c);
// Whether the heap's cap has refused an allocation since the context was made.
bool script_hit_memory_cap(const ScriptContext* c);
size_t script_heap_used(const ScriptContext* c);
// The game-file name the script came from ("" for contexts made otherwise):
// the files a script names are resolved on its behalf.
const char* script_asker(const ScriptContext* c);

// Forgets the track's context and the limits (tests).
void script_module_reset();

}  // namespace rv
