#pragma once
// A payment process context for tests: settings in a temporary folder, a log whose lines the test
// reads, and a clock that moves on by itself whenever someone sleeps on it, so terminal waits
// take no real time, and that the test moves on by hand for limits a driver checks while reading.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/ProcessContext.h"
#include "payment/context/Context.h"
#include "payment/log/TLog.h"
#include "payment/settings/TSettings.h"
#include "tests/support/TestSupport.h"

namespace paymenttest {

class TSelfAdvancingClock final : public common::TClock {
public:
  std::chrono::system_clock::time_point SystemNow() const override {
    std::lock_guard Guard(FLock);
    return FNow;
  }
  bool Sleep(std::chrono::milliseconds ADuration, const common::TStopSignal* AStop = nullptr) override {
    if (AStop && AStop->Requested()) return false;
    std::lock_guard Guard(FLock);
    FNow += ADuration;
    return true;
  }
  // Moves the time on while nobody sleeps, as a long wait for a device that reads the clock would see.
  void Advance(std::chrono::milliseconds AStep) {
    std::lock_guard Guard(FLock);
    FNow += AStep;
  }

private:
  mutable std::mutex FLock;
  std::chrono::system_clock::time_point FNow = std::chrono::system_clock::now();
};

class TPaymentTestContext {
public:
  explicit TPaymentTestContext(int AInstance = 0) : FSettings(FDir.Path(), AInstance) {
    FLog.SetLineOutput([this](const std::string& ALine) {
      std::lock_guard Guard(FLinesLock);
      FLines.push_back(ALine.substr(ALine.find(' ', 11) + 1));  // without the time stamp
    });
  }
  payment::TSettings& Settings() { return FSettings; }
  payment::TLog& PaymentLog() { return FLog; }
  TSelfAdvancingClock& Clock() { return FClock; }
  const std::filesystem::path& Folder() const { return FDir.Path(); }
  // The messages logged so far, without their time stamps.
  std::vector<std::string> Lines() const {
    std::lock_guard Guard(FLinesLock);
    return FLines;
  }
  bool Logged(const std::string& AMessage) const {
    const auto Messages = Lines();
    return std::find(Messages.begin(), Messages.end(), AMessage) != Messages.end();
  }

private:
  testsupport::TTempDir FDir;
  TSelfAdvancingClock FClock;
  payment::TSettings FSettings;
  payment::TLog FLog{FClock, FDir.Path() / "logs"};
  payment::TContext FContext{FClock, FSettings, FLog};
  common::TContextScope FScope{FContext};
  mutable std::mutex FLinesLock;
  std::vector<std::string> FLines;
};

}  // namespace paymenttest
