// The other program of the desktop tests. Each step it takes is reported as one line on standard
// output; it runs until SIGTERM (which ends it normally) or SIGKILL.
//   desktop_test_peer lock NAME      takes the single-instance lock NAME: "locked" or "refused"

#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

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

}  // namespace

int main(int ACount, char** AArguments) {
  // Blocked so that SIGTERM waits for sigwait and the program ends through its destructors.
  const sigset_t Signals = Termination();
  ::sigprocmask(SIG_BLOCK, &Signals, nullptr);

  const std::vector<std::string> Arguments(AArguments + 1, AArguments + ACount);
  if (Arguments.size() == 2 && Arguments[0] == "lock") return HoldLock(Arguments[1]);
  std::cerr << "usage: desktop_test_peer lock NAME\n";
  return 2;
}
