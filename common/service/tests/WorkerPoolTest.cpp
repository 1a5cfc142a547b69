/*
 * Tests TWorkerPool's bounds and its reuse of threads. The handlers block on a condition variable
 * so the pool's state stays fixed while Submit is called.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "common/service/WorkerPool.h"

using namespace common;
using namespace std::chrono_literals;

TEST(WorkerPool, StartsThreadsUpToItsMaximumThenQueuesThenRefuses) {
  std::mutex Lock;
  std::condition_variable Changed;
  int Running = 0;
  bool Release = false;
  std::atomic<int> Done = 0;
  std::set<std::thread::id> Threads;
  {
    // Three threads, two queued: the first three tasks each start a thread and block, the next two
    // are queued, and the sixth is refused. Leaving the scope runs the queued two, so Done is 5.
    TWorkerPool Pool(3, 2);
    auto Blocking = [&] {
      std::unique_lock Guard(Lock);
      ++Running;
      Threads.insert(std::this_thread::get_id());
      Changed.notify_all();
      Changed.wait(Guard, [&] { return Release; });
      ++Done;
    };
    for (int I = 0; I < 3; ++I) ASSERT_TRUE(Pool.Submit(Blocking));
    {
      std::unique_lock Guard(Lock);
      ASSERT_TRUE(Changed.wait_for(Guard, 10s, [&] { return Running == 3; }));
    }
    EXPECT_TRUE(Pool.Submit([&] { ++Done; }));
    EXPECT_TRUE(Pool.Submit([&] { ++Done; }));
    EXPECT_FALSE(Pool.Submit([&] { ++Done; })) << "three busy, two queued";
    {
      std::lock_guard Guard(Lock);
      Release = true;
    }
    Changed.notify_all();
  }  // the pool runs what is queued before it goes
  EXPECT_EQ(Done, 5);
  EXPECT_EQ(Threads.size(), 3u);
}

TEST(WorkerPool, ReusesAnIdleThread) {
  std::set<std::thread::id> Threads;
  std::mutex Lock;
  {
    TWorkerPool Pool(8, 8);
    for (int I = 0; I < 20; ++I) {
      std::atomic<bool> Ran = false;
      ASSERT_TRUE(Pool.Submit([&] {
        std::lock_guard Guard(Lock);
        Threads.insert(std::this_thread::get_id());
        Ran = true;
      }));
      while (!Ran) std::this_thread::yield();
      // A Submit made before the worker counts itself idle would start a new thread, which is why
      // the bound below allows two.
      std::this_thread::sleep_for(1ms);  // let the thread go back to waiting
    }
  }
  EXPECT_LT(Threads.size(), 3u) << "one request after another needs one thread";
}
