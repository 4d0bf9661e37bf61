#include "sys/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace rv {
namespace {

TEST(WorkerPool, EveryJobRunsOnceWhateverTheThreadCount) {
  WorkerPool pool;
  // Grows, shrinks and grows again; out-of-range counts are clamped.
  for (int threads : {1, 2, 4, 1, 3, 0, 99}) {
    pool.set_threads(threads);
    EXPECT_EQ(pool.threads(), std::clamp(threads, 1, 16));
    for (int count : {0, 1, 2, 7, 160}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " jobs");
      // Many batches in a row: a worker must neither miss one nor run one twice.
      for (int batch = 0; batch < 50; ++batch) {
        std::vector<std::atomic<int>> runs(size_t(count) + 1);
        pool.run(count, [&](int i) { runs[size_t(i)].fetch_add(1); });
        for (int i = 0; i < count; ++i) ASSERT_EQ(runs[size_t(i)].load(), 1) << "job " << i;
        ASSERT_EQ(runs[size_t(count)].load(), 0);
      }
    }
  }
}

TEST(WorkerPool, OneThreadRunsInOrderOnTheCaller) {
  WorkerPool pool;
  pool.set_threads(1);
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  pool.run(5, [&](int i) {
    order.push_back(i);
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(elsewhere);
}

TEST(WorkerPool, DefaultIsTheCoresAtMostFour) {
  const int n = default_thread_count();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 4);
  EXPECT_LE(unsigned(n), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace rv
