#pragma once
// The component registry: $XDG_DATA_HOME/components.ini, the user's, read first, then
// components.ini in each of the machine-wide data folders ($XDG_DATA_DIRS, where packages register
// their components); one section per program identifier
// ("[TermBridge.BankLib]") with the library that makes its objects and the class name the
// library knows it by:
//   Library=/usr/lib/x86_64-linux-gnu/libtermbridge.so
//   Class=CBankLib
// A component library exports three functions with C linkage (ComponentExports.h); `regcomp`
// loads it and calls its registration function, which writes its sections. Identifiers are
// compared without regard to ASCII case.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Dispatch.h"

namespace platform {

// Failure to find, load or instantiate a component; the text says which and why.
class EComponentError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

std::filesystem::path ComponentRegistryFile();

// True when the registry names AProgId. Never raises.
bool IsComponentRegistered(std::string_view AProgId);

// Writes or replaces the section of AProgId in the user's registry; other sections stay. Raises
// EComponentError when the registry cannot be written.
void RegisterComponentClass(std::string_view AProgId, const std::filesystem::path& ALibrary,
                            std::string_view AClassName);
// Removes the section of AProgId from the user's registry, if present; a registry left without
// sections is removed. Raises as RegisterComponentClass.
void UnregisterComponentClass(std::string_view AProgId);

// A new object of the registered component AProgId: loads its library (which then stays loaded
// for the life of the process, as threads of its objects may outlive them) and calls its
// factory. Raises EComponentError when the identifier is not registered, the library cannot be
// loaded or does not make the class.
std::unique_ptr<IDispatch> CreateComponent(std::string_view AProgId);

}  // namespace platform
