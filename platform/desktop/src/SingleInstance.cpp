/*
 * Takes the per-name lock as a non-blocking exclusive flock on a file in XdgRuntimeDir(). Exactly
 * one TSingleInstance owns the handle; moves hand it over, and Release closes it, which drops the
 * lock.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

#include "platform/XdgFolders.h"

namespace platform {

std::optional<TSingleInstance> TSingleInstance::TryAcquire(const std::string& AName) {
  const std::string Path = (XdgRuntimeDir() / (AName + ".lock")).string();
  // Close-on-exec: a program this one starts must not keep holding the lock after it ends.
  const int Handle = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Handle < 0) return std::nullopt;
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for the other process to
  // end.
  if (::flock(Handle, LOCK_EX | LOCK_NB) != 0) {
    ::close(Handle);
    return std::nullopt;
  }
  return TSingleInstance(Handle);
}

TSingleInstance::~TSingleInstance() { Release(); }

// The moved-from object is left with -1, so its destructor closes nothing.
TSingleInstance::TSingleInstance(TSingleInstance&& AOther) noexcept : FHandle(std::exchange(AOther.FHandle, -1)) {}

TSingleInstance& TSingleInstance::operator=(TSingleInstance&& AOther) noexcept {
  if (this != &AOther) {
    Release();
    FHandle = std::exchange(AOther.FHandle, -1);
  }
  return *this;
}

void TSingleInstance::Release() noexcept {
  if (FHandle >= 0) ::close(std::exchange(FHandle, -1));
}

}  // namespace platform
