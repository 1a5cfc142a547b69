#pragma once
// The register's stock of fiscal numbers that the cloud reserves for it, from which offline
// operations are issued. Kept topped up while the register works online.

#include <string>

namespace rivonex::engine {

// Tops the stock up to the register's target (offline_codes_count) when no offline operation
// waits for upload and more than 30 % of the target is missing: the numbers the cloud hands out
// replace the stock's free ones. The status of the last fetch, 0 when none was asked. Never
// raises: failures are logged.
int DoGetReservedChecks(const std::string& AToken, const std::string& AFPNum);

}  // namespace rivonex::engine
