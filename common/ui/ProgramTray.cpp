/*
 * Builds the tray icon and its two-item menu, both parented to the window so the window owns them.
 * Every connection uses the window as its context, so the callbacks run on the window's thread and
 * end with the window. The Unload action is returned so the caller can disable it later.
 */
#include "common/ui/ProgramTray.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace common::ui {

TProgramTray ShowProgramTray(QWidget* AWindow, const std::function<void()>& AShowWindow,
                             const std::function<void()>& AEndProgram) {
  auto* Tray = new QSystemTrayIcon(AWindow->windowIcon(), AWindow);
  Tray->setObjectName("TrayApp");
  Tray->setToolTip(AWindow->windowTitle());
  auto* Menu = new QMenu(AWindow);
  QAction* Open = Menu->addAction("Відкрити");
  Open->setObjectName("ppOpenForm");
  QAction* Unload = Menu->addAction("Вигрузити");
  Unload->setObjectName("ppUnload");
  QObject::connect(Open, &QAction::triggered, AWindow, AShowWindow);
  QObject::connect(Unload, &QAction::triggered, AWindow, AEndProgram);
  // Single clicks and other activations are ignored; only a double-click shows the window.
  QObject::connect(Tray, &QSystemTrayIcon::activated, AWindow, [AShowWindow](QSystemTrayIcon::ActivationReason AReason) {
    if (AReason == QSystemTrayIcon::DoubleClick) AShowWindow();
  });
  Tray->setContextMenu(Menu);
  Tray->show();
  return {Tray, Unload};
}

}  // namespace common::ui
