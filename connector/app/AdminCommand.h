#pragma once
// `rivonex admin [--data-dir DIR] [--port N] OPERATION [REGISTER] [ARGUMENT] [options]`: the
// window's service operations, asked of the running service over its admin socket. Prints what the
// window would write into its memo; the status is 0 when the operation ran, 1 when it was refused
// or not confirmed, 2 when no service answers (or the command line is wrong).

#include <string>
#include <vector>

namespace rivonex::app {

// AArgs: the arguments after "admin".
int RunAdminCommand(const std::vector<std::string>& AArgs);

extern const char* const kAdminUsage;

}  // namespace rivonex::app
