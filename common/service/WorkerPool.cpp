/*
 * Runs submitted work on threads that Submit starts and Work keeps looping. FLock guards all
 * state, FArrived wakes waiting threads on new work or on stop, and FIdle counts the threads that
 * are waiting.
 */
#include "common/service/WorkerPool.h"

namespace common {

TWorkerPool::TWorkerPool(std::size_t AMaxThreads, std::size_t AMaxQueued)
    : FMaxThreads(AMaxThreads), FMaxQueued(AMaxQueued) {}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard Guard(FLock);
    FStopping = true;
  }
  FArrived.notify_all();
  for (std::thread& Thread : FThreads) Thread.join();
}

bool TWorkerPool::Submit(std::function<void()> AWork) {
  {
    std::lock_guard Guard(FLock);
    // Start a thread only when the idle ones cannot cover the queue. With FIdle 1 and an empty
    // queue, 1 <= 0 is false and the idle thread takes the work; with FIdle 0, a new thread is
    // started.
    const bool StartThread = FIdle <= FQueue.size() && FThreads.size() < FMaxThreads;
    if (!StartThread && FQueue.size() >= FMaxQueued) return false;
    FQueue.push_back(std::move(AWork));
    if (StartThread) FThreads.emplace_back([this] { Work(); });
  }
  FArrived.notify_one();
  return true;
}

void TWorkerPool::Work() {
  std::unique_lock Guard(FLock);
  for (;;) {
    ++FIdle;
    FArrived.wait(Guard, [this] { return FStopping || !FQueue.empty(); });
    --FIdle;
    if (FQueue.empty()) return;  // stopping, nothing left to run
    std::function<void()> Next = std::move(FQueue.front());
    FQueue.pop_front();
    Guard.unlock();
    Next();
    Next = nullptr;  // whatever the work held goes before the thread waits again
    Guard.lock();
  }
}

}  // namespace common
