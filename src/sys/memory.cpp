#include "sys/memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sys/host.h"
#include "sys/log.h"

namespace rv {
namespace {

enum class Check { kUnknown, kOn, kOff };
constexpr size_t kMaxTracked = 1048576;

// Parallel tables, allocated with the plain allocator when checking turns on.
struct Tracker {
  Check state = Check::kUnknown;
  void** address = nullptr;
  int* sequence = nullptr;
  size_t* size = nullptr;
  size_t count = 0;
  int next_sequence = 0;
};
Tracker g_track;

// Never destroyed: the strings live for the whole run, including static
// destruction, and leak checkers must still see them referenced at exit.
std::vector<const char*>& g_shared = *new std::vector<const char*>;

void tracker_off() {
  std::free(g_track.address);
  std::free(g_track.sequence);
  std::free(g_track.size);
  g_track.address = nullptr;
  g_track.sequence = nullptr;
  g_track.size = nullptr;
  g_track.count = 0;
  g_track.state = Check::kOff;
}

bool checking() {
  if (g_track.state == Check::kUnknown) {
    const char* env = std::getenv("RV_CHECK_ALLOC");
    bool on = env && std::atoi(env) > 0;
    g_track.state = Check::kOff;
    if (on) {
      g_track.address = static_cast<void**>(std::malloc(kMaxTracked * sizeof(void*)));
      g_track.sequence = static_cast<int*>(std::malloc(kMaxTracked * sizeof(int)));
      g_track.size = static_cast<size_t*>(std::malloc(kMaxTracked * sizeof(size_t)));
      if (g_track.address && g_track.sequence && g_track.size) {
        g_track.state = Check::kOn;
      } else {
        tracker_off();
      }
    }
  }
  return g_track.state == Check::kOn;
}

void record(void* block, size_t size) {
  if (g_track.count >= kMaxTracked) {
    std::fputs("Too many allocations to check!\n", stderr);
    tracker_off();
    return;
  }
  g_track.address[g_track.count] = block;
  g_track.sequence[g_track.count] = g_track.next_sequence++;
  g_track.size[g_track.count] = size;
  ++g_track.count;
}

// Entry of block, searched from the newest backwards; -1 when missing.
long find(void* block) {
  for (size_t i = g_track.count; i-- > 0;)
    if (g_track.address[i] == block) return long(i);
  return -1;
}

void remove_at(size_t i) {
  size_t tail = g_track.count - i - 1;
  std::memmove(g_track.address + i, g_track.address + i + 1, tail * sizeof(void*));
  std::memmove(g_track.sequence + i, g_track.sequence + i + 1, tail * sizeof(int));
  std::memmove(g_track.size + i, g_track.size + i + 1, tail * sizeof(size_t));
  --g_track.count;
}

void new_handler() {
  fatal_out_of_memory();
}

}  // namespace

void fatal_out_of_memory() {
  host_fatal_teardown();
  std::fputs("Error: Out of virtual memory\n", stderr);
  std::exit(1);
}

void install_out_of_memory_new_handler() {
  std::set_new_handler(new_handler);
}

void* xalloc(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) fatal_out_of_memory();
  return p;
}

void* tracked_alloc(size_t size) {
  void* p = std::malloc(size);
  if (p && checking()) record(p, size);
  return p;
}

void* tracked_calloc(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (p && checking()) record(p, count * size);  // calloc refused any overflow
  return p;
}

void* tracked_realloc(void* block, size_t size) {
  if (!checking()) return std::realloc(block, size);
  if (size == 0) {
    // realloc(p, 0) frees p: keep the table in step with that.
    tracked_free(block);
    return nullptr;
  }
  // Look the old block up before it may be freed by the resize.
  long i = block ? find(block) : -1;
  uintptr_t old = reinterpret_cast<uintptr_t>(block);
  void* p = std::realloc(block, size);
  if (!p) return nullptr;
  if (i >= 0)
    remove_at(size_t(i));
  else if (old)
    std::fprintf(stderr, "Allocation not found for %p!\n", reinterpret_cast<void*>(old));
  record(p, size);
  return p;
}

void tracked_free(void* block) {
  if (!block) return;
  if (checking()) {
    long i = find(block);
    if (i >= 0) {
      std::memset(block, 0, g_track.size[i]);
      remove_at(size_t(i));
    } else {
      std::fprintf(stderr, "Allocation not found for %p!\n", block);
    }
  }
  std::free(block);
}

void print_allocations() {
  if (g_track.state != Check::kOn) return;
  for (size_t i = 0; i < g_track.count; ++i)
    std::fprintf(stderr, "%p:%d\n", g_track.address[i], g_track.sequence[i]);
}

size_t tracked_count() {
  return g_track.state == Check::kOn ? g_track.count : 0;
}

const char* shared_string(const char* text) {
  for (const char* s : g_shared)
    if (std::strcmp(s, text) == 0) return s;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(xalloc(n));
  std::memcpy(copy, text, n);
  try {
    g_shared.push_back(copy);
  } catch (const std::bad_alloc&) {
    fatal_out_of_memory();
  }
  return copy;
}

WorkingSetRange working_set_range(uint64_t physical) {
  constexpr uint64_t kMiB = 1024 * 1024;
  WorkingSetRange r;
  if (physical < 64 * kMiB) return r;
  r.adjust = true;
  r.max = (physical < 2048 * kMiB ? physical : 2048 * kMiB) - 32 * kMiB;
  r.min = r.max < 1024 * kMiB ? r.max : 1024 * kMiB;
  return r;
}

void tune_process() {
  struct sysinfo info;
  uint64_t physical = 0;
  if (sysinfo(&info) == 0) physical = uint64_t(info.totalram) * info.mem_unit;
  WorkingSetRange r = working_set_range(physical);
  if (!r.adjust) {
    log("Working set left alone - less than 64 MB physical memory\n");
    return;
  }
  log("Setting working set range to %u - %u\n", unsigned(r.min), unsigned(r.max));
  // Linux has no working-set floor; the resident-set limit is the nearest
  // (advisory) knob. Never lower a hard limit or raise past it.
  struct rlimit lim;
  bool ok = getrlimit(RLIMIT_RSS, &lim) == 0;
  if (ok) {
    rlim_t want = rlim_t(r.max);
    if (lim.rlim_max != RLIM_INFINITY && want > lim.rlim_max) want = lim.rlim_max;
    lim.rlim_cur = want;
    ok = setrlimit(RLIMIT_RSS, &lim) == 0;
  }
  log(ok ? "Working set successfully updated\n" : "Working set update failed\n");
  // A modest boost: needs CAP_SYS_NICE, so usually fails for ordinary users.
  errno = 0;
  bool prio = setpriority(PRIO_PROCESS, 0, -5) == 0;
  log(prio ? "Priority successfully set to high\n" : "Priority set failed\n");
}

void memory_reset_for_tests() {
  tracker_off();
  g_track = Tracker{};
  // Shared strings stay: they live for the run, and other modules may still
  // point at them.
}

}  // namespace rv
