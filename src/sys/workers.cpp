#include "sys/workers.h"

#include <algorithm>
#include <utility>

namespace rv {

namespace {

// The tasks this thread made ready while running a task, and how deep in
// tasks it is.
struct LocalQueue {
  std::deque<std::pair<WorkerPool::TaskFn, void*>> tasks;
  int depth = 0;
};
thread_local LocalQueue t_local;

// Looks for work this many times before a worker sleeps: the pieces of one
// tic's work follow each other closely.
constexpr int kSpins = 4000;

}  // namespace

int default_thread_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return int(std::clamp(cores, 1u, 4u));
}

WorkerPool::~WorkerPool() {
  stop_workers();
}

void WorkerPool::stop_workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  worker_count_.store(0);
  stopping_.store(false);
}

void WorkerPool::set_threads(int n) {
  n = std::clamp(n, 1, 16);
  if (n == threads()) return;
  stop_workers();
  worker_count_.store(n - 1);
  for (int i = 0; i + 1 < n; ++i) workers_.emplace_back([this] { work(); });
}

void WorkerPool::post(TaskFn fn, void* arg) {
  if (t_local.depth > 0 || threads() == 1) {
    t_local.tasks.emplace_back(fn, arg);
    return;
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shared_.push_back({fn, arg});
    wake = sleeping_ > 0;
  }
  if (wake) wake_.notify_one();
}

bool WorkerPool::try_take(Task* t) {
  if (!t_local.tasks.empty()) {
    t->fn = t_local.tasks.front().first;
    t->arg = t_local.tasks.front().second;
    t_local.tasks.pop_front();
    return true;
  }
  if (threads() == 1) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (shared_.empty()) return false;
  *t = shared_.front();
  shared_.pop_front();
  return true;
}

void WorkerPool::run_task(const Task& t) {
  ++t_local.depth;
  t.fn(t.arg);
  --t_local.depth;
}

void WorkerPool::help_until(const std::atomic<bool>& done) {
  int idle = 0;
  Task t;
  while (!done.load(std::memory_order_acquire)) {
    if (try_take(&t)) {
      run_task(t);
      idle = 0;
    } else if (++idle > 64) {
      std::this_thread::yield();
    }
  }
}

void WorkerPool::work() {
  Task t;
  for (;;) {
    bool found = false;
    for (int spin = 0; spin < kSpins && !found; ++spin) {
      found = try_take(&t);
      if (!found && stopping_.load(std::memory_order_relaxed)) return;
    }
    if (!found) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleeping_;
      wake_.wait(lock, [&] { return stopping_.load() || !shared_.empty(); });
      --sleeping_;
      if (shared_.empty()) return;  // stopping
      t = shared_.front();
      shared_.pop_front();
    }
    run_task(t);
  }
}

namespace {

// One run(): every thread that joins takes the next index until none is left.
struct Batch {
  const std::function<void(int)>* job;
  int count;
  std::atomic<int> next{0};
  std::atomic<int> helpers{0};  // helping tasks not yet finished
  std::atomic<bool> done{false};

  void take_jobs() {
    for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed))
      (*job)(i);
  }
  static void help(void* arg) {
    Batch* b = static_cast<Batch*>(arg);
    b->take_jobs();
    if (b->helpers.fetch_sub(1, std::memory_order_acq_rel) == 1)
      b->done.store(true, std::memory_order_release);
  }
};

}  // namespace

void WorkerPool::run(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  if (threads() == 1 || count == 1 || t_local.depth > 0) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  Batch b;
  b.job = &job;
  b.count = count;
  const int helpers = std::min(threads() - 1, count - 1);
  b.helpers.store(helpers + 1, std::memory_order_relaxed);  // the caller counts as one
  for (int i = 0; i < helpers; ++i) post(&Batch::help, &b);
  Batch::help(&b);
  // The batch lives here: wait until every helping task has finished with it.
  help_until(b.done);
}

}  // namespace rv
