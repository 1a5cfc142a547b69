#pragma once
// The vendor components some terminals' drivers are built on, and whether they are registered
// in the component registry ($XDG_DATA_HOME/components.ini, one section per component name,
// written by `regcomp FILE`).
#include <filesystem>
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

// True when the component registry names AProgId. Never raises.
bool ComponentRegistered(const std::string& AProgId);

}  // namespace payment
