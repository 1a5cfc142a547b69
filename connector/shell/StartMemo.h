#pragma once
// What the main window's memo shows at start: the version, the addresses of the local API and the
// hint to read the log.

#include <string>
#include <vector>

namespace rivonex::shell {

std::vector<std::string> StartMemoLines(const std::string& AVersion, int APort);

}  // namespace rivonex::shell
