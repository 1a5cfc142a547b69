#pragma once
// Threads that run a service's request handlers. Threads are started as work arrives, up to a
// maximum, and then kept for the next requests; work beyond them waits in a bounded queue.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

class TWorkerPool {
public:
  TWorkerPool(std::size_t AMaxThreads, std::size_t AMaxQueued);
  // Runs what is queued, then joins every thread.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // False (and AWork dropped) when every thread is busy and the queue is full.
  bool Submit(std::function<void()> AWork);

private:
  void Work();

  const std::size_t FMaxThreads;
  const std::size_t FMaxQueued;
  std::mutex FLock;
  std::condition_variable FArrived;
  std::deque<std::function<void()>> FQueue;
  std::vector<std::thread> FThreads;
  std::size_t FIdle = 0;
  bool FStopping = false;
};

}  // namespace common
