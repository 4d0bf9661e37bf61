#pragma once
// Allocation that ends the program when memory runs out, the optional
// allocation tracker (RV_CHECK_ALLOC), interned strings and process tuning.
#include <cstddef>
#include <cstdint>

namespace rv {

// Never returns null: on failure runs the out-of-memory sequence below.
void* xalloc(size_t size);

// The one fatal condition: the host closes the audio device and the GL context
// and shows "Error" / "Out of virtual memory" (sys/host.h); the text also goes to
// the standard error stream, and the program exits with 1.
[[noreturn]] void fatal_out_of_memory();
// Makes failed operator new (standard containers) fatal the same way. Start-up
// decides whether to install it.
void install_out_of_memory_new_handler();

// Allocation functions every module uses. With RV_CHECK_ALLOC > 0 each live
// block is recorded so that print_allocations can list the run's leaks; freed
// blocks are zeroed first so that use after free shows up as zeros.
void* tracked_alloc(size_t size);
void* tracked_calloc(size_t count, size_t size);
// A null block is an allocation (and tracked as one); size 0 frees the block
// and returns null.
void* tracked_realloc(void* block, size_t size);
void tracked_free(void* block);
// Lists every live tracked block as "%p:%d\n" (address, sequence) on stderr.
void print_allocations();

// The one stored copy of text; never freed during the run, so shared strings
// can be compared by pointer.
const char* shared_string(const char* text);

// Working-set range for a machine with `physical` bytes of memory.
struct WorkingSetRange {
  bool adjust = false;  // false: less than 64 MiB, leave the process alone
  uint64_t min = 0, max = 0;
};
WorkingSetRange working_set_range(uint64_t physical);
// Called when a race reset completes: asks for the working-set range (as an
// advisory resident-set limit on Linux) and a higher priority. Best effort:
// failures are logged, never fatal.
void tune_process();

// Test support: tracker back to "not yet read from the environment" (the live
// table is dropped, its blocks are not freed), shared strings kept (they live for the run), hooks
// cleared.
void memory_reset_for_tests();
// Live tracker entries (0 while checking is off).
size_t tracked_count();

}  // namespace rv
