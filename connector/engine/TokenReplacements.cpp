#include "connector/engine/TokenReplacements.h"

namespace rivonex::engine {

bool TTokenReplacements::Add(const std::string& AOld, const std::string& ANew) {
  std::lock_guard Guard(FLock);
  return FMap.try_emplace(AOld, ANew).second;
}

std::optional<std::string> TTokenReplacements::Find(const std::string& AOld) const {
  std::lock_guard Guard(FLock);
  const auto It = FMap.find(AOld);
  if (It == FMap.end()) return std::nullopt;
  return It->second;
}

}  // namespace rivonex::engine
