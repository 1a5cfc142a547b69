#pragma once
// The registry values the programs read, such as Rivonex's operator password: the file
// XdgConfigHome()/<ProgramFolder>/registry.ini with one section per key path under the user's
// root ("[SOFTWARE\Rivonex]") and one key per value. Key paths and value names are compared
// without regard to ASCII case, as the registry compares them. The programs never write it.

#include <string>
#include <string_view>

namespace platform {

// The string value AName of the key AKeyPath ("\SOFTWARE\Rivonex" and "SOFTWARE\Rivonex" are the
// same key); empty when the file, the key or the value is missing. The file is read on every
// call, so an edit applies to the next one. Never raises.
std::string ReadRegistryString(std::string_view AProgramFolder, std::string_view AKeyPath, std::string_view AName);

}  // namespace platform
