#pragma once
// The operator password: the value "sa" of the key SOFTWARE\Rivonex in the user's registry.ini;
// the program reads it and never writes it.

#include <string>

namespace rivonex::shell {

// Empty when unset.
std::string OperatorPassword();

}  // namespace rivonex::shell
