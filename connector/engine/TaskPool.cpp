#include "connector/engine/TaskPool.h"

namespace rivonex::engine {

TTaskPool::~TTaskPool() { JoinAll(); }

void TTaskPool::JoinAll() {
  std::map<uint64_t, std::thread> Threads;
  {
    std::lock_guard Guard(FLock);
    Threads.swap(FThreads);
  }
  for (auto& [Id, Thread] : Threads) Thread.join();
}

void TTaskPool::Run(std::function<void()> ATask) {
  std::lock_guard Guard(FLock);
  JoinFinished();
  const uint64_t Id = FNextId++;
  // The new thread reports its end under FLock, so it cannot do so before it is registered here.
  FThreads.emplace(Id, std::thread([this, Id, Task = std::move(ATask)] {
    try {
      Task();
    } catch (...) {
    }
    std::lock_guard Done(FLock);
    FFinished.push_back(Id);
  }));
}

void TTaskPool::JoinFinished() {
  for (const uint64_t Id : FFinished) {
    const auto It = FThreads.find(Id);
    if (It == FThreads.end()) continue;  // already joined by JoinAll
    It->second.join();
    FThreads.erase(It);
  }
  FFinished.clear();
}

}  // namespace rivonex::engine
