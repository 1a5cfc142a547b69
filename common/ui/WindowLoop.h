#pragma once
// Running a program's window: the event loop until the window ends the program, with SIGTERM and
// SIGINT ending it the way the tray's "Вигрузити" does.
#include <QApplication>
#include <functional>

namespace common::ui {

// True when a window can be shown (a display, or a Qt platform chosen explicitly).
bool HasDisplay();

// Runs AApplication's event loop until it quits. When AWaitForStop returns (a shut-down signal
// arrived), AEndProgram runs on the window thread; it must make the loop quit. The shut-down
// signals must be blocked (RunServiceMain does that).
void RunUntilEnded(QApplication& AApplication, const std::function<void()>& AEndProgram,
                   const std::function<void()>& AWaitForStop);

}  // namespace common::ui
