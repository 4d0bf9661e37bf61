#pragma once
// What the natives need of the engine's side: Duktape's API (built here with
// the time-out check, see duk_config.h.in) and the context a native runs for.
#include "duktape.h"
#include "script/script.h"

namespace rv {

// The context whose script is running now (natives are called only from
// inside it); null outside any evaluation or call.
ScriptContext* script_running();

// Evaluated into every new context: the guards around built-in functions
// that could run for long inside the engine, then, after the natives, the
// bootstrap of `rv`.
extern const char* const kScriptGuards;
extern const char* const kScriptBootstrap;

}  // namespace rv
