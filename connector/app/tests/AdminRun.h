#pragma once
// Running `rivonex admin` as a shell would, for the tests of the admin command.
#include <string>
#include <vector>

#include "connector/app/tests/RivonexUnderTest.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

inline std::string Quoted(const std::string& AText) {
  std::string Result = "'";
  for (const char C : AText) Result += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Result + "'";
}

struct TAdminRun {
  int Status;
  std::string Output;
};

// Runs `rivonex admin ARGS` with AEnvironment, stdin not a terminal.
inline TAdminRun AdminWith(const std::vector<std::string>& AEnvironment, const std::vector<std::string>& AArgs) {
  std::string Command = "env";
  for (const std::string& Variable : AEnvironment) Command += " " + Quoted(Variable);
  Command += " " + Quoted(RIVONEX_PATH) + " admin";
  for (const std::string& Arg : AArgs) Command += " " + Quoted(Arg);
  const std::string Output = CommandOutput(Command + " 2>&1 </dev/null; echo \"exit=$?\"");
  const size_t Exit = Output.rfind("exit=");
  return {std::stoi(Output.substr(Exit + 5)), Output.substr(0, Exit)};
}

// The same against the program's data folder and environment.
inline TAdminRun Admin(const TRivonexUnderTest& AProgram, std::vector<std::string> AArgs) {
  AArgs.insert(AArgs.begin(), {"--data-dir", AProgram.DataDir().string()});
  return AdminWith(AProgram.Environment(), AArgs);
}

}  // namespace testsupport
