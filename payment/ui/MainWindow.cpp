/*
 * Builds the main window's controls, menus and tray icon, fills them from the stored settings, and
 * passes the user's choices to the payment session. The constructor routes log lines into the text
 * view, prepares the installation, opens the show-channel listener and starts a timer that polls
 * it. ApplyVisibility works out which rows show and whether registration is possible from the
 * terminal, the connection type, the registry and the session's state. It runs again after each
 * terminal or type change, after registration and whenever editability changes. Closing only hides
 * the window until EndProgram sets FCanClose; then closeEvent stops polling, disconnects and emits
 * Ended.
 */
#include "payment/ui/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "common/ui/ProgramIcon.h"
#include "common/ui/ProgramTray.h"
#include "payment/drivers/DriverTable.h"
#include "payment/log/TLog.h"
#include "payment/session/Components.h"
#include "payment/session/Installation.h"
#include "payment/session/TPaymentSession.h"
#include "payment/settings/TSettings.h"
#include "platform/Autorun.h"
#include "platform/ComponentRegistry.h"
#include "platform/DesktopNames.h"
#include "platform/ShowChannel.h"

namespace payment::ui {

namespace {

// Opened in the desktop's browser from the links menu.
constexpr const char* kManualUrl = "https://tolvane.ua/manual";
// The port list runs COM1 to COM20, so a stored index from 0 to 19 selects an entry.
constexpr int kComPorts = 20;

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// Reads a setting for a control; a value that is no number leaves the control as it is.
template <class TRead>
void FromSetting(TRead ARead, const std::function<void(int)>& AApply) {
  // AApply runs inside the same try, so an exception from the control setter is swallowed too.
  try {
    AApply(ARead());
  } catch (const std::exception&) {
  }
}

}  // namespace

TMainFrm::TMainFrm(TMainWindowSetup ASetup) : FSetup(std::move(ASetup)) {
  setObjectName("MainFrm");
  setWindowIcon(common::ui::ProgramIcon('T', QColor(0x2e, 0x7d, 0x32)));
  BuildControls();
  QPointer<TMainFrm> Self(this);
  // Log lines may come from any thread. invokeMethod with the default connection runs at once on
  // the window's thread and is queued from any other. The QPointer lets a queued call that arrives
  // after the window is gone do nothing.
  FSetup.Log.SetLineOutput([Self](const std::string& ALine) {
    const QString Line = Q(ALine);
    QMetaObject::invokeMethod(Self, [Self, Line] {
      if (Self) Self->AppendLogLine(Line);
    });
  });
  // Set before PrepareInstallation, so what it logs reaches the file when the setting asks for it.
  FSetup.Log.SetSaveToFile(FSetup.Settings.SaveLogToFile());
  if (const std::optional<std::string> Problem = PrepareInstallation(FSetup.Settings))
    Say(TMessageKind::mkError, *Problem);
  // Made before the timer starts; PollShowChannel also checks it for null because closeEvent
  // resets it.
  Msg = std::make_unique<platform::TShowChannelListener>(platform::TolvaneChannelName());
  BuildMenus();
  setWindowTitle(Q("Tolvane " + FSetup.Version));
  BuildTray();
  FMsgTimer = new QTimer(this);
  FMsgTimer->setObjectName("tmMsg");
  FMsgTimer->setInterval(800);
  connect(FMsgTimer, &QTimer::timeout, this, &TMainFrm::PollShowChannel);
  FMsgTimer->start();
  // The currentIndexChanged connections already call ApplyVisibility. FillFromSettings still calls
  // it once more for the case where no index changed, e.g. stored index 0 on a combo box already
  // at 0.
  FillFromSettings();
}

TMainFrm::~TMainFrm() { FSetup.Log.SetLineOutput(nullptr); }

void TMainFrm::Start() {
  // Show first, then connect, so a failed automatic connection reports over a visible window
  // unless AUTO_HIDE is set.
  if (!FSetup.Settings.AutoHide()) show();
  if (FSetup.Settings.AutoConnect()) Connect();
}

void TMainFrm::BuildControls() {
  auto* Central = new QWidget(this);
  auto* Form = new QFormLayout;
  FTerminal = new QComboBox;
  FTerminal->setObjectName("cbTerminal");
  for (std::string_view Name : kTerminalNames) FTerminal->addItem(Q(std::string(Name)));
  FType = new QComboBox;
  FType->setObjectName("cbType");
  FType->addItems({"COM порт", "Ethernet"});
  FComPort = new QComboBox;
  FComPort->setObjectName("cbComPort");
  for (int Port = 1; Port <= kComPorts; ++Port) FComPort->addItem(QString("COM%1").arg(Port));
  FSpeed = new QComboBox;
  FSpeed->setObjectName("cbSpeed");
  for (int Index = 0; Index < kLineSpeedCount; ++Index) FSpeed->addItem(QString::number(LineSpeed(Index)));
  FIp = new QLineEdit;
  FIp->setObjectName("meIP");
  // Four groups of up to three digits; blanks may pad them as in a masked field.
  FIp->setValidator(new QRegularExpressionValidator(
      QRegularExpression(R"( *\d{0,3} *(\. *\d{0,3} *){0,3})"), FIp));
  FPortEthernet = new QLineEdit;
  FPortEthernet->setObjectName("edPortEthernet");
  // Only digits and at most five of them; an empty text also passes the validator.
  FPortEthernet->setValidator(new QRegularExpressionValidator(QRegularExpression(R"(\d{0,5})"), FPortEthernet));
  FDelay = new QSpinBox;
  FDelay->setObjectName("spDelay");
  // Delay in whole seconds, from 0 to 3.
  FDelay->setRange(0, 3);
  // Returns the label so the caller can keep it and hide it together with its field.
  const auto AddRow = [Form](const char* ACaption, QWidget* AField) {
    auto* Label = new QLabel(ACaption);
    Form->addRow(Label, AField);
    return Label;
  };
  AddRow("Термінал", FTerminal);
  AddRow("Тип підключення", FType);
  FComPortLabel = AddRow("COM", FComPort);
  FSpeedLabel = AddRow("Швидкість", FSpeed);
  FIpLabel = AddRow("IP адрес", FIp);
  FPortEthernetLabel = AddRow("Порт", FPortEthernet);
  FDelayLabel = AddRow("Затримка (сек.)", FDelay);

  FStart = new QPushButton("Підключитись");
  FStart->setObjectName("btnStart");
  FClose = new QPushButton("Відключитись");
  FClose->setObjectName("btnClose");
  // Enabled only once Connect reports coConnected.
  FClose->setEnabled(false);
  FReg = new QPushButton("Реєстрація dll");
  FReg->setObjectName("btnReg");
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FStart);
  Buttons->addWidget(FClose);
  Buttons->addWidget(FReg);
  FLogView = new QPlainTextEdit;
  FLogView->setObjectName("mLog");
  FLogView->setReadOnly(true);
  auto* Layout = new QVBoxLayout(Central);
  Layout->addLayout(Form);
  Layout->addLayout(Buttons);
  Layout->addWidget(FLogView);
  setCentralWidget(Central);
  resize(520, 560);

  connect(FStart, &QPushButton::clicked, this, &TMainFrm::Connect);
  connect(FClose, &QPushButton::clicked, this, &TMainFrm::Disconnect);
  connect(FReg, &QPushButton::clicked, this, &TMainFrm::RegisterComponent);
  connect(FTerminal, &QComboBox::currentIndexChanged, this, &TMainFrm::ApplyVisibility);
  connect(FType, &QComboBox::currentIndexChanged, this, &TMainFrm::ApplyVisibility);
}

void TMainFrm::BuildMenus() {
  QMenu* SettingsMenu = menuBar()->addMenu("Налаштування");
  QAction* AutoRun = SettingsMenu->addAction("Автозапуск");
  AutoRun->setObjectName("pAutoRun");
  AutoRun->setCheckable(true);
  AutoRun->setChecked(platform::CheckAutorun(platform::kTolvaneWord, FSetup.ProgramPath));
  connect(AutoRun, &QAction::triggered, this, [this](bool AOn) {
    try {
      platform::SetAutorun(platform::kTolvaneWord, FSetup.ProgramPath, AOn);
    } catch (const std::exception& E) {
      Say(TMessageKind::mkError, E.what());
    }
  });
  QAction* SaveLog = SettingsMenu->addAction("Зап. лог в файл");
  SaveLog->setObjectName("pSaveLogToFile");
  SaveLog->setCheckable(true);
  SaveLog->setChecked(FSetup.Settings.SaveLogToFile());
  connect(SaveLog, &QAction::triggered, this, [this](bool AOn) {
    try {
      FSetup.Settings.SetSaveLogToFile(AOn);
    } catch (const std::exception& E) {
      Say(TMessageKind::mkError, E.what());
    }
    FSetup.Log.SetSaveToFile(AOn);
  });
  QMenu* Links = menuBar()->addMenu("Посилання");
  connect(Links->addAction("Інструкція Tolvane"), &QAction::triggered, this,
          [] { QDesktopServices::openUrl(QUrl(kManualUrl)); });
}

void TMainFrm::BuildTray() {
  const common::ui::TProgramTray Tray =
      common::ui::ShowProgramTray(this, [this] { ShowWindow(); }, [this] { EndProgram(); });
  FTray = Tray.Icon;
  FUnload = Tray.Unload;
}

void TMainFrm::FillFromSettings() {
  TSettings& Settings = FSetup.Settings;
  FromSetting([&] { return Settings.TerminalInd(); }, [this](int AValue) { FTerminal->setCurrentIndex(AValue); });
  FromSetting([&] { return Settings.TypeInd(); }, [this](int AValue) { FType->setCurrentIndex(AValue); });
  FIp->setText(Q(Settings.Ip()));
  FromSetting([&] { return Settings.ComPortInd(); }, [this](int AValue) { FComPort->setCurrentIndex(AValue); });
  FromSetting([&] { return Settings.EthPort(); }, [this](int AValue) { FPortEthernet->setText(QString::number(AValue)); });
  FromSetting([&] { return Settings.SpeedInd(); }, [this](int AValue) { FSpeed->setCurrentIndex(AValue); });
  FromSetting([&] { return Settings.DelayJson(); }, [this](int AValue) { FDelay->setValue(AValue); });
  ApplyVisibility();
}

void TMainFrm::ApplyVisibility() {
  // Any type index other than Ethernet counts as serial. With Ethernet, for example, the COM and
  // speed rows hide and the IP and port rows show.
  const bool Serial = FType->currentIndex() != kTypeEthernet;
  for (QWidget* Widget : std::initializer_list<QWidget*>{FComPort, FComPortLabel, FSpeed, FSpeedLabel})
    Widget->setVisible(Serial);
  for (QWidget* Widget : std::initializer_list<QWidget*>{FIp, FIpLabel, FPortEthernet, FPortEthernetLabel})
    Widget->setVisible(!Serial);
  // The delay row needs both the JSON terminal and a serial line; the JSON terminal on Ethernet
  // hides it.
  const bool Json = FTerminal->currentIndex() == kJsonTerminal && Serial;
  FDelay->setVisible(Json);
  FDelayLabel->setVisible(Json);
  const std::optional<TComponent> Component = ComponentOfTerminal(FTerminal->currentIndex());
  FReg->setVisible(Component.has_value());
  // Registration stays visible but disabled once the component is registered or while the session
  // is connected, so Disconnect's later ApplyVisibility can enable it again.
  FReg->setEnabled(Component && !platform::IsComponentRegistered(Component->ProgId) && !FSetup.Session.Connected());
}

void TMainFrm::SetEditable(bool AEditable) {
  // FClose is not in this list; Connect and Disconnect set it themselves, and FReg is handled by
  // ApplyVisibility.
  for (QWidget* Widget : std::initializer_list<QWidget*>{FStart, FTerminal, FType, FComPort, FSpeed, FIp,
                                                         FPortEthernet, FDelay})
    Widget->setEnabled(AEditable);
  ApplyVisibility();
}

void TMainFrm::Connect() {
  // Disabled before the session call, so a second click cannot start another connection while this
  // one runs; every outcome except the two locked ones turns it back on.
  FStart->setEnabled(false);
  TConnectChoice Choice{FTerminal->currentIndex(), FType->currentIndex(),   FComPort->currentIndex(),
                        FSpeed->currentIndex(),    FIp->text().toStdString(), FPortEthernet->text().toStdString(),
                        FDelay->value()};
  TConnectResult Result;
  try {
    Result = FSetup.Session.Connect(Choice);
  } catch (const std::exception& E) {  // the settings file could not be read or written
    // Turns the exception into a refusal, so the user sees its text as information and can try
    // again.
    Result = {TConnectOutcome::coRefused, E.what()};
  }
  switch (Result.Outcome) {
    case TConnectOutcome::coConnected:
      SetEditable(false);
      FClose->setEnabled(true);
      break;
    case TConnectOutcome::coApiFailed:
      // The terminal stays connected without its API: only ending the program recovers.
      SetEditable(false);
      FClose->setEnabled(false);
      Say(TMessageKind::mkError, Result.Message);
      break;
    case TConnectOutcome::coRefused:
      Say(TMessageKind::mkInformation, Result.Message);
      FStart->setEnabled(true);
      break;
    // No message here; the button is simply enabled again.
    case TConnectOutcome::coNotConnected:
      FStart->setEnabled(true);
      break;
  }
}

void TMainFrm::Disconnect() {
  // The session is disconnected before the controls unlock, so SetEditable's ApplyVisibility
  // already sees Connected() as false when deciding on registration.
  FSetup.Session.Disconnect();
  FClose->setEnabled(false);
  SetEditable(true);
}

void TMainFrm::RegisterComponent() {
  const std::optional<TComponent> Component = ComponentOfTerminal(FTerminal->currentIndex());
  if (!Component) return;
  // Already registered: says so and starts nothing.
  if (platform::IsComponentRegistered(Component->ProgId)) {
    Say(TMessageKind::mkInformation, "COM-об'єкт зареєстрований");
    return;
  }
  // The library beside the program (a build), else in the installed library folder (packages).
  const std::filesystem::path Folder = FSetup.ProgramPath.parent_path();
  std::filesystem::path Library = Folder / Component->LibraryFile;
  if (!std::filesystem::exists(Library)) Library = std::filesystem::path(SUITE_INSTALL_LIBDIR) / Component->LibraryFile;
  QProcess Registration;
  // regcomp is always taken from the program's own folder; only the library has the second place
  // to look.
  Registration.start(Q((Folder / "regcomp").string()), {Q(Library.string())});
  // Waits up to 30 s in the GUI thread. A failed start, a timeout, a crash or a nonzero exit all
  // give one error built from regcomp's standard error followed by Qt's error string.
  if (!Registration.waitForFinished(30000) || Registration.exitStatus() != QProcess::NormalExit ||
      Registration.exitCode() != 0)
    Say(TMessageKind::mkError, "Не вдалося зареєструвати " + Component->ProgId + ": " +
                                   (Registration.readAllStandardError() + Registration.errorString().toUtf8()).toStdString());
  // Re-evaluated so a successful registration disables the button at once.
  ApplyVisibility();
}

void TMainFrm::ShowWindow() {
  // showNormal also undoes the minimise done by closeEvent before the window is raised and
  // focused.
  showNormal();
  raise();
  activateWindow();
}

void TMainFrm::PollShowChannel() {
  // Msg is null after closeEvent, so a tick that arrives late does nothing.
  if (Msg && Msg->TakeShowRequest()) ShowWindow();
}

void TMainFrm::AppendLogLine(const QString& ALine) { FLogView->appendPlainText(ALine); }

void TMainFrm::Say(TMessageKind AKind, const std::string& AText) {
  // With a hook set, no modal box opens, so a test can check messages without blocking.
  if (FSetup.ShowMessage) {
    FSetup.ShowMessage(AKind, Q(AText));
    return;
  }
  if (AKind == TMessageKind::mkError)
    QMessageBox::critical(this, "Tolvane", Q(AText));
  else
    QMessageBox::information(this, "Tolvane", Q(AText));
}

void TMainFrm::EndProgram() {
  FCanClose = true;
  // Disabling the tray action keeps a second unload from re-entering close() while the first one
  // is being handled.
  FUnload->setEnabled(false);
  close();
}

void TMainFrm::closeEvent(QCloseEvent* AEvent) {
  // An ordinary close is ignored: the window is minimised and hidden and the program keeps running
  // in the tray, still connected.
  if (!FCanClose) {
    AEvent->ignore();
    showMinimized();
    hide();
    return;
  }
  // The listener and timer go first so no show request reopens the window during shutdown; the
  // session is disconnected only if it is still connected.
  Msg.reset();
  FMsgTimer->stop();
  if (FSetup.Session.Connected()) Disconnect();
  FTray->hide();
  AEvent->accept();
  // Emitted once the close is accepted, after the disconnect, so whoever ends the program sees the
  // session already stopped.
  emit Ended();
}

}  // namespace payment::ui
