#pragma once
// Helpers for tests that run real programs: temporary folders, free loopback ports and child
// processes whose output can be read.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder removed with everything in it at the end of the test.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

// Sets an environment variable (or removes it for nullopt) and restores its former state at the end.
class TScopedVariable {
public:
  TScopedVariable(std::string AName, const std::optional<std::string>& AValue);
  ~TScopedVariable();
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
  std::string FName;
  std::optional<std::string> FFormer;
};

// A loopback port that nothing listens on at the moment of the call.
int FreeLoopbackPort();

std::string ReadFileText(const std::filesystem::path& APath);

// The text of the exception AAction raises, or empty when it raises none.
std::string ErrorOf(const std::function<void()>& AAction);

// Bytes as upper-case hex pairs separated by blanks ("02 00 0C"), for readable failures.
std::string HexText(std::string_view ABytes);

// What a shell command writes to standard output (its standard error is left alone); raises
// std::runtime_error when the shell cannot be started.
std::string CommandOutput(const std::string& ACommand);

// A started program; killed (SIGKILL) and reaped when the object goes away unless waited for.
class TChildProcess {
public:
  // AEnv entries "NAME=value" are added to the inherited environment, replacing a variable of the
  // same name.
  TChildProcess(const std::string& AProgram, const std::vector<std::string>& AArgs,
                const std::vector<std::string>& AEnv = {});
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The next line of standard output, or empty once the output ended or the time ran out.
  std::string ReadLine(std::chrono::milliseconds ATimeout = std::chrono::seconds(20));
  // Everything written to standard error so far (after the process ended: all of it).
  std::string StdErr();
  void Signal(int ASignal);
  pid_t Pid() const { return FPid; }
  // The exit status, or -1 when the time ran out; a killed process gives 128 + signal.
  int Wait(std::chrono::milliseconds ATimeout = std::chrono::seconds(60));

private:
  pid_t FPid = -1;
  int FOut = -1;
  int FErr = -1;
  std::string FOutBuffer;
  std::string FErrText;
  bool FReaped = false;
};

// Waits until something accepts connections on the loopback port.
bool WaitForPort(int APort, std::chrono::milliseconds ATimeout = std::chrono::seconds(20));

}  // namespace testsupport
