#pragma once
// A small pool of worker threads for work the main thread shares out and
// waits for, the caller helping.
//
// Two ways in: run(count, job) calls job(i) once for every i in 0..count-1
// and returns when all are done; post(task) makes a task ready and
// help_until(done) runs tasks until a flag is set (for work that makes its own
// tasks as it goes, like the physics world's islands). A task posted from
// outside any task goes on the shared queue; one posted while a task runs
// stays on that thread's own queue and runs there next, in order, so a piece
// of work started on a thread is finished by that thread. With one thread
// everything runs on the caller, in order.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rv {

// The thread count used when none is asked for: the cores available, at most 4.
int default_thread_count();

class WorkerPool {
 public:
  using TaskFn = void (*)(void*);

  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Threads in all, the caller included: clamped to 1..16. Stops or starts
  // workers as needed; only between pieces of work, never from a task.
  void set_threads(int n);
  int threads() const { return worker_count_.load(std::memory_order_relaxed) + 1; }

  void run(int count, const std::function<void(int)>& job);

  void post(TaskFn fn, void* arg);
  // Runs ready tasks (this thread's own first) until done is true.
  void help_until(const std::atomic<bool>& done);

 private:
  struct Task {
    TaskFn fn;
    void* arg;
  };
  bool try_take(Task* t);
  void run_task(const Task& t);
  void work();
  void stop_workers();

  std::vector<std::thread> workers_;  // touched only by the owning thread
  std::atomic<int> worker_count_{0};  // set before the workers start, for them to read
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> shared_;
  int sleeping_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace rv
