/*
 * Tests WorkerPool: that run calls each index exactly once at any thread count, that one thread
 * runs the jobs in order on the caller, that tasks a task posts stay on its thread and in order,
 * and the default thread count. set_threads clamps counts outside 1 to 16.
 */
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
        // One extra slot catches a call with index count, which must never happen.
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

// Chains of tasks, each link posted by the one before: the physics world's
// islands rely on a chain finishing on the thread that started it, in order.
struct Chain {
  WorkerPool* pool = nullptr;
  std::atomic<int>* chains_left = nullptr;
  std::atomic<bool>* all_done = nullptr;
  std::thread::id started_on;
  std::vector<int> links;
  bool moved = false;

  // Each call records one link and posts the next until 20 are done. The chain that finishes last,
  // seen by fetch_sub returning 1, sets all_done.
  static void link(void* arg) {
    Chain* c = static_cast<Chain*>(arg);
    if (c->links.empty()) c->started_on = std::this_thread::get_id();
    c->moved = c->moved || std::this_thread::get_id() != c->started_on;
    c->links.push_back(int(c->links.size()));
    if (c->links.size() < 20) {
      c->pool->post(&Chain::link, c);
    } else if (c->chains_left->fetch_sub(1) == 1) {
      c->all_done->store(true);
    }
  }
};

TEST(WorkerPool, FollowUpTasksStayOnTheirThreadInOrder) {
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    WorkerPool pool;
    pool.set_threads(threads);
    for (int round = 0; round < 20; ++round) {
      // Eight chains per round over twenty rounds give the scheduler many chances to move a chain
      // to another thread.
      std::vector<Chain> chains(8);
      std::atomic<int> left{int(chains.size())};
      std::atomic<bool> done{false};
      for (Chain& c : chains) {
        c.pool = &pool;
        c.chains_left = &left;
        c.all_done = &done;
        pool.post(&Chain::link, &c);
      }
      // help_until returns once all_done is set. Each chain must then hold 20 links in order, all
      // run on the thread of its first link.
      pool.help_until(done);
      for (const Chain& c : chains) {
        ASSERT_EQ(c.links.size(), 20u);
        for (int i = 0; i < 20; ++i) ASSERT_EQ(c.links[size_t(i)], i);
        ASSERT_FALSE(c.moved);
      }
    }
  }
}

TEST(WorkerPool, DefaultIsTheCoresAtMostFour) {
  const int n = default_thread_count();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 4);
  // hardware_concurrency may report 0 when it cannot tell, hence the floor of 1.
  EXPECT_LE(unsigned(n), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace rv
