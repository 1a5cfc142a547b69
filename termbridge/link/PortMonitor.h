#pragma once
// Watches the device behind an open serial port: the stand-in for the USB removal notice is the
// device node going away. A thread of its own looks at the node (symbolic links followed) every
// poll interval; its disappearance clears the connected flag and runs the owner's callback once on
// that thread, its return sets the flag again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace termbridge {

class CPortMonitor {
 public:
  // AOnRemoval runs on the monitor's thread; it must be safe beside the operation thread and must
  // not call Stop.
  explicit CPortMonitor(std::function<void()> AOnRemoval,
                        std::chrono::milliseconds APollInterval = std::chrono::milliseconds(100));
  // Stops a running monitor.
  ~CPortMonitor();
  CPortMonitor(const CPortMonitor&) = delete;
  CPortMonitor& operator=(const CPortMonitor&) = delete;

  // Starts watching APortName as it was opened ("COMn", "\\.\COMn" or a device path); a running
  // monitor is stopped first. The connected flag starts as the node's presence. A name that is no
  // port raises platform::TSerialError.
  void Start(const std::string& APortName);
  // Ends and joins the thread; a monitor that is not running ignores it.
  void Stop();
  bool Connected() const noexcept { return FConnected; }

 private:
  void Watch(std::string ADevicePath);
  // Waits one poll interval; false once stopping.
  bool Pause();

  std::function<void()> FOnRemoval;
  std::chrono::milliseconds FPollInterval;
  std::atomic<bool> FConnected = false;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::thread FThread;
};

}  // namespace termbridge
