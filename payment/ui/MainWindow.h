#pragma once
// Tolvane's main window: the terminal and its connection are chosen here, "Підключитись" connects
// the terminal and starts the payment API, "Відключитись" stops both. The window lives in the
// notification area: closing it only hides it, the program ends through the tray's "Вигрузити"
// (or SIGTERM). It listens on the show channel, so Rivonex can bring it to the front.
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;

namespace platform {
class TShowChannelListener;
}

namespace payment {

class TLog;
class TPaymentSession;
class TSettings;

namespace ui {

enum class TMessageKind { mkInformation, mkError };

struct TMainWindowSetup {
  std::string Version;
  std::filesystem::path ProgramPath;  // for autorun
  TSettings& Settings;
  TLog& Log;
  TPaymentSession& Session;
  // Shows a message box; a test gives its own.
  std::function<void(TMessageKind AKind, const QString& AText)> ShowMessage;
};

class TMainFrm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainFrm(TMainWindowSetup ASetup);
  ~TMainFrm() override;

  // Shows the window unless AUTO_HIDE is set, and connects when AUTO_CONNECT is.
  void Start();
  // "Підключитись" and "Відключитись".
  void Connect();
  void Disconnect();
  // The tray's "Вигрузити", SIGTERM and SIGINT: disconnect and end the program.
  void EndProgram();
  // Reads the show channel once and shows the window when asked (the 800 ms timer calls it).
  void PollShowChannel();

signals:
  // The window closed for good: the program may end.
  void Ended();

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void BuildControls();
  void BuildMenus();
  void BuildTray();
  void FillFromSettings();
  void ApplyVisibility();
  void SetEditable(bool AEditable);
  void RegisterComponent();
  void ShowWindow();
  void AppendLogLine(const QString& ALine);
  void Say(TMessageKind AKind, const std::string& AText);

  TMainWindowSetup FSetup;
  bool FCanClose = false;
  std::unique_ptr<platform::TShowChannelListener> Msg;
  QComboBox* FTerminal = nullptr;
  QComboBox* FType = nullptr;
  QComboBox* FComPort = nullptr;
  QComboBox* FSpeed = nullptr;
  QLineEdit* FIp = nullptr;
  QLineEdit* FPortEthernet = nullptr;
  QSpinBox* FDelay = nullptr;
  QLabel* FComPortLabel = nullptr;
  QLabel* FSpeedLabel = nullptr;
  QLabel* FIpLabel = nullptr;
  QLabel* FPortEthernetLabel = nullptr;
  QLabel* FDelayLabel = nullptr;
  QPushButton* FStart = nullptr;
  QPushButton* FClose = nullptr;
  QPushButton* FReg = nullptr;
  QPlainTextEdit* FLogView = nullptr;
  QSystemTrayIcon* FTray = nullptr;
  QAction* FUnload = nullptr;
  QTimer* FMsgTimer = nullptr;
};

}  // namespace ui
}  // namespace payment
