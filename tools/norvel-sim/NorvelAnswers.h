#pragma once
// The answers of the simulated terminal: an approval or the terminal information for each request
// of the SignLib and BankLib kinds, and status messages. Texts go out in Windows-1251.
#include <cstdint>
#include <optional>
#include <string>

#include "termbridge/link/Tlv.h"
#include "tools/norvel-sim/NorvelScript.h"

namespace norvelsim {

// The serial number inside the default terminal information (its characters 21..28).
inline constexpr const char* kSerialNumber = "NT250-01";

// The final answer to ARequest: type 9 to a type 8 request, 2 to 1, 4 to 3, 6 to 5; another type
// is answered with its type plus one and nothing else.
termbridge::TlvMessage DefaultAnswer(const termbridge::TlvMessage& ARequest, const std::optional<TDecline>& ADecline);

// A status message: type 13, tag 30 the code, tag 31 the text (UTF-8 given).
termbridge::TlvMessage StatusMessage(std::uint32_t ACode, const std::string& AText);

}  // namespace norvelsim
