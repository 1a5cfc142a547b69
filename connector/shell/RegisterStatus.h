#pragma once
// The register status that the service operation "Статус ПРРО" writes: its shift, its mode and
// its stock of reserved numbers, as of the process clock's now.

#include <string>
#include <vector>

namespace rivonex::shell {

std::vector<std::string> RegisterStatusLines(const std::string& AFPNum);

}  // namespace rivonex::shell
