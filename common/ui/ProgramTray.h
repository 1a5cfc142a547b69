#pragma once
// The notification-area icon of the payment service and the printer emulator: "Відкрити" and a
// double-click show the window, "Вигрузити" ends the program.
#include <QSystemTrayIcon>
#include <functional>

class QAction;
class QWidget;

namespace common::ui {

struct TProgramTray {
  QSystemTrayIcon* Icon;
  QAction* Unload;  // "Вигрузити", disabled by the window once it ends the program
};

// Shows AWindow's icon in the tray (object names TrayApp, ppOpenForm, ppUnload), owned by AWindow.
TProgramTray ShowProgramTray(QWidget* AWindow, const std::function<void()>& AShowWindow,
                             const std::function<void()>& AEndProgram);

}  // namespace common::ui
