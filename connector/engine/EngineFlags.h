#pragma once
// Process-wide values the fiscal operations share, kept in memory only: each is written whole by
// the latest operation that knows it and read by the next.

#include <atomic>
#include <mutex>
#include <string>

namespace rivonex::engine {

class TEngineFlags {
public:
  // Set after an offline operation while offline mode is preferred: upload stored operations now.
  std::atomic<bool> SendOfflineNow{false};
  // Set by a ping whose server clock differs from ours by more than a minute: fiscal operations
  // are refused until a ping clears it.
  std::atomic<bool> ClockBlocked{false};
  // While set, one cashier per shift also guards the Z report.
  std::atomic<bool> OneCashierForZ{true};
  // How often stored offline operations are uploaded, from the ping.
  std::atomic<int> UploadIntervalSeconds{300};
  // Set by an update that replaced the connector: after the orderly shut-down the program starts
  // its new executable.
  std::atomic<bool> RestartAfterStop{false};

  // The remote command channel's host, from the ping (empty when the service names none).
  std::string RemoteChannelHost() const {
    std::lock_guard Guard(FLock);
    return FRemoteChannelHost;
  }
  void SetRemoteChannelHost(std::string AHost) {
    std::lock_guard Guard(FLock);
    FRemoteChannelHost = std::move(AHost);
  }

private:
  mutable std::mutex FLock;
  std::string FRemoteChannelHost;
};

}  // namespace rivonex::engine
