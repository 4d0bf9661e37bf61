// Track scripts from strangers: any text evaluated in a fresh context with the
// caps, then its handlers called. No crash and no hang: every evaluation and
// call ends within its budget, the heap stays within its cap, and the error
// texts within their size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "script/script.h"
#include "sys/log.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_context(const rv::ScriptContext* c) {
  check(rv::script_heap_used(c) <= rv::script_limits().heap_bytes);
  check(std::strlen(rv::script_error_text(c)) <= 1023);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);
  rv::ScriptLimits l;
  l.heap_bytes = size_t(8) << 20;
  l.call_seconds = 0.02;
  l.load_seconds = 0.1;
  rv::script_set_limits(l);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::ScriptContext* c = rv::script_context_create("@fuzz/frills.js");
  check(c != nullptr);
  rv::script_eval(c, std::string_view(reinterpret_cast<const char*>(data), size));
  check_context(c);
  const char* tic[1] = {"1000"};
  for (const char* handler : {"rv.tic_handler_", "rv.frame_handler_", "rv.tic_handler_"}) {
    rv::script_call(c, handler, tic, 1);
    check_context(c);
  }
  rv::script_context_destroy(c);
  return 0;
}
