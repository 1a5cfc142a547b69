#pragma once
// The process-wide map from a superseded access token to the token sent in its place. Filled by
// the shift operations and the token replacement window, read before every cloud request; it is
// never emptied while the program runs.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace rivonex::engine {

class TTokenReplacements {
public:
  // Maps AOld to ANew; false (and the existing mapping kept) when AOld is already mapped.
  bool Add(const std::string& AOld, const std::string& ANew);
  std::optional<std::string> Find(const std::string& AOld) const;

private:
  mutable std::mutex FLock;
  std::map<std::string, std::string> FMap;
};

}  // namespace rivonex::engine
