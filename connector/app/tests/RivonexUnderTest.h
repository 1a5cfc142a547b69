#pragma once
// The real rivonex program on a free loopback port, with the fiscal sandbox (in this process) as
// its cloud service, in a folder of its own: what black-box tests of the connector start.

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/fiscal-sandbox/SandboxServer.h"

namespace testsupport {

class TRivonexUnderTest {
public:
  // AConfigLines: more "KEY=value" lines of config.ini's [APP] section. ASandbox: the options of
  // the sandbox (its port is chosen here).
  explicit TRivonexUnderTest(const std::string& AConfigLines = "", sandbox::TSandboxOptions ASandbox = {});
  ~TRivonexUnderTest();

  // Ends the program at once with SIGKILL, as a crash or a power cut would.
  void Kill();
  // Starts the program again on the same port, folders and sandbox.
  void Start();
  // The environment the program runs with: its XDG folders in the test's folder.
  std::vector<std::string> Environment() const;

  int Port() const { return FPort; }
  sandbox::TSandboxServer& Sandbox() { return FSandbox; }
  TChildProcess& Program() { return *FProgram; }
  const std::filesystem::path& LogDir() const { return FLogDir; }
  const std::filesystem::path& DataDir() const { return FDataDir; }
  // A client of the program's API that waits up to ASeconds for an answer.
  httplib::Client Client(int ASeconds = 40) const;
  // Every log file of the program, in name order, as one text.
  std::string LogText() const;
  // Waits until the log holds AText (the log is written behind the requests).
  bool WaitForLog(const std::string& AText, std::chrono::milliseconds ATimeout = std::chrono::seconds(10)) const;

private:
  TTempDir FDir;
  sandbox::TSandboxServer FSandbox;
  int FPort;
  std::filesystem::path FDataDir;
  std::filesystem::path FLogDir;
  std::unique_ptr<TChildProcess> FProgram;
};

}  // namespace testsupport
