#include "platform/DetachedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {

namespace {

// Between fork and exec only async-signal-safe calls are made: the caller may have other threads.

[[noreturn]] void ReportAndExit(int AReport, int AError) {
  (void)!::write(AReport, &AError, sizeof AError);
  ::_exit(127);
}

int RedirectToNull() {
  const int Null = ::open("/dev/null", O_RDWR);
  if (Null < 0) return errno;
  for (const int Standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (::dup2(Null, Standard) < 0) return errno;
  if (Null > STDERR_FILENO) ::close(Null);
  return 0;
}

// Handled signals return to their defaults at exec by themselves; blocked and ignored ones would not.
void ResetSignals() {
  sigset_t None;
  sigemptyset(&None);
  ::sigprocmask(SIG_SETMASK, &None, nullptr);
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  for (int Signal = 1; Signal < NSIG; ++Signal) ::sigaction(Signal, &Default, nullptr);
}

// The intermediate process: a new session, the program started from it, and gone at once, so the
// program belongs to no one who would have to wait for it. The report pipe tells the caller why
// exec failed; it closes without a word when exec succeeds.
[[noreturn]] void RunDetached(char* const* AArguments, int AReport) {
  ::setsid();
  const pid_t Program = ::fork();
  if (Program < 0) ReportAndExit(AReport, errno);
  if (Program > 0) ::_exit(0);
  if (const int Error = RedirectToNull(); Error != 0) ReportAndExit(AReport, Error);
  ResetSignals();
  // Descriptors this process opened without close-on-exec (lock files of libraries, sockets)
  // must not stay open in the program.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(AArguments[0], AArguments);
  ReportAndExit(AReport, errno);
}

[[noreturn]] void Fail(const std::string& APath, int AError) {
  throw std::system_error(AError, std::generic_category(), "Can't start " + APath);
}

}  // namespace

void StartDetached(const std::filesystem::path& AProgram) {
  std::string Path = AProgram.string();
  char* const Arguments[] = {Path.data(), nullptr};
  int Report[2];
  if (::pipe2(Report, O_CLOEXEC) != 0) Fail(Path, errno);
  const pid_t Intermediate = ::fork();
  if (Intermediate == 0) RunDetached(Arguments, Report[1]);
  const int ForkError = errno;
  ::close(Report[1]);
  if (Intermediate < 0) {
    ::close(Report[0]);
    Fail(Path, ForkError);
  }
  while (::waitpid(Intermediate, nullptr, 0) < 0 && errno == EINTR) {
  }
  int Error = 0;
  ssize_t Count;
  while ((Count = ::read(Report[0], &Error, sizeof Error)) < 0 && errno == EINTR) {
  }
  ::close(Report[0]);
  if (Count == sizeof Error) Fail(Path, Error);
}

}  // namespace platform
