#pragma once
// The vendor components some terminals' drivers are built on (registered in the component
// registry by `regcomp FILE`, see platform/ComponentRegistry.h).
#include <optional>
#include <string>

namespace payment {

struct TComponent {
  std::string ProgId;       // "TermBridge.BankLib"
  std::string LibraryFile;  // the library in the program's folder: "libtermbridge.so"
};

// The component the window's "Реєстрація dll" registers for terminal ATerminal: terminals 1 and 2
// TermBridge.BankLib, terminal 5 KalmexAx.TerminalControl; none for the others.
std::optional<TComponent> ComponentOfTerminal(int ATerminal);

}  // namespace payment
