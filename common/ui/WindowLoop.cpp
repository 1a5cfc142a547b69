#include "common/ui/WindowLoop.h"

#include <signal.h>
#include <unistd.h>

#include <QMetaObject>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace common::ui {

bool HasDisplay() {
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* Value = std::getenv(Name); Value && *Value) return true;
  return false;
}

void RunUntilEnded(QApplication& AApplication, const std::function<void()>& AEndProgram,
                   const std::function<void()>& AWaitForStop) {
  std::atomic<bool> Signalled = false;
  std::thread Signals([&] {
    AWaitForStop();
    Signalled = true;
    QMetaObject::invokeMethod(&AApplication, AEndProgram);
  });
  AApplication.exec();
  // The window ended the program: wake the signal thread. (A signal left pending would reach a
  // program that replaces this process, as an update does.)
  if (!Signalled) kill(getpid(), SIGTERM);
  Signals.join();
}

}  // namespace common::ui
