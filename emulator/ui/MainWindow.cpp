/*
 * Builds the emulator's settings window and runs the serial port on the operator's command. The
 * constructor lays out three tabs, fills the main page's controls from TSettings, and starts a
 * timer that raises the window when the show channel asks. Opening a port checks the required
 * fields, writes every control back to TSettings, then hands the port name and options to
 * FSetup.OpenPort; while a port is held, the settings controls are locked and Close is the only
 * button enabled. Receipts from the engine come in through AddReceipt and FReceiptCall into a
 * read-only view. Closing the window only hides it to the tray until EndProgram allows a real
 * close.
 */
#include "emulator/ui/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <initializer_list>

#include "common/Numbers.h"
#include "common/ui/ProgramIcon.h"
#include "common/ui/ProgramTray.h"
#include "emulator/settings/SettingsFolder.h"
#include "emulator/settings/TSettings.h"
#include "emulator/ui/PaymentPage.h"
#include "emulator/ui/TaxPage.h"
#include "platform/Autorun.h"
#include "platform/DesktopNames.h"
#include "platform/ShowChannel.h"

namespace quedrin::ui {

namespace {

// The port list holds COM1 to COM20; list index i stands for COM(i+1), both when opening and in
// COM_PORT.
constexpr int kComPorts = 20;
// The receipt view starts over beyond this many lines, so days of tracing cost no memory.
constexpr int kReceiptViewLines = 6000;
// How often, in milliseconds, the show channel is polled.
constexpr int kMsgTimerMs = 800;

// Passes the view's length explicitly, because a string_view need not end in a null.
QString Q(std::string_view AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }
std::string S(const QString& AText) { return AText.toStdString(); }

// Reads a setting for a control; a value that does not convert leaves the control as it is.
template <class TRead, class TApply>
void FromSetting(TRead ARead, TApply AApply) {
  // Any std::exception from reading or applying is swallowed, leaving the control at its default.
  try {
    AApply(ARead());
  } catch (const std::exception&) {
  }
}

// The object name lets a control be found by name; the tooltip carries AHint.
QSpinBox* NewSpinBox(const char* AName, int AMinimum, int AMaximum, const char* AHint) {
  auto* Box = new QSpinBox;
  Box->setObjectName(AName);
  Box->setRange(AMinimum, AMaximum);
  Box->setToolTip(AHint);
  return Box;
}

// ATypeable, when given, limits what can be typed; the validator is parented to the edit, so Qt
// deletes it along with the edit.
QLineEdit* NewLineEdit(const char* AName, const char* ATypeable = nullptr) {
  auto* Edit = new QLineEdit;
  Edit->setObjectName(AName);
  if (ATypeable) Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(ATypeable), Edit));
  return Edit;
}

QCheckBox* NewCheckBox(const char* AName, const char* ACaption) {
  auto* Box = new QCheckBox(ACaption);
  Box->setObjectName(AName);
  return Box;
}

// The fiscal number field as FP_NUM stores it: 0 when it holds no number.
std::int64_t FiscalNumberOf(const QString& AText) {
  // Only digits can be typed, so an empty field is the usual non-number: "" gives 0, "4000" gives
  // 4000.
  try {
    return common::TextToInt(S(AText));
  } catch (const common::EConvertError&) {
    return 0;
  }
}

// A receipt text (lines ended by CR LF) as the view's lines.
QString ReceiptLines(const std::string& AText) {
  // For example, "A\r\nB\r\n" becomes "A\nB"; the trailing break is dropped so appendPlainText
  // adds no blank line.
  QString Lines = Q(AText);
  Lines.replace("\r\n", "\n");
  if (Lines.endsWith('\n')) Lines.chop(1);
  return Lines;
}

}  // namespace

// The main page is built before FillFromSettings runs, because filling needs its controls; a
// problem preparing the settings folder is shown but does not stop construction.
TMainFrm::TMainFrm(TMainWindowSetup ASetup) : FSetup(std::move(ASetup)) {
  setObjectName("MainFrm");
  setWindowIcon(common::ui::ProgramIcon('Q', QColor(0x8e, 0x24, 0xaa)));
  if (!FSetup.Prompts) FSetup.Prompts = std::make_unique<TDialogPrompts>(this);
  auto* Pages = new QTabWidget(this);
  Pages->setObjectName("pcMain");
  Pages->addTab(BuildMainPage(), "Головна");
  FTaxPage = new TTaxPage(FSetup.Settings, *FSetup.Prompts, Pages);
  Pages->addTab(FTaxPage, "Податки");
  FPaymentPage = new TPaymentPage(FSetup.Settings, *FSetup.Prompts, Pages);
  Pages->addTab(FPaymentPage, "Оплати");
  setCentralWidget(Pages);
  resize(560, 640);

  if (const std::optional<std::string> Problem =
          PrepareSettingsFolder(FSetup.Settings.FileName().parent_path(), AllUsersSettingsFolder()))
    Say(Q(*Problem));
  FMsg = std::make_unique<platform::TShowChannelListener>(platform::QuedrinChannelName());
  try {
    FTaxPage->Load();
  } catch (const std::exception& E) {  // the defaults could not be stored
    Say(Q(E.what()));
  }
  FPaymentPage->Load();
  FillFromSettings();
  BuildMenus();
  setWindowTitle(Q("Quedrin " + FSetup.Version + " (Кобза 304T-1)"));
  BuildTray();
  FMsgTimer = new QTimer(this);
  FMsgTimer->setObjectName("tmMsg");
  FMsgTimer->setInterval(kMsgTimerMs);
  connect(FMsgTimer, &QTimer::timeout, this, &TMainFrm::PollShowChannel);
  FMsgTimer->start();
}

TMainFrm::~TMainFrm() { ClosePort(); }

// Opens the saved port at once when COM_PORT chose one, without the field check that the Open
// button makes.
void TMainFrm::Start() {
  if (!FSetup.Settings.AutoHide()) show();
  if (FComPort->currentIndex() >= 0) OpenPort();
}

QWidget* TMainFrm::BuildMainPage() {
  FComPort = new QComboBox;
  FComPort->setObjectName("cbComPort");
  for (int Port = 1; Port <= kComPorts; ++Port) FComPort->addItem(QString("COM%1").arg(Port));
  FApiToken = NewLineEdit("edtApiToken");
  FFpNum = NewLineEdit("edtFpNum", R"(\d*)");
  FServer = NewLineEdit("edtServer");
  // A saved value outside a spin box's range is clamped by QSpinBox when it is filled in.
  FPrintWidth = NewSpinBox("sePrintWidth", 20, 80, "К-ть символів в рядку");
  FPrinter = new QComboBox;
  FPrinter->setObjectName("cbPrinter");
  FDevId = NewLineEdit("edtDevID", "[A-Za-z0-9]*");
  FArtType = new QComboBox;
  FArtType->setObjectName("cbArtType");
  // The item's index, 0 to 2, is what ART_TYPE stores.
  FArtType->addItems({"Реєстрація нових", "Використання запрограмованих", "Реєстрація нових по бухг. кодам"});
  FSizeFont = NewSpinBox("seSizeFont", 2, 12, "Розмір шрифту");
  FIndentFont = NewSpinBox("seIndentFont", 8, 12, "Відступ міжрядковий");
  FOpenSessionX = NewCheckBox("chkOpenSessionX", "Відкрити зміну (X-звіт)");
  FTrace = NewCheckBox("chkTrace", "Зап. лог в файл");
  // Works the till without the connector; kept out of sight of the operator.
  FSendingOff = NewCheckBox("chkSendingOff", "Не відправляти дані на сервер (Belvakt)");
  FSendingOff->hide();

  auto* Form = new QFormLayout;
  Form->addRow("COM-порт", FComPort);
  Form->addRow("API_TOKEN", FApiToken);
  Form->addRow("№ ФР", FFpNum);
  Form->addRow("Server", FServer);
  Form->addRow("Ширина", FPrintWidth);
  Form->addRow("Принтер", FPrinter);
  Form->addRow("DeveloperID", FDevId);
  Form->addRow("Режим артикульной таблиці", FArtType);
  Form->addRow("Розмір шрифту", FSizeFont);
  Form->addRow("Відступ міжрядковий", FIndentFont);
  Form->addRow(FOpenSessionX);
  Form->addRow(FTrace);
  Form->addRow(FSendingOff);

  FOpen = new QPushButton("Open COM");
  FOpen->setObjectName("btnOpen");
  FClose = new QPushButton("Close");
  FClose->setObjectName("btnClose");
  // Close is enabled only while a port is open; SetEditable keeps Open and Close opposite.
  FClose->setEnabled(false);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FOpen);
  Buttons->addWidget(FClose);
  FReceipts = new QPlainTextEdit;
  FReceipts->setObjectName("mTxtCheck");
  FReceipts->setReadOnly(true);

  auto* Page = new QWidget;
  auto* Layout = new QVBoxLayout(Page);
  Layout->addLayout(Form);
  Layout->addLayout(Buttons);
  Layout->addWidget(FReceipts);
  connect(FOpen, &QPushButton::clicked, this, &TMainFrm::CheckAndOpenPort);
  connect(FClose, &QPushButton::clicked, this, &TMainFrm::ClosePort);
  return Page;
}

void TMainFrm::BuildMenus() {
  QMenu* SettingsMenu = menuBar()->addMenu("Налаштування");
  QAction* AutoRun = SettingsMenu->addAction("Автозапуск");
  AutoRun->setObjectName("pAutoRun");
  AutoRun->setCheckable(true);
  AutoRun->setChecked(platform::CheckAutorun(platform::kQuedrinWord, FSetup.ProgramPath));
  connect(AutoRun, &QAction::triggered, this, [this, AutoRun](bool AOn) {
    try {
      platform::SetAutorun(platform::kQuedrinWord, FSetup.ProgramPath, AOn);
    } catch (const std::exception& E) {
      Say(Q(E.what()));
    }
    // After each toggle the check mark is re-read from the system, so it shows the real autorun
    // state even when SetAutorun threw.
    AutoRun->setChecked(platform::CheckAutorun(platform::kQuedrinWord, FSetup.ProgramPath));
  });
}

void TMainFrm::BuildTray() {
  const common::ui::TProgramTray Tray =
      common::ui::ShowProgramTray(this, [this] { ShowWindow(); }, [this] { EndProgram(); });
  // FUnload is kept so that EndProgram can disable the tray's unload action.
  FTray = Tray.Icon;
  FUnload = Tray.Unload;
}

void TMainFrm::FillFromSettings() {
  TSettings& Settings = FSetup.Settings;
  FPrinter->addItems(QPrinterInfo::availablePrinterNames());
  FPrinter->addItem(Q(kNoPrinter));
  const int Printer = FPrinter->findText(Q(Settings.PrinterName()));
  // A saved printer that is not installed falls back to the last entry, kNoPrinter.
  FPrinter->setCurrentIndex(Printer >= 0 ? Printer : FPrinter->count() - 1);
  FServer->setText(Q(Settings.Server()));
  FromSetting([&] { return Settings.PrintWidth(); }, [this](int AValue) { FPrintWidth->setValue(AValue); });
  FApiToken->setText(Q(Settings.ApiToken()));
  FromSetting([&] { return Settings.FpNum(); }, [this](std::int64_t AValue) { FFpNum->setText(QString::number(AValue)); });
  FDevId->setText(Q(Settings.DevId()));
  FromSetting([&] { return Settings.SizeFont(); }, [this](int AValue) { FSizeFont->setValue(AValue); });
  FromSetting([&] { return Settings.IndentFont(); }, [this](int AValue) { FIndentFont->setValue(AValue); });
  // COM_PORT 0 (or one beyond the list) chooses none.
  FromSetting([&] { return Settings.ComPort(); }, [this](int AValue) { FComPort->setCurrentIndex(AValue - 1); });
  FromSetting([&] { return Settings.ArtType(); }, [this](int AValue) { FArtType->setCurrentIndex(AValue); });
  FOpenSessionX->setChecked(Settings.OpenSessionX());
  FTrace->setChecked(Settings.IsTrace());
}

void TMainFrm::CheckAndOpenPort() {
  // Shows only the first missing field's message and leaves the port closed.
  if (const std::optional<QString> Missing = MissingField()) {
    Say(*Missing);
    return;
  }
  OpenPort();
}

std::optional<QString> TMainFrm::MissingField() const {
  // With sending off, the connector fields are not needed and only a COM port is required;
  // otherwise they are checked in this order, fiscal number first. A number of "0" counts as
  // missing, because FiscalNumberOf stores 0 for no number.
  if (!FSendingOff->isChecked()) {
    const QString FpNum = FFpNum->text().trimmed();
    const std::pair<bool, const char*> Required[] = {
        {FpNum.isEmpty() || FpNum == "0", "Введіть номер ФР"},
        {FApiToken->text().trimmed().isEmpty(), "Введіть api_token"},
        {FDevId->text().trimmed().isEmpty(), "Введіть DeveloperID"},
        {FServer->text().trimmed().isEmpty(), "Введіть адресу сервера Belvakt"},
    };
    for (const auto& [Missing, Message] : Required)
      if (Missing) return QString(Message);
  }
  if (FComPort->currentIndex() < 0) return QString("Виберіть COM-порт");
  return std::nullopt;
}

void TMainFrm::OpenPort() {
  try {
    // Settings are saved before the port opens so the engine reads the current values; if saving
    // or opening throws, the message is shown, FPort keeps its previous value and the controls
    // stay editable.
    SaveSettings();
    // Index 2, for example, opens "COM3".
    FPort = FSetup.OpenPort(TPortRequest{TEngineOptions{"COM" + std::to_string(FComPort->currentIndex() + 1),
                                                        FTrace->isChecked()},
                                         FSendingOff->isChecked(), *this});
  } catch (const std::exception& E) {  // the port, or the settings file that cannot be saved
    Say(Q(E.what()));
    return;
  }
  SetEditable(false);
}

void TMainFrm::SaveSettings() {
  TSettings& Settings = FSetup.Settings;
  Settings.SetPrinterName(S(FPrinter->currentText()));
  Settings.SetApiToken(S(FApiToken->text()));
  Settings.SetServer(S(FServer->text()));
  Settings.SetDevId(S(FDevId->text()));
  Settings.SetSizeFont(FSizeFont->value());
  Settings.SetPrintWidth(FPrintWidth->value());
  Settings.SetArtType(FArtType->currentIndex());
  Settings.SetOpenSessionX(FOpenSessionX->isChecked());
  Settings.SetFpNum(FiscalNumberOf(FFpNum->text()));
  Settings.SetIndentFont(FIndentFont->value());
  // No port chosen (index -1) is stored as 0.
  Settings.SetComPort(FComPort->currentIndex() + 1);
  Settings.SetIsTrace(FTrace->isChecked());
}

void TMainFrm::ClosePort() {
  // The engine's reader may be handing over a receipt while we wait for it to stop.
  FReceiptCall.Release();
  // Resetting FPort releases the port between FReceiptCall's Release and Resume; it does nothing
  // when no port is open.
  FPort.reset();
  FReceiptCall.Resume();
  SetEditable(true);
}

void TMainFrm::SetEditable(bool AEditable) {
  // Every settings control and Open follow AEditable, so nothing can be changed while a port is in
  // use.
  for (QWidget* Control : std::initializer_list<QWidget*>{
           FComPort, FApiToken, FFpNum, FServer, FPrintWidth, FPrinter, FDevId, FArtType, FSizeFont, FIndentFont,
           FOpenSessionX, FTrace, FSendingOff, FOpen})
    Control->setEnabled(AEditable);
  FClose->setEnabled(!AEditable);
}

void TMainFrm::AddReceipt(const std::string& AText) {
  // The text is converted here on the caller's side, and the lines are captured by value for
  // ShowReceipt.
  FReceiptCall.Run([this, Lines = ReceiptLines(AText)] { ShowReceipt(Lines); });
}

void TMainFrm::ShowReceipt(const QString& AText) {
  FReceipts->appendPlainText(AText);
  // Past kReceiptViewLines blocks the whole view is emptied, including the receipt just added.
  if (FReceipts->blockCount() > kReceiptViewLines) FReceipts->clear();
}

void TMainFrm::ShowWindow() {
  // showNormal restores a minimized or hidden window before it is raised and given focus.
  showNormal();
  raise();
  activateWindow();
}

void TMainFrm::PollShowChannel() {
  // FMsg is null once closeEvent has run, hence the check.
  if (FMsg && FMsg->TakeShowRequest()) ShowWindow();
}

void TMainFrm::Say(const QString& AText) { FSetup.Prompts->ShowMessage(AText); }

void TMainFrm::EndProgram() {
  // Lets closeEvent accept instead of hiding; the unload action is disabled so it cannot be chosen
  // again.
  FCanClose = true;
  FUnload->setEnabled(false);
  close();
}

void TMainFrm::closeEvent(QCloseEvent* AEvent) {
  // Without EndProgram, closing only minimizes the window and hides it to the tray.
  if (!FCanClose) {
    AEvent->ignore();
    showMinimized();
    hide();
    return;
  }
  // Teardown runs in this order: the show channel and its timer stop, the port closes, the tray
  // icon goes, and then Ended is emitted.
  FMsg.reset();
  FMsgTimer->stop();
  ClosePort();
  FTray->hide();
  AEvent->accept();
  emit Ended();
}

}  // namespace quedrin::ui
