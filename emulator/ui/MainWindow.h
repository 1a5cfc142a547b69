#pragma once
// Quedrin's main window: the register's settings, "Open COM" that saves them and opens the till's
// port (the engine answers the till from then on, and the settings stay locked) and "Close", the
// tax and payment tables, and the receipt view that shows the receipts while tracing. The window
// lives in the notification area: closing it only hides it, the program ends through the tray's
// "Вигрузити" (or SIGTERM). It listens on the show channel, so it can be brought to the front.
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "emulator/engine/ReceiptView.h"
#include "emulator/engine/TEmCom.h"
#include "emulator/ui/UiThreadCall.h"
#include "emulator/ui/WindowPrompts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;

namespace platform {
class TShowChannelListener;
}

namespace quedrin {

class TSettings;

namespace ui {

class TPaymentPage;
class TTaxPage;

// The open port as the window holds it: the engine with what it works through. Destroying it
// closes the port.
class IOpenPort {
public:
  virtual ~IOpenPort() = default;
};

// What opening the port is given, once the settings are saved.
struct TPortRequest {
  // "COM" + COM_PORT, and IS_TRACE.
  TEngineOptions Engine;
  // The hidden option "Не відправляти дані на сервер (Belvakt)": the engine works without the
  // connector.
  bool SendingOff = false;
  // The window's receipt view.
  IReceiptView& View;
};

// Opens the port: creates the engine and what it works through. Raises common::EOperationError
// "Неможливо відкрити COMn" when the port cannot be opened; the window shows what it raises and
// keeps the port closed.
using TOpenPortFunction = std::function<std::unique_ptr<IOpenPort>(const TPortRequest& ARequest)>;

struct TMainWindowSetup {
  // Four dot-separated numbers.
  std::string Version;
  // The program's file, for autorun.
  std::filesystem::path ProgramPath;
  // Must outlive the window.
  TSettings& Settings;
  TOpenPortFunction OpenPort;
  // The window's message boxes, input box and dialogs; its own when empty.
  std::unique_ptr<IWindowPrompts> Prompts;
};

class TMainFrm final : public QMainWindow, public IReceiptView {
  Q_OBJECT
public:
  // Makes the settings folder ready, opens the show channel, fills every control from the
  // settings (storing the tax table on first start), and puts the icon in the tray. Problems are
  // shown in message boxes; the window is usable all the same.
  explicit TMainFrm(TMainWindowSetup ASetup);
  // Closes the port.
  ~TMainFrm() override;

  // Shows the window unless AUTO_HIDE is set, and opens the port when COM_PORT names one (without
  // the checks of "Open COM").
  void Start();
  // The tray's "Вигрузити", SIGTERM and SIGINT: closes the port and the window, then Ended().
  void EndProgram();

  // The engine's reader thread (never the window's): shows a receipt text as the engine decoded it
  // (lines ended by CR LF) and returns once it is shown, or at once while the port is being closed.
  void AddReceipt(const std::string& AText) override;

signals:
  // The window closed for good: the program may end.
  void Ended();

protected:
  void closeEvent(QCloseEvent* AEvent) override;

private:
  QWidget* BuildMainPage();
  void BuildMenus();
  void BuildTray();
  void FillFromSettings();
  // "Open COM": the fields that opening needs, then OpenPort.
  void CheckAndOpenPort();
  // The first field that is missing for opening, as the message that asks for it.
  std::optional<QString> MissingField() const;
  // Saves the settings and opens the port; a failure is shown and the port stays closed.
  void OpenPort();
  void SaveSettings();
  // "Close".
  void ClosePort();
  void SetEditable(bool AEditable);
  void ShowReceipt(const QString& AText);
  void ShowWindow();
  void PollShowChannel();
  void Say(const QString& AText);

  TMainWindowSetup FSetup;
  TUiThreadCall FReceiptCall{*this};
  std::unique_ptr<IOpenPort> FPort;
  bool FCanClose = false;
  std::unique_ptr<platform::TShowChannelListener> FMsg;

  QComboBox* FComPort = nullptr;
  QLineEdit* FApiToken = nullptr;
  QLineEdit* FFpNum = nullptr;
  QLineEdit* FServer = nullptr;
  QSpinBox* FPrintWidth = nullptr;
  QComboBox* FPrinter = nullptr;
  QLineEdit* FDevId = nullptr;
  QComboBox* FArtType = nullptr;
  QSpinBox* FSizeFont = nullptr;
  QSpinBox* FIndentFont = nullptr;
  QCheckBox* FOpenSessionX = nullptr;
  QCheckBox* FTrace = nullptr;
  QCheckBox* FSendingOff = nullptr;
  QPushButton* FOpen = nullptr;
  QPushButton* FClose = nullptr;
  QPlainTextEdit* FReceipts = nullptr;
  TTaxPage* FTaxPage = nullptr;
  TPaymentPage* FPaymentPage = nullptr;
  QSystemTrayIcon* FTray = nullptr;
  QAction* FUnload = nullptr;
  QTimer* FMsgTimer = nullptr;
};

}  // namespace ui
}  // namespace quedrin
