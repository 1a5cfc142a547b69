/*
 * Starts one watcher thread per Start, which checks with stat every poll interval whether the
 * device node exists. It updates FConnected on each change and calls FOnRemoval when the node
 * disappears. Stop sets FStopping under FLock and wakes the thread, so it leaves without waiting
 * out the interval.
 */
#include "termbridge/link/PortMonitor.h"

#include <sys/stat.h>

#include "platform/SerialPort.h"

namespace termbridge {
namespace {

bool NodeExists(const std::string& APath) {
  struct stat Status {};
  return ::stat(APath.c_str(), &Status) == 0;
}

}  // namespace

CPortMonitor::CPortMonitor(std::function<void()> AOnRemoval, std::chrono::milliseconds APollInterval)
    : FOnRemoval(std::move(AOnRemoval)), FPollInterval(APollInterval) {}

CPortMonitor::~CPortMonitor() { Stop(); }

void CPortMonitor::Start(const std::string& APortName) {
  Stop();
  std::string DevicePath = platform::SerialDevicePath(APortName);
  FConnected = NodeExists(DevicePath);
  FStopping = false;
  FThread = std::thread([this, Path = std::move(DevicePath)] { Watch(Path); });
}

void CPortMonitor::Stop() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard Guard(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  FThread.join();
}

bool CPortMonitor::Pause() {
  std::unique_lock Guard(FLock);
  // wait_for returns the predicate's value, so true means stopping, and the watch loop ends.
  return !FWake.wait_for(Guard, FPollInterval, [this] { return FStopping; });
}

void CPortMonitor::Watch(std::string ADevicePath) {
  while (Pause()) {
    const bool Present = NodeExists(ADevicePath);
    // Only changes act, so a node that stays absent runs the callback once per disappearance.
    if (Present == FConnected) continue;
    FConnected = Present;
    if (!Present && FOnRemoval) FOnRemoval();
  }
}

}  // namespace termbridge
