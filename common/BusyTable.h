#pragma once
// Requests in progress by key (a register, an application identifier): a key is busy from its
// mark until it is unmarked, or for a fixed window at most, so a request that hung stops blocking
// the next ones. Keys are compared exactly. Safe for concurrent use.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "common/DateTime.h"

namespace common {

class TBusyTable {
public:
  explicit TBusyTable(std::chrono::seconds AWindow) : FWindow(AWindow) {}
  // Marks AKey with ANow unless a mark younger than the window (in whole seconds) holds it; false
  // then. Check and mark are one step.
  bool TryMark(const std::string& AKey, TDateTime ANow);
  void Unmark(const std::string& AKey);

private:
  const std::chrono::seconds FWindow;
  std::mutex FLock;
  std::map<std::string, TDateTime, std::less<>> FMarks;
};

}  // namespace common
