// The other program of the desktop tests. Each step it takes is reported as one line on standard
// output; it runs until SIGTERM (which ends it normally) or SIGKILL.
//   desktop_test_peer lock NAME      takes the single-instance lock NAME: "locked" or "refused"
//   desktop_test_peer listen WORD    listens on the show channel of program WORD: "listening",
//                                    then "shown" for every request it answers
//   desktop_test_peer                started as a sibling program: writes how it was started to
//                                    the file $DESKTOP_PEER_REPORT and ends

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/DesktopNames.h"
#include "platform/ShowChannel.h"
#include "platform/SingleInstance.h"

namespace {

void Say(const char* AText) { std::cout << AText << std::endl; }

sigset_t Termination() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGTERM);
  return Signals;
}

void WaitForTermination() {
  const sigset_t Signals = Termination();
  int Signal = 0;
  ::sigwait(&Signals, &Signal);
}

int HoldLock(const std::string& AName) {
  const auto Lock = platform::TSingleInstance::TryAcquire(AName);
  Say(Lock ? "locked" : "refused");
  if (Lock) WaitForTermination();
  return 0;
}

int Listen(const std::string& AWord) {
  platform::TShowChannelListener Listener(platform::ShowChannelName(AWord));
  Say("listening");
  const sigset_t Signals = Termination();
  // Far more often than a window's timer, so that no test waits for it.
  const timespec Interval{0, 20'000'000};
  while (::sigtimedwait(&Signals, nullptr, &Interval) < 0)
    if (Listener.TakeShowRequest()) Say("shown");
  return 0;
}

std::string DescriptorTarget(int AHandle) {
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(AHandle)).string();
}

// Lines "name value...": the session and parent, the open descriptors with what the standard
// ones lead to, and the blocked and ignored signals.
std::string StartReport() {
  std::string Report = "session " + std::to_string(::getsid(0)) + "\n";
  Report += "parent " + std::to_string(::getppid()) + "\n";
  Report += "descriptors";
  for (int Handle = 0; Handle < 1024; ++Handle)
    if (::fcntl(Handle, F_GETFD) >= 0) Report += " " + std::to_string(Handle);
  Report += "\n";
  for (int Handle = STDIN_FILENO; Handle <= STDERR_FILENO; ++Handle)
    Report += "fd" + std::to_string(Handle) + " " + DescriptorTarget(Handle) + "\n";
  sigset_t Blocked;
  ::sigprocmask(SIG_SETMASK, nullptr, &Blocked);
  std::string BlockedList, IgnoredList;
  for (int Signal = 1; Signal < SIGRTMIN; ++Signal) {
    struct sigaction Action {};
    if (sigismember(&Blocked, Signal) == 1) BlockedList += " " + std::to_string(Signal);
    if (::sigaction(Signal, nullptr, &Action) == 0 && Action.sa_handler == SIG_IGN)
      IgnoredList += " " + std::to_string(Signal);
  }
  return Report + "blocked" + BlockedList + "\nignored" + IgnoredList + "\n";
}

int ReportStart() {
  const char* Path = std::getenv("DESKTOP_PEER_REPORT");
  if (!Path) return 2;
  const std::string Report = StartReport();
  const std::string Partial = std::string(Path) + ".partial";
  std::ofstream(Partial) << Report;
  // Whole or not at all for the test that waits for it.
  std::filesystem::rename(Partial, Path);
  return 0;
}

}  // namespace

int main(int ACount, char** AArguments) {
  const std::vector<std::string> Arguments(AArguments + 1, AArguments + ACount);
  if (Arguments.empty()) return ReportStart();

  // Blocked so that SIGTERM waits for sigwait and the program ends through its destructors.
  const sigset_t Signals = Termination();
  ::sigprocmask(SIG_BLOCK, &Signals, nullptr);
  if (Arguments.size() == 2 && Arguments[0] == "lock") return HoldLock(Arguments[1]);
  if (Arguments.size() == 2 && Arguments[0] == "listen") return Listen(Arguments[1]);
  std::cerr << "usage: desktop_test_peer [lock NAME | listen WORD]\n";
  return 2;
}
