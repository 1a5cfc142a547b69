/*
 * Support for tests that drive real programs: scoped temporary folders and environment variables,
 * loopback port probing, shell output capture, and TChildProcess. TChildProcess forks and execs a
 * program with its standard output and standard error on pipes. ReadLine reads the output back,
 * buffering partial lines in FOutBuffer. StdErr drains whatever is ready into FErrText without
 * blocking. Wait reaps the child and marks it as reaped, so the destructor only kills and reaps a
 * child that nobody waited for.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

void SetVariable(const std::string& AName, const std::optional<std::string>& AValue) {
  if (AValue)
    ::setenv(AName.c_str(), AValue->c_str(), 1);
  else
    ::unsetenv(AName.c_str());
}

// A memory-backed folder when the system has one: every database commit syncs its file, which on
// a disk makes the tests wait on flushes that prove nothing here.
fs::path TempRoot() {
  // An error while checking /dev/shm is ignored; the function just falls back to the system
  // temporary folder.
  std::error_code Ignored;
  // An explicit TMPDIR takes precedence, because temp_directory_path honours it.
  if (!std::getenv("TMPDIR") && fs::is_directory("/dev/shm", Ignored)) return "/dev/shm";
  return fs::temp_directory_path();
}

}  // namespace

TTempDir::TTempDir() {
  // mkdtemp replaces the trailing six X in place and creates the folder, so the string must be
  // writable.
  std::string Template = (TempRoot() / "suite_test_XXXXXX").string();
  if (!::mkdtemp(Template.data())) throw std::runtime_error("mkdtemp failed");
  FPath = Template;
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  // Removal errors are swallowed so the destructor cannot throw.
  fs::remove_all(FPath, Ignored);
}

TScopedVariable::TScopedVariable(std::string AName, const std::optional<std::string>& AValue) : FName(std::move(AName)) {
  // If the variable was absent before, FFormer stays empty and the destructor unsets the variable
  // instead of setting it to an empty string.
  if (const char* Former = std::getenv(FName.c_str())) FFormer = Former;
  SetVariable(FName, AValue);
}

TScopedVariable::~TScopedVariable() { SetVariable(FName, FFormer); }

// Exceptions not derived from std::exception are not caught here and pass through to the caller.
std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const std::exception& E) {
    return E.what();
  }
  return {};
}

std::string HexText(std::string_view ABytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string Text;
  for (const char Byte : ABytes) {
    if (!Text.empty()) Text += ' ';
    // The high nibble comes first. The cast keeps bytes above 0x7F from shifting as negative
    // values, so byte 0xC3 gives "C3". The low nibble needs no cast, because & 15 always yields 0
    // to 15.
    Text += kDigits[static_cast<unsigned char>(Byte) >> 4];
    Text += kDigits[Byte & 15];
  }
  return Text;
}

int FreeLoopbackPort() {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  // Binding with port 0, left by the zero-initialisation, makes the kernel pick an unused port,
  // which getsockname then reads back.
  if (::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    ::close(Socket);
    throw std::runtime_error("no free port");
  }
  ::close(Socket);
  return ntohs(Address.sin_port);
}

std::string ReadFileText(const fs::path& APath) {
  // A missing file gives an empty string rather than an error, because the stream simply reads
  // nothing.
  std::ifstream File(APath, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

std::string CommandOutput(const std::string& ACommand) {
  struct TPipeCloser {
    // pclose waits for the shell to finish when the pointer is released.
    void operator()(FILE* APipe) const { ::pclose(APipe); }
  };
  const std::unique_ptr<FILE, TPipeCloser> Pipe(::popen(ACommand.c_str(), "r"));
  if (!Pipe) throw std::runtime_error("cannot run " + ACommand);
  std::string Output;
  char Buffer[4096];
  // The loop reads until the command closes its output, so a command that keeps its output open
  // blocks here.
  for (size_t Read; (Read = std::fread(Buffer, 1, sizeof Buffer, Pipe.get())) > 0;) Output.append(Buffer, Read);
  return Output;
}

bool WaitForPort(int APort, std::chrono::milliseconds ATimeout) {
  const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
  while (std::chrono::steady_clock::now() < Deadline) {
    // Each attempt uses a fresh socket, and attempts repeat every 50 ms until the deadline.
    const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(uint16_t(APort));
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool Connected = ::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
    ::close(Socket);
    if (Connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TChildProcess::TChildProcess(const std::string& AProgram, const std::vector<std::string>& AArgs,
                             const std::vector<std::string>& AEnv) {
  int Out[2], Err[2];
  // With O_CLOEXEC, the executed program keeps only the dup2 copies on descriptors 1 and 2, not
  // the original pipe ends.
  if (::pipe2(Out, O_CLOEXEC) != 0 || ::pipe2(Err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // AEnv's variables replace inherited ones of the same name (a duplicate would be shadowed).
  const auto NameOf = [](std::string_view AEntry) { return AEntry.substr(0, AEntry.find('=') + 1); };
  // AEnv's entries come first, followed by each inherited entry whose name none of them uses.
  std::vector<std::string> Env(AEnv);
  for (char** E = environ; *E; ++E) {
    const std::string_view Inherited = *E;
    if (std::none_of(AEnv.begin(), AEnv.end(), [&](const std::string& A) { return NameOf(A) == NameOf(Inherited); }))
      Env.emplace_back(Inherited);
  }
  // argv[0] is the program path, and both arrays end with a null pointer as execve requires. The
  // pointers point into AProgram, AArgs and Env, which all outlive the exec.
  std::vector<char*> Argv{const_cast<char*>(AProgram.c_str())}, Envp;
  for (const auto& A : AArgs) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  for (auto& E : Env) Envp.push_back(E.data());
  Envp.push_back(nullptr);

  FPid = ::fork();
  // Only the child enters this branch. Its output is redirected to the pipes, and its signal mask
  // is cleared, because a mask survives execve. If execve fails, _exit(127) ends the child without
  // running destructors, and Wait then reports 127.
  if (FPid == 0) {
    ::dup2(Out[1], STDOUT_FILENO);
    ::dup2(Err[1], STDERR_FILENO);
    sigset_t None;
    sigemptyset(&None);
    ::sigprocmask(SIG_SETMASK, &None, nullptr);
    ::execve(AProgram.c_str(), Argv.data(), Envp.data());
    ::_exit(127);
  }
  ::close(Out[1]);
  ::close(Err[1]);
  // With the write ends closed in the parent, a read on these descriptors sees end of file once
  // the child has closed its copies.
  FOut = Out[0];
  FErr = Err[0];
  if (FPid < 0) throw std::runtime_error("fork failed");
}

TChildProcess::~TChildProcess() {
  // SIGKILL cannot be caught, so the following waitpid returns and leaves no zombie.
  if (!FReaped && FPid > 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  ::close(FOut);
  ::close(FErr);
}

std::string TChildProcess::ReadLine(std::chrono::milliseconds ATimeout) {
  const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
  while (true) {
    // Buffered data is searched first, so several lines that arrived in one read are handed out
    // one per call without polling.
    if (const size_t End = FOutBuffer.find('\n'); End != std::string::npos) {
      std::string Line = FOutBuffer.substr(0, End);
      FOutBuffer.erase(0, End + 1);
      return Line;
    }
    // The remaining time is recomputed on each round, so several partial reads share one ATimeout.
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return {};
    pollfd Poll{FOut, POLLIN, 0};
    if (::poll(&Poll, 1, int(Left.count())) <= 0) return {};
    char Buffer[4096];
    const ssize_t Count = ::read(FOut, Buffer, sizeof Buffer);
    // A count of 0 means the child closed its output. A partial line still in FOutBuffer stays
    // there.
    if (Count <= 0) return {};
    FOutBuffer.append(Buffer, size_t(Count));
  }
}

std::string TChildProcess::StdErr() {
  char Buffer[4096];
  pollfd Poll{FErr, POLLIN, 0};
  // A zero timeout makes the call return at once with what has arrived. A hang-up without POLLIN
  // ends the loop.
  while (::poll(&Poll, 1, 0) > 0 && (Poll.revents & POLLIN)) {
    const ssize_t Count = ::read(FErr, Buffer, sizeof Buffer);
    if (Count <= 0) break;
    FErrText.append(Buffer, size_t(Count));
  }
  return FErrText;
}

void TChildProcess::Signal(int ASignal) { ::kill(FPid, ASignal); }

int TChildProcess::Wait(std::chrono::milliseconds ATimeout) {
  const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
  int Status = 0;
  // waitpid with WNOHANG returns 0 while the child runs, so the status is polled every 20 ms until
  // the deadline.
  while (::waitpid(FPid, &Status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= Deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FReaped = true;
  // For example, exit(3) gives 3, and a kill by SIGTERM (15) gives 143.
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

}  // namespace testsupport
