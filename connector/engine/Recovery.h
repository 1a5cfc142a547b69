#pragma once
// Start-up recovery of the checks that were in flight when the program stopped: each entry of the
// journal of checks in flight that no recorded operation followed is compared with what the
// service holds, and recorded when the service (or the offline store) has it.

#include <cstdint>
#include <string>

namespace rivonex::engine {

// Goes through the journal entries newer than the latest recorded operation. Never raises.
void RecoverData();

// One journal entry: ABase64Data its stored parameter list, AId its row id (the local number of a
// check that came without one), ADateUnix when it was written. Raises when the entry's route is no
// money operation.
void RecoverSale(const std::string& ABase64Data, int64_t AId, int64_t ADateUnix);

}  // namespace rivonex::engine
