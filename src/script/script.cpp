// The script contexts: heaps with a cap, evaluation and calls with a time
// budget, the natives' registration, the bootstrap, and the track's script
// loaded at every race reset.
//
// Every call into the engine from here runs inside duk_safe_call: an error
// (out of memory included) then lands in the safe call instead of reaching
// the engine's fatal handler. The work functions handed to duk_safe_call hold
// no objects with destructors, since an error leaves them by longjmp.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "files/files.h"
#include "race/race.h"
#include "script/script_engine.h"
#include "script/script_natives.h"
#include "sound/sound.h"
#include "sys/log.h"
#include "sys/messages.h"

extern "C" void rv_duk_interrupt_soon(duk_context* ctx);

namespace rv {

constexpr size_t kErrorTextBytes = 1024;
constexpr size_t kAskerBytes = 1024;

struct ScriptContext {
  duk_context* engine = nullptr;
  char error_text[kErrorTextBytes] = {};
  char asker[kAskerBytes] = {};
  // The heap's accounting: payload bytes in use against the cap.
  size_t heap_used = 0;
  size_t heap_cap = 0;
  bool cap_hit = false;
  bool cap_reported = false;
  // The running evaluation or call: its budget of processor time (0: nothing
  // runs), when it started on both clocks, and how it was stopped.
  int64_t budget_ns = 0;
  int64_t start_wall_ns = 0, start_cpu_ns = 0;
  bool timed_out = false;
  bool out_of_memory = false;  // the cap refused an allocation of this run
  // The engine's fatal handler jumps back here; the context is then dead and
  // its heap never touched again (it is left as it is, within its cap).
  std::jmp_buf fatal_jump;
  bool fatal_armed = false;
  bool dead = false;
};

namespace {

enum Handler { kFrameHandler, kTicHandler, kHandlerCount };
constexpr const char* kHandlerNames[kHandlerCount] = {"rv.frame_handler_", "rv.tic_handler_"};

struct ScriptState {
  ScriptLimits limits;
  ScriptContext* current = nullptr;
  ScriptContext* running = nullptr;
  // Per handler of the current context: time-outs so far, and switched off.
  int strikes[kHandlerCount] = {};
  bool off[kHandlerCount] = {};
  bool timeout_reported = false;
};
ScriptState g;

// The thread's processor time: a script's budget does not run out while the
// machine is busy with something else. Reading it is a system call, so the
// monotonic clock (read in user space) is asked first: processor time cannot
// have run out before wall time has.
int64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t wall_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Whether the running evaluation or call has used up its budget (or the
// heap), noting a time-out.
bool must_stop(ScriptContext* c) {
  if (c->budget_ns == 0) return false;
  if (c->timed_out || c->out_of_memory) return true;
  if (wall_ns() - c->start_wall_ns < c->budget_ns) return false;
  if (thread_cpu_ns() - c->start_cpu_ns < c->budget_ns) return false;
  c->timed_out = true;
  return true;
}

// ---- the heap

// Each block carries its size in front, kept 16-byte aligned like malloc's.
struct alignas(16) BlockHeader {
  size_t size;
};

// A request the heap refuses: past the cap, or while a script that must stop
// is still inside the engine's own loops. Either way the script is made to
// stop at its next instruction, so that it cannot keep the engine collecting
// garbage for every allocation at the edge of the cap.
bool refuse(ScriptContext* c, size_t grow) {
  if (grow > c->heap_cap - c->heap_used) {
    c->cap_hit = true;
    if (c->budget_ns != 0) {
      c->out_of_memory = true;
      rv_duk_interrupt_soon(c->engine);
    }
    return true;
  }
  if (must_stop(c)) {
    rv_duk_interrupt_soon(c->engine);
    return true;
  }
  return false;
}

void* heap_alloc(void* udata, duk_size_t size) {
  auto* c = static_cast<ScriptContext*>(udata);
  if (size == 0 || refuse(c, size)) return nullptr;
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!h) return nullptr;
  h->size = size;
  c->heap_used += size;
  return h + 1;
}

void heap_free(void* udata, void* ptr) {
  if (!ptr) return;
  auto* c = static_cast<ScriptContext*>(udata);
  BlockHeader* h = static_cast<BlockHeader*>(ptr) - 1;
  c->heap_used -= h->size;
  std::free(h);
}

void* heap_realloc(void* udata, void* ptr, duk_size_t size) {
  if (!ptr) return heap_alloc(udata, size);
  if (size == 0) {
    heap_free(udata, ptr);
    return nullptr;
  }
  auto* c = static_cast<ScriptContext*>(udata);
  BlockHeader* h = static_cast<BlockHeader*>(ptr) - 1;
  const size_t old = h->size;
  if (refuse(c, size > old ? size - old : 0)) return nullptr;  // the old block stays as it was
  auto* n = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size));
  if (!n) return nullptr;
  n->size = size;
  c->heap_used = c->heap_used - old + size;
  return n + 1;
}

// Only reached for an error with no safe call around it, which our entries
// never leave: the context is given up rather than the program.
void heap_fatal(void* udata, const char* msg) {
  log("javascript engine failure: %.900s\n", msg ? msg : "");
  auto* c = static_cast<ScriptContext*>(udata);
  if (c && c->fatal_armed) {
    c->fatal_armed = false;
    c->dead = true;
    std::longjmp(c->fatal_jump, 1);
  }
  std::abort();
}

// ---- entries into the engine

void set_error(ScriptContext* c, const char* text) {
  std::snprintf(c->error_text, sizeof c->error_text, "%s", text);
}

void start_budget(ScriptContext* c, double seconds) {
  c->timed_out = false;
  c->out_of_memory = false;
  c->budget_ns = std::max<int64_t>(1, int64_t(seconds * 1e9));
  c->start_wall_ns = wall_ns();
  c->start_cpu_ns = thread_cpu_ns();
}

// Runs work(ctx, udata) in a safe call with the budget. DUK_EXEC_SUCCESS, or
// DUK_EXEC_ERROR with the error text set. The stack is left as it was found.
int run_safely(ScriptContext* c, duk_safe_call_function work, void* udata, double budget_seconds) {
  if (c->dead) {
    set_error(c, "the script engine stopped");
    return DUK_EXEC_ERROR;
  }
  ScriptContext* const outer = g.running;
  g.running = c;
  start_budget(c, budget_seconds);
  duk_context* const ctx = c->engine;
  const duk_idx_t top = duk_get_top(ctx);
  // Set before the jump point and read after a jump back: volatile.
  volatile int rc = DUK_EXEC_ERROR;
  if (setjmp(c->fatal_jump) == 0) {
    c->fatal_armed = true;
    rc = duk_safe_call(ctx, work, udata, 0, 1);
    if (rc != DUK_EXEC_SUCCESS) {
      if (c->out_of_memory) {
        std::snprintf(c->error_text, sizeof c->error_text,
                      "RangeError: out of memory (the script's %zu MB are used up)", c->heap_cap >> 20);
      } else if (c->timed_out) {
        set_error(c, "RangeError: execution timeout");
      } else {
        // The error's own toString may be the script's: it gets a small budget
        // of its own.
        start_budget(c, std::min(budget_seconds, 0.01));
        const char* text = duk_safe_to_string(ctx, -1);
        set_error(c, text ? text : "Error");
        c->timed_out = false;
      }
    }
    duk_set_top(ctx, top);
    c->fatal_armed = false;
  } else {
    set_error(c, "the script engine stopped");
  }
  c->budget_ns = 0;
  g.running = outer;
  return rc;
}

// Says once per context that its heap is full.
void report_cap(ScriptContext* c) {
  if (c->cap_hit && !c->cap_reported && !c->dead) {
    c->cap_reported = true;
    show_messagef("javascript error: the script used all of its %zu MB of memory", c->heap_cap >> 20);
  }
}

struct EvalJob {
  const char* source;
  size_t length;
};

duk_ret_t eval_work(duk_context* ctx, void* udata) {
  auto* job = static_cast<EvalJob*>(udata);
  duk_compile_lstring(ctx, 0, job->source, job->length);
  duk_call(ctx, 0);
  return 0;
}

struct CallJob {
  ScriptContext* c;
  const char* name;
  const char* const* args;
  int count;
  bool lookup_failed;
  double result;
};

duk_ret_t call_work(duk_context* ctx, void* udata) {
  auto* job = static_cast<CallJob*>(udata);
  duk_push_global_object(ctx);
  const char* part = job->name;
  const char* last = part;
  for (;;) {
    const char* dot = std::strchr(part, '.');
    const size_t len = dot ? size_t(dot - part) : std::strlen(part);
    if (len > kErrorTextBytes - 1 || !duk_is_object(ctx, -1)) {
      std::snprintf(job->c->error_text, kErrorTextBytes, "can't find %.800s", part);
      job->lookup_failed = true;
      return 0;
    }
    duk_get_prop_lstring(ctx, -1, part, len);
    duk_remove(ctx, -2);
    last = part;
    if (!dot) break;
    part = dot + 1;
  }
  if (!duk_is_function(ctx, -1)) {
    std::snprintf(job->c->error_text, kErrorTextBytes, "%.800s is not a function", last);
    job->lookup_failed = true;
    return 0;
  }
  for (int i = 0; i < job->count; ++i) duk_push_string(ctx, job->args[i] ? job->args[i] : "");
  duk_call(ctx, job->count);
  job->result = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : 0.0;
  return 0;
}

struct RegisterJob {
  const char* object;
  const ScriptNative* natives;
  int count;
};

duk_ret_t register_work(duk_context* ctx, void* udata) {
  auto* job = static_cast<RegisterJob*>(udata);
  const bool own = job->object && job->object[0];
  if (own)
    duk_push_object(ctx);
  else
    duk_push_global_object(ctx);
  for (int i = 0; i < job->count; ++i) {
    const ScriptNative& n = job->natives[i];
    duk_push_c_function(ctx, n.function, n.argument_count);
    duk_put_prop_string(ctx, -2, n.name);
  }
  if (own) duk_put_global_string(ctx, job->object);
  return 0;
}

void forget_handlers() {
  for (int h = 0; h < kHandlerCount; ++h) {
    g.strikes[h] = 0;
    g.off[h] = false;
  }
  g.timeout_reported = false;
}

// Calls a handler of the track's script with the tic shown, keeping count of
// its time-outs.
void run_handler(Handler h) {
  ScriptContext* c = g.current;
  if (!c || g.off[h]) return;
  const RaceClock& clock = race_clock();
  const int shown = clock.tic - clock.remote_delay > 0 ? clock.tic - clock.remote_delay : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d", shown);
  const char* args[1] = {text};
  script_call(c, kHandlerNames[h], args, 1);
  report_cap(c);
  if (!c->timed_out) return;
  const ScriptLimits& l = g.limits;
  if (++g.strikes[h] >= l.strikes) {
    g.off[h] = true;
    show_messagef("javascript error: %s ran over its %d ms %d times and is stopped for this race",
                  kHandlerNames[h], int(l.call_seconds * 1000 + 0.5), g.strikes[h]);
  } else if (!g.timeout_reported) {
    g.timeout_reported = true;
    show_messagef("javascript error: %s ran over its %d ms and was interrupted", kHandlerNames[h],
                  int(l.call_seconds * 1000 + 0.5));
  }
}

// Evaluates text into c, saying what went wrong on a message line.
void eval_shown(ScriptContext* c, std::string_view text) {
  if (!script_eval(c, text) && c->error_text[0]) show_messagef("javascript error: %.900s\n", c->error_text);
  report_cap(c);
}

}  // namespace

// Called by the engine every 1024 instructions, and at the next one once the
// allocator asked for it.
extern "C" duk_bool_t rv_script_timed_out(void* udata) {
  auto* c = static_cast<ScriptContext*>(udata);
  return c && must_stop(c) ? 1 : 0;
}

void script_set_limits(const ScriptLimits& limits) {
  g.limits = limits;
}

const ScriptLimits& script_limits() {
  return g.limits;
}

ScriptContext* script_running() {
  return g.running;
}

ScriptContext* script_context_create(std::string_view asker) {
  auto* c = new ScriptContext;
  c->heap_cap = g.limits.heap_bytes;
  std::snprintf(c->asker, sizeof c->asker, "%.*s", int(std::min(asker.size(), kAskerBytes - 1)),
                asker.data());
  c->engine = duk_create_heap(heap_alloc, heap_realloc, heap_free, c, heap_fatal);
  if (!c->engine) {
    delete c;
    return nullptr;
  }
  if (!script_eval(c, kScriptGuards)) log("javascript: the guards failed: %.900s\n", c->error_text);
  int count = 0;
  const ScriptNative* natives = script_rv_natives(&count);
  if (!script_register(c, "rv", natives, count)) {
    script_context_destroy(c);
    return nullptr;
  }
  eval_shown(c, kScriptBootstrap);
  return c;
}

void script_context_destroy(ScriptContext* c) {
  if (!c) return;
  if (g.current == c) g.current = nullptr;
  // The heap of a context the engine gave up on may be broken: it is left
  // as it is (within its cap), never touched again. Destroying a heap runs the
  // script's finalizers, so it is done on a budget too.
  if (c->engine && !c->dead) {
    ScriptContext* const outer = g.running;
    g.running = c;
    start_budget(c, g.limits.load_seconds);
    duk_destroy_heap(c->engine);
    g.running = outer;
  }
  delete c;
}

int script_eval(ScriptContext* c, std::string_view source) {
  EvalJob job{source.data(), source.size()};
  if (run_safely(c, eval_work, &job, g.limits.load_seconds) != DUK_EXEC_SUCCESS) return 0;
  c->error_text[0] = 0;
  return 1;
}

double script_call(ScriptContext* c, const char* name, const char* const* args, int count) {
  CallJob job{c, name ? name : "", args, count, false, 0.0};
  const int rc = run_safely(c, call_work, &job, g.limits.call_seconds);
  if (rc != DUK_EXEC_SUCCESS) return rc;
  if (job.lookup_failed) return 0;
  c->error_text[0] = 0;
  return job.result;
}

int script_register(ScriptContext* c, const char* object, const ScriptNative* natives, int count) {
  RegisterJob job{object, natives, count};
  if (run_safely(c, register_work, &job, g.limits.load_seconds) != DUK_EXEC_SUCCESS) return 0;
  c->error_text[0] = 0;
  return 1;
}

const char* script_error_text(const ScriptContext* c) {
  return c ? c->error_text : "";
}

bool script_timed_out(const ScriptContext* c) {
  return c && c->timed_out;
}

bool script_hit_memory_cap(const ScriptContext* c) {
  return c && c->cap_hit;
}

size_t script_heap_used(const ScriptContext* c) {
  return c ? c->heap_used : 0;
}

const char* script_asker(const ScriptContext* c) {
  return c ? c->asker : "";
}

// ---- the track's script

int script_load(const char* path) {
  script_unload();
  sound_free_effects();
  forget_handlers();
  std::optional<std::string> text = file_to_string(path);
  if (!text) return 0;
  ScriptContext* c = script_context_create(path);
  if (!c) {
    log("Can't make a script context for '%.900s'\n", path);
    return 0;
  }
  g.current = c;
  eval_shown(c, *text);
  return 1;
}

void script_unload() {
  ScriptContext* c = g.current;
  g.current = nullptr;
  script_context_destroy(c);
}

void script_frame() {
  run_handler(kFrameHandler);
}

void script_tic() {
  run_handler(kTicHandler);
}

ScriptContext* script_current() {
  return g.current;
}

void script_module_reset() {
  script_unload();
  g = ScriptState();
}

}  // namespace rv
