// The other program of the desktop tests. Each step it takes is reported as one line on standard
// output; it runs until SIGTERM (which ends it normally) or SIGKILL.
//   desktop_test_peer lock NAME      takes the single-instance lock NAME: "locked" or "refused"
//   desktop_test_peer listen WORD    listens on the show channel of program WORD: "listening",
//                                    then "shown" for every request it answers

#include <signal.h>
#include <time.h>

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

}  // namespace

int main(int ACount, char** AArguments) {
  // Blocked so that SIGTERM waits for sigwait and the program ends through its destructors.
  const sigset_t Signals = Termination();
  ::sigprocmask(SIG_BLOCK, &Signals, nullptr);

  const std::vector<std::string> Arguments(AArguments + 1, AArguments + ACount);
  if (Arguments.size() == 2 && Arguments[0] == "lock") return HoldLock(Arguments[1]);
  if (Arguments.size() == 2 && Arguments[0] == "listen") return Listen(Arguments[1]);
  std::cerr << "usage: desktop_test_peer lock NAME | listen WORD\n";
  return 2;
}
