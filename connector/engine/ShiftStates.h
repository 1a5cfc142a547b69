#pragma once
// Shift state left by an operation for its request ("true" when the register's current shift holds
// a recorded operation): written by the dispatcher, taken by the HTTP front for the answer's
// "shift-state" header. Requests on many threads use it at once.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace rivonex::engine {

class TShiftStates {
public:
  void Put(const std::string& ARequestId, std::string AState);
  // The state left for the request, removed from the map.
  std::optional<std::string> Take(const std::string& ARequestId);

private:
  std::mutex FLock;
  std::map<std::string, std::string> FStates;
};

}  // namespace rivonex::engine
