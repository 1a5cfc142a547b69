/*
 * Reads the operator password from the program's registry store; nothing here writes it.
 */
#include "connector/shell/OperatorPassword.h"

#include "platform/DesktopNames.h"
#include "platform/RegistryValues.h"

namespace rivonex::shell {

std::string OperatorPassword() {
  return platform::ReadRegistryString(platform::kRivonexWord, "SOFTWARE\\Rivonex", "sa");
}

}  // namespace rivonex::shell
