#pragma once
// A small pool of worker threads for work the main thread shares out and
// waits for: run(count, job) calls job(i) once for every i in 0..count-1,
// the calling thread taking its part, and returns when all are done. With one
// thread everything runs on the caller, in order.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rv {

// The thread count used when none is asked for: the cores available, at most 4.
int default_thread_count();

class WorkerPool {
 public:
  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Threads in all, the caller included: clamped to 1..16. Stops or starts
  // workers as needed; never call it from inside a job.
  void set_threads(int n);
  int threads() const { return int(workers_.size()) + 1; }

  void run(int count, const std::function<void(int)>& job);

 private:
  void work(unsigned seen);
  void take_jobs();
  void stop_workers();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int busy_ = 0;             // workers still on the current batch
  unsigned generation_ = 0;  // bumped for every batch
  bool stopping_ = false;
};

}  // namespace rv
