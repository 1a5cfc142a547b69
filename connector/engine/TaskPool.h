#pragma once
// Runs background tasks, one thread each, and keeps every thread joinable: finished threads are
// joined when the next task starts, running ones when the pool is destroyed. A task must end on
// its own (cloud requests are bounded by their transport time-out).

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace rivonex::engine {

class TTaskPool {
public:
  TTaskPool() = default;
  ~TTaskPool();
  TTaskPool(const TTaskPool&) = delete;
  TTaskPool& operator=(const TTaskPool&) = delete;

  // Starts ATask on its own thread; an exception escaping ATask is swallowed, so a task must
  // report its own failures.
  void Run(std::function<void()> ATask);
  // Waits for every task started so far.
  void JoinAll();

private:
  void JoinFinished();  // under FLock

  std::mutex FLock;
  std::map<uint64_t, std::thread> FThreads;
  std::vector<uint64_t> FFinished;
  uint64_t FNextId = 0;
};

}  // namespace rivonex::engine
