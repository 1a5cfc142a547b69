#include "payment/session/Components.h"

#include <fstream>

#include "common/ParamList.h"
#include "common/Numbers.h"
#include "platform/XdgFolders.h"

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

bool ComponentRegistered(const std::string& AProgId) {
  std::ifstream Registry(platform::XdgDataHome() / "components.ini");
  for (std::string Line; std::getline(Registry, Line);) {
    const std::string_view Text = common::Trim(Line);
    if (Text.size() > 2 && Text.front() == '[' && Text.back() == ']' &&
        common::SameTextAscii(Text.substr(1, Text.size() - 2), AProgId))
      return true;
  }
  return false;
}

}  // namespace payment
