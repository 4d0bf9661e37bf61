// ODE's threading interface served by the worker pool, so that the world step
// solves its islands side by side.
//
// ODE hands over work as posted calls. A call waits for its dependencies (a
// count others lower), runs, and is finished once the further dependencies it
// gained while running are done too; then it releases the call that depends on
// it and signals its wait.
//
// Calls posted from outside any call (the step's island jobs, one per thread)
// go on the pool's shared queue, which the workers and the waiting caller take
// from. Calls posted or released while a call runs stay on that thread's own
// queue and run there in order. So each island, taken whole by one thread, is
// stepped by the same sequence of operations as on a single thread: ODE's
// parts of one island's step that could run side by side give different
// last bits when they do. An island's solution depends only on its own bodies
// and joints, so the results are the same bit for bit for any thread count.
#include <ode/ode.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "bike/physics.h"
#include "sys/workers.h"

namespace rv {
namespace {

struct Call;

struct CallWait {
  std::atomic<bool> done{false};
};

struct Call {
  std::atomic<long> count{0};  // dependencies outstanding (+1 while running)
  std::atomic<bool> started{false};
  std::atomic<int> fault{0};  // this call or one it waited for failed
  Call* dependent = nullptr;
  CallWait* wait = nullptr;
  int* summary_fault = nullptr;
  dThreadedCallFunction* function = nullptr;
  void* context = nullptr;
  dcallindex_t index = 0;
};

struct MutexGroup {
  std::unique_ptr<std::mutex[]> mutexes;
};

// ODE's calls as the pool's tasks.
class IslandCalls {
 public:
  WorkerPool* pool = nullptr;

  void post(int* summary_fault, dCallReleaseeID* releasee, ddependencycount_t dependencies,
            dCallReleaseeID dependent, dCallWaitID wait, dThreadedCallFunction* function, void* context,
            dcallindex_t index) {
    Call* c = new Call;
    c->count.store(long(dependencies), std::memory_order_relaxed);
    c->dependent = reinterpret_cast<Call*>(dependent);
    c->wait = reinterpret_cast<CallWait*>(wait);
    c->summary_fault = summary_fault;
    c->function = function;
    c->context = context;
    c->index = index;
    if (summary_fault) *summary_fault = 0;
    if (releasee) *releasee = reinterpret_cast<dCallReleaseeID>(c);
    if (dependencies == 0) ready(c);
  }

  void alter(Call* c, long change) {
    if (c->count.fetch_add(change, std::memory_order_acq_rel) + change != 0) return;
    if (c->started.load(std::memory_order_acquire))
      finish(c);
    else
      ready(c);
  }

  void wait(CallWait* w) { pool->help_until(w->done); }

 private:
  void ready(Call* c) { pool->post(&IslandCalls::run, c); }

  static void run(void* arg) {
    Call* c = static_cast<Call*>(arg);
    IslandCalls& self = calls();
    c->count.fetch_add(1, std::memory_order_acq_rel);  // held while the function runs
    c->started.store(true, std::memory_order_release);
    if (!c->function(c->context, c->index, reinterpret_cast<dCallReleaseeID>(c)))
      c->fault.store(1, std::memory_order_relaxed);
    self.alter(c, -1);
  }

  void finish(Call* c) {
    const int fault = c->fault.load(std::memory_order_relaxed);
    if (c->summary_fault) *c->summary_fault = fault;
    Call* dependent = c->dependent;
    CallWait* wait = c->wait;
    delete c;
    if (dependent) {
      if (fault) dependent->fault.store(1, std::memory_order_relaxed);
      alter(dependent, -1);
    }
    if (wait) wait->done.store(true, std::memory_order_release);
  }

 public:
  static IslandCalls& calls() {
    static IslandCalls c;
    return c;
  }
};

IslandCalls* of(dThreadingImplementationID impl) {
  return reinterpret_cast<IslandCalls*>(impl);
}

dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count, const char* const*) {
  auto* g = new MutexGroup;
  g->mutexes.reset(new std::mutex[std::max<dmutexindex_t>(count, 1)]);
  return reinterpret_cast<dMutexGroupID>(g);
}
void free_mutex_group(dThreadingImplementationID, dMutexGroupID group) {
  delete reinterpret_cast<MutexGroup*>(group);
}
void lock_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t i) {
  reinterpret_cast<MutexGroup*>(group)->mutexes[i].lock();
}
void unlock_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t i) {
  reinterpret_cast<MutexGroup*>(group)->mutexes[i].unlock();
}
dCallWaitID alloc_wait(dThreadingImplementationID) {
  return reinterpret_cast<dCallWaitID>(new CallWait);
}
void reset_wait(dThreadingImplementationID, dCallWaitID w) {
  reinterpret_cast<CallWait*>(w)->done.store(false, std::memory_order_relaxed);
}
void free_wait(dThreadingImplementationID, dCallWaitID w) {
  delete reinterpret_cast<CallWait*>(w);
}
void post_call(dThreadingImplementationID impl, int* summary_fault, dCallReleaseeID* releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction* function, void* context, dcallindex_t index, const char*) {
  of(impl)->post(summary_fault, releasee, dependencies, dependent, wait, function, context, index);
}
void alter_dependencies(dThreadingImplementationID impl, dCallReleaseeID target, ddependencychange_t change) {
  of(impl)->alter(reinterpret_cast<Call*>(target), long(change));
}
void wait_call(dThreadingImplementationID impl, int* status, dCallWaitID w, const dThreadedWaitTime*,
               const char*) {
  of(impl)->wait(reinterpret_cast<CallWait*>(w));
  if (status) *status = 1;
}
unsigned thread_count(dThreadingImplementationID impl) {
  return unsigned(of(impl)->pool->threads());
}
int preallocate(dThreadingImplementationID, ddependencycount_t) {
  return 1;
}

const dThreadingFunctionsInfo kFunctions = {
    sizeof(dThreadingFunctionsInfo),
    alloc_mutex_group,
    free_mutex_group,
    lock_mutex,
    unlock_mutex,
    alloc_wait,
    reset_wait,
    free_wait,
    post_call,
    alter_dependencies,
    wait_call,
    thread_count,
    preallocate,
};

}  // namespace

void physics_set_workers(WorkerPool* pool) {
  IslandCalls::calls().pool = pool;
  physics_world_apply_threads(physics_world());
}

void physics_world_apply_threads(PhysicsWorld& w, bool share) {
  if (!w.world) return;
  WorkerPool* pool = IslandCalls::calls().pool;
  share = share && pool && pool->threads() > 1;
  if (share == w.islands_shared) return;
  w.islands_shared = share;
  if (!share) {
    dWorldSetStepThreadingImplementation(w.world, nullptr, nullptr);
    return;
  }
  // The pool's thread count is asked at every step: it may change between
  // steps without coming back here.
  dWorldSetStepThreadingImplementation(w.world, &kFunctions,
                                       reinterpret_cast<dThreadingImplementationID>(&IslandCalls::calls()));
  dWorldSetStepIslandsProcessingMaxThreadCount(w.world, dWORLDSTEP_THREADCOUNT_UNLIMITED);
}

}  // namespace rv
