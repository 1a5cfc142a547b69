#pragma once
// Rivonex's main window: it lives mostly in the notification area (it shows itself at start
// unless the AUTO_HIDE setting or argument says otherwise), starts the service module,
// shows the log on demand, lists the registers and runs the service operations on them. Closing
// the window hides it; the program ends through the tray's "Вигрузити" (or SIGTERM), which shuts
// the service module down in order.

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "connector/shell/OperatorPrompts.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSystemTrayIcon;

namespace rivonex::ui {

// The running service as the window holds it.
class TServiceModule {
public:
  virtual ~TServiceModule() = default;
  // The orderly shut-down (it may take up to half a minute).
  virtual void Close() = 0;
};

struct TMainWindowSetup {
  std::string Version;
  bool TestMode = false;
  // The first command-line argument was "AUTO_HIDE".
  bool AutoHideArgument = false;
  // Creates and starts the service module; what it raises is shown in the memo.
  std::function<std::unique_ptr<TServiceModule>()> StartService;
  // The questions of the service operations: the window's dialogs unless a test gives its own.
  std::function<std::unique_ptr<shell::TOperatorPrompts>(QWidget* AParent)> MakePrompts;
};

class TMainFrm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainFrm(TMainWindowSetup ASetup);
  ~TMainFrm() override;

  // The tray's "Вигрузити": after the operator password, the orderly end of the program.
  void Unload();
  // The same end without the password, for SIGTERM and SIGINT.
  void EndProgram();
  // "Зчитати лог": the log's text in the memo, scrolled to its end.
  void ReadLog();
  // Refills the register list ("О" and at start) and selects "Всі".
  void RefreshRegisters();
  // "Виконати" for the selected operation and register.
  void ExecuteOperation();
  // "Перевірити оновлення": the manual update check.
  void CheckNewInst();
  // Appends lines to the memo.
  void WriteMemo(const std::vector<std::string>& ALines);

signals:
  // The window closed for good: the program may end.
  void Ended();

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void BuildControls();
  void BuildMenus();
  void BuildTray();
  void StartServiceModule();
  void RefreshOperations();
  std::unique_ptr<shell::TOperatorPrompts> Prompts();
  // A menu switch behind the operator password; AStore keeps the new state.
  QAction* AddSwitch(QMenu* AMenu, const QString& AText, bool AChecked, bool AProtected,
                     std::function<void(bool)> AStore);
  void ShowSibling(const std::string& ASibling);
  void ShowOstavel();
  void EditUpdateSettings();

  TMainWindowSetup FSetup;
  std::unique_ptr<TServiceModule> FService;
  bool FCanClose = false;
  QPlainTextEdit* FLog = nullptr;
  QComboBox* FRegisters = nullptr;
  QComboBox* FOperations = nullptr;
  QLabel* FAppIdPanel = nullptr;
  QSystemTrayIcon* FTray = nullptr;
  QAction* FUnloadAction = nullptr;
};

}  // namespace rivonex::ui
