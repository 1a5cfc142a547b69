#pragma once
// The terminal models by their index in the settings (TERMINAL_IND) and the window's list.
#include <array>
#include <memory>
#include <string_view>

#include "payment/controller/PosDevice.h"

namespace payment {

inline constexpr std::array<std::string_view, 6> kTerminalNames = {
    "Віртуальний (тест)",         "Norvel NT250 (deprecated)",  "Norvel NT250 (BankLib)",
    "Kalmex/Stellan (PAYLINK)",   "Kalmex/Pelko/Norvel (JSON)", "Kalmex (ActiveX)"};

inline constexpr int kVirtualTerminal = 0;
inline constexpr int kSignLibTerminal = 1;
inline constexpr int kBankLibTerminal = 2;
inline constexpr int kPaylinkTerminal = 3;
inline constexpr int kJsonTerminal = 4;
inline constexpr int kActiveXTerminal = 5;

// The driver of terminal AIndex, connected (its constructor checked the link). Raises
// common::EOperationError "Unknown index <n>" outside the table and the driver's own text when
// the terminal or its vendor library cannot be reached.
std::unique_ptr<IPosDevice> CreateDriver(int AIndex);

}  // namespace payment
