/*
 * Returns the prog id and library file pair for a terminal index; cases 1 and 2 fall through to
 * the same pair.
 */
#include "payment/session/Components.h"

namespace payment {

std::optional<TComponent> ComponentOfTerminal(int ATerminal) {
  switch (ATerminal) {
    case 1:
    case 2:
      return TComponent{"TermBridge.BankLib", "libtermbridge.so"};
    case 5:
      return TComponent{"KalmexAx.TerminalControl", "libkalmexax.so"};
    default:
      return std::nullopt;
  }
}

}  // namespace payment
