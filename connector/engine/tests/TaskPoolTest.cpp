/*
 * Tests of TTaskPool: leaving the pool's scope waits for every task given to Run, and a task that
 * throws does not stop later tasks from running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "connector/engine/TaskPool.h"

using namespace rivonex::engine;

TEST(TEngineTaskPoolTest, DestructionWaitsForEveryRunningTask) {
  std::atomic<int> Finished{0};
  {
    TTaskPool Pool;
    for (int I = 0; I < 3; ++I)
      Pool.Run([&Finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++Finished;
      });
  }
  EXPECT_EQ(Finished, 3);
}

TEST(TEngineTaskPoolTest, TasksRunAfterEarlierOnesEndedOrFailed) {
  std::atomic<int> Runs{0};
  {
    TTaskPool Pool;
    // The exception has to stay inside the pool; the test passes only if all 20 later tasks still
    // run.
    Pool.Run([] { throw std::runtime_error("task failure"); });
    for (int I = 0; I < 20; ++I) {
      Pool.Run([&Runs] { ++Runs; });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // earlier tasks end and are joined by the next Run
    }
  }
  EXPECT_EQ(Runs, 20);
}
