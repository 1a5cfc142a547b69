#pragma once
// Single instance: a program runs once per lock name. The lock is the file "<name>.lock" in
// XdgRuntimeDir() held with an exclusive flock for the life of a TSingleInstance. The kernel drops
// the lock when the process ends in any way, so a crashed copy never blocks the next start. The
// file itself stays: removing it would let a copy that had just opened the old file and a copy
// that creates a new one both believe they hold the lock.

#include <optional>
#include <string>

namespace platform {

class TSingleInstance {
 public:
  // The lock for AName, or nothing when another process holds it or the lock file cannot be
  // created or opened (the caller then refuses to start in both cases). Never raises for those.
  static std::optional<TSingleInstance> TryAcquire(const std::string& AName);

  ~TSingleInstance();
  TSingleInstance(TSingleInstance&& AOther) noexcept;
  TSingleInstance& operator=(TSingleInstance&& AOther) noexcept;
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

 private:
  explicit TSingleInstance(int AHandle) noexcept : FHandle(AHandle) {}
  void Release() noexcept;

  int FHandle = -1;
};

}  // namespace platform
