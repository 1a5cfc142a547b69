// Quedrin's window on the offscreen platform over fresh XDG folders: what it stores at the first
// start, the checks of "Open COM", the settings it saves and locks, the tax and payment tables
// with their dialogs answered as an operator would, the receipt view fed by the real engine on a
// pseudo-terminal that stands for the COM port, the tray behaviour and the show channel.
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <deque>
#include <fstream>
#include <future>
#include <optional>

#include "common/ConfigFile.h"
#include "common/Encoding.h"
#include "emulator/engine/Frame.h"
#include "emulator/engine/tests/EngineFakes.h"
#include "emulator/settings/TSettings.h"
#include "emulator/ui/MainWindow.h"
#include "platform/Autorun.h"
#include "platform/DesktopNames.h"
#include "platform/ShowChannel.h"
#include "platform/serial/tests/PtyPair.h"
#include "tests/support/TestSupport.h"

using quedrin::ui::IOpenPort;
using quedrin::ui::TMainFrm;
using quedrin::ui::TPortRequest;

namespace {

// The program path given to the window, and looked for again in the autostart entry.
constexpr const char* kProgramPath = "/opt/quedrin/quedrin";

// The operator: collects the messages and the questions, answers the input boxes in turn and the
// dialogs with the test's hand.
struct TOperator {
  // Every ShowMessage text, in the order shown.
  QStringList Messages;
  QStringList Questions;  // caption | prompt | value
  // Input boxes take one answer each from the front; once the queue is empty, every box counts as
  // cancelled.
  std::deque<std::optional<QString>> Answers;
  // The title of every dialog that was run.
  QStringList Dialogs;
  // Plays the operator's part inside a dialog and returns its result; without it every dialog is
  // rejected.
  std::function<int(QDialog&)> AnswerDialog;
};

// Records each prompt in the operator instead of showing it, so no test waits in a modal loop.
class TTestPrompts final : public quedrin::ui::IWindowPrompts {
public:
  explicit TTestPrompts(TOperator& AOperator) : FOperator(AOperator) {}
  void ShowMessage(const QString& AText) override { FOperator.Messages << AText; }
  std::optional<QString> AskText(const QString& ACaption, const QString& APrompt, const QString& AValue) override {
    FOperator.Questions << ACaption + " | " + APrompt + " | " + AValue;
    if (FOperator.Answers.empty()) return std::nullopt;
    std::optional<QString> Answer = FOperator.Answers.front();
    FOperator.Answers.pop_front();
    return Answer;
  }
  int RunDialog(QDialog& ADialog) override {
    FOperator.Dialogs << ADialog.windowTitle();
    return FOperator.AnswerDialog ? FOperator.AnswerDialog(ADialog) : QDialog::Rejected;
  }

private:
  TOperator& FOperator;
};

// What the window asked for when it opened a port.
struct TOpened {
  std::string Port;
  bool Trace;
  bool SendingOff;
};

// The engine on the port as the program opens it, with the recording stand-ins of the connector
// side. AOperation runs inside every operation the till asks for.
class TTestPort final : public IOpenPort {
public:
  // If the engine cannot open the port, emplace raises before the count goes up, and no destructor
  // runs for a half-built object. FOpen therefore counts only the ports that really opened.
  TTestPort(const TPortRequest& ARequest, std::function<void(quedrin::IEngineHooks&)> AOperation, std::atomic<int>& AOpen)
      : FOpen(AOpen) {
    FBackend.FDuringOperation = std::move(AOperation);
    FEngine.emplace(ARequest.Engine, FSettings, FBackend, ARequest.View);
    ++FOpen;
  }
  ~TTestPort() override {
    // The engine goes first, so FOpen drops only after the port is closed.
    FEngine.reset();
    --FOpen;
  }

private:
  std::atomic<int>& FOpen;
  // The engine works with these recording fakes, not with the window's TSettings.
  quedrintest::TFakeSettings FSettings;
  quedrintest::TFakeBackend FBackend;
  // Optional, so the engine can be built after the hook is set and destroyed before the count
  // changes.
  std::optional<quedrin::TEmCom> FEngine;
};

class TWindowUnderTest {
public:
  // Every folder and file of one test lives under here.
  testsupport::TTempDir FRoot;
  // These are declared before FSettings and the window, so the variables are set when those are
  // built and are restored only after they are gone.
  testsupport::TScopedVariable FConfigHome{"XDG_CONFIG_HOME", (FRoot.Path() / "config").string()};
  testsupport::TScopedVariable FDataHome{"XDG_DATA_HOME", (FRoot.Path() / "data").string()};
  testsupport::TScopedVariable FRuntime{"XDG_RUNTIME_DIR", FRoot.Path().string()};
  testsupport::TScopedVariable FPorts{"SERIAL_PORT_DIR", (FRoot.Path() / "ports").string()};
  // Handed to the window as its settings. Its file lies under the test's config folder.
  quedrin::TSettings FSettings{FRoot.Path() / "config" / "Quedrin"};
  TOperator FOperator;
  std::vector<TOpened> FOpened;
  std::atomic<int> FOpenPorts = 0;
  std::function<void(quedrin::IEngineHooks&)> FOperation;
  std::unique_ptr<TPtyPair> FTill;
  // Declared last, so it is destroyed first: the window closes its port while the pseudo-terminal
  // still exists.
  std::unique_ptr<TMainFrm> FWindow;

  // PlugTill creates its links in this folder, so the folder must exist first.
  TWindowUnderTest() { std::filesystem::create_directories(FRoot.Path() / "ports"); }

  void WriteConfig(const std::string& AText) const {
    // Lets a test write config.ini before the window is created.
    std::filesystem::create_directories(FSettings.FileName().parent_path());
    std::ofstream(FSettings.FileName()) << AText;
  }
  // A till on COM<APort>: the far end of a pseudo-terminal.
  void PlugTill(int APort) {
    FTill = std::make_unique<TPtyPair>();
    // COM<APort> in the port folder leads to the pseudo-terminal, so the window opening that port
    // name reaches the test's till.
    std::filesystem::create_symlink(FTill->Path(), FRoot.Path() / "ports" / ("COM" + std::to_string(APort)));
  }
  void SendCommand(std::string_view ACommand) const {
    const quedrin::TBytes Frame = quedrin::BuildFrame(ACommand, false);
    // Writes one framed command from the till's side; a short write fails the test.
    QCOMPARE(::write(FTill->Master(), Frame.data(), Frame.size()), static_cast<ssize_t>(Frame.size()));
  }

  void Open() {
    FWindow = std::make_unique<TMainFrm>(quedrin::ui::TMainWindowSetup{
        "1.2.3.4", kProgramPath, FSettings,
        [this](const TPortRequest& ARequest) {
          // The request is recorded before the port is built, so it is kept even when opening
          // raises.
          FOpened.push_back({ARequest.Engine.FPortName, ARequest.Engine.FTrace, ARequest.SendingOff});
          // FOperation is copied here, so a test must set it before the port opens.
          return std::make_unique<TTestPort>(ARequest, FOperation, FOpenPorts);
        },
        std::make_unique<TTestPrompts>(FOperator)});
    // Start opens a stored COM_PORT, as the program does.
    FWindow->Start();
  }

  template <class T>
  T* Find(const char* AName) const {
    T* Found = FWindow->findChild<T*>(AName);
    // A wrong control name aborts the whole test run, not just one test.
    if (!Found) qFatal("no control %s", AName);
    return Found;
  }
  void Click(const char* AButton) const { Find<QPushButton>(AButton)->click(); }
  // The value config.ini holds, or "<none>".
  std::string Stored(std::string_view ASection, std::string_view AKey) const {
    // Reads the file anew on each call, so only what was really saved is seen.
    common::TConfigFile File(FSettings.FileName());
    return File.Read(ASection, AKey, "<none>");
  }
  // Fields that let "Open COM" pass its checks, on COM<APort>.
  void FillRequired(int APort) const {
    Find<QLineEdit>("edtFpNum")->setText("4000123456");
    Find<QLineEdit>("edtApiToken")->setText("token");
    Find<QLineEdit>("edtDevID")->setText("Quedrin");
    Find<QLineEdit>("edtServer")->setText("http://localhost:8001/");
    // Index 0 is COM1, so APort - 1 selects COM<APort>.
    Find<QComboBox>("cbComPort")->setCurrentIndex(APort - 1);
  }
  QString CellText(const char* ATable, int ARow, int AColumn) const {
    const QTableWidgetItem* Item = Find<QTableWidget>(ATable)->item(ARow, AColumn);
    return Item ? Item->text() : QString();
  }
  void DoubleClickRow(const char* ATable, int ARow) const {
    auto* Table = Find<QTableWidget>(ATable);
    // Brings the table's tab to the front and runs its layout, so the cell has a real place on
    // screen to be clicked.
    Find<QTabWidget>("pcMain")->setCurrentWidget(Table->parentWidget());
    QCoreApplication::processEvents();
    // The handlers ignore the column; column 1 is simply the one clicked.
    const QRect Cell = Table->visualRect(Table->model()->index(ARow, 1));
    // As the system delivers a double-click: a click, then the second press as the double-click.
    QTest::mouseClick(Table->viewport(), Qt::LeftButton, {}, Cell.center());
    QTest::mouseDClick(Table->viewport(), Qt::LeftButton, {}, Cell.center());
  }
  // Settings controls that "Open COM" locks.
  static constexpr const char* kSettingControls[] = {
      "cbComPort", "edtApiToken", "edtFpNum", "edtServer", "sePrintWidth", "cbPrinter", "edtDevID",
      "cbArtType", "seSizeFont", "seIndentFont", "chkOpenSessionX", "chkTrace", "chkSendingOff", "btnOpen"};
  // True only when every setting control is disabled and Close is enabled. A window that is partly
  // locked is neither Locked nor Unlocked.
  bool Locked() const {
    for (const char* Name : kSettingControls)
      if (Find<QWidget>(Name)->isEnabled()) return false;
    return Find<QPushButton>("btnClose")->isEnabled();
  }
  bool Unlocked() const {
    for (const char* Name : kSettingControls)
      if (!Find<QWidget>(Name)->isEnabled()) return false;
    return !Find<QPushButton>("btnClose")->isEnabled();
  }
  // Hands a receipt to the window from another thread, as the engine's reader does, and runs the
  // window's events until it is shown.
  void AddReceiptFromReader(const std::string& AText) const {
    // AddReceipt blocks until the window's thread has shown the text, so it runs on another thread
    // while QTRY processes this thread's events.
    auto Done = std::async(std::launch::async, [&] { FWindow->AddReceipt(AText); });
    QTRY_VERIFY_WITH_TIMEOUT(Done.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 10000);
  }
  QString Receipts() const { return Find<QPlainTextEdit>("mTxtCheck")->toPlainText(); }
};

// Types AText key by key, as a keyboard of any layout would.
void Type(QWidget* AField, const QString& AText) {
  // Sending the character as text with Qt::Key_unknown lets the field's validator see characters
  // that have no key code here.
  for (const QChar Character : AText) QTest::sendKeyEvent(QTest::Click, AField, Qt::Key_unknown, QString(Character), {});
}

QStringList Items(const QComboBox* ABox) {
  QStringList Texts;
  for (int Index = 0; Index < ABox->count(); ++Index) Texts << ABox->itemText(Index);
  return Texts;
}

}  // namespace

class TQuedrinWindowTest : public QObject {
  Q_OBJECT
private slots:
  // Checks a fresh first start: the tax defaults are stored and shown, the payment defaults are
  // only shown, and nothing opens.
  void FirstStartStoresTheTaxDefaultsButNotThePaymentDefaults() {
    TWindowUnderTest Test;
    Test.Open();
    // A clean first start shows no message at all.
    QVERIFY(Test.FOperator.Messages.isEmpty());
    const char* Letters[] = {"А", "Б", "В", "Г", "Д", "Е", "С", "З"};
    // By default group 1 is VAT at 20 and group 3 is VAT at 7; every other group is without VAT at
    // 0.
    const char* Types[] = {"0", "1", "0", "1", "1", "1", "1", "1"};
    const char* Percents[] = {"20", "0", "7", "0", "0", "0", "0", "0"};
    for (int Group = 1; Group <= 8; ++Group) {
      const std::string N = std::to_string(Group);
      QCOMPARE(Test.Stored("TAX", "Letter" + N), std::string(Letters[Group - 1]));
      QCOMPARE(Test.Stored("TAX", "Type" + N), std::string(Types[Group - 1]));
      QCOMPARE(Test.Stored("TAX", "Percent" + N), std::string(Percents[Group - 1]));
      QCOMPARE(Test.CellText("sgTax", Group - 1, 0), QString::number(Group));
      QCOMPARE(Test.CellText("sgTax", Group - 1, 1), QString(Letters[Group - 1]));
      QCOMPARE(Test.CellText("sgTax", Group - 1, 3), QString(Percents[Group - 1]));
    }
    const char* Payments[] = {"ГОТІВКА", "БЕЗГОТІВКОВА", "ІНШЕ", "ІНШЕ"};
    for (int Code = 0; Code <= 3; ++Code) {
      QCOMPARE(Test.CellText("sgPay", Code, 1), QString(Payments[Code]));
      // The payment names shown are defaults; none of them is written.
      QCOMPARE(Test.Stored("PAY", std::to_string(Code)), std::string("<none>"));
    }
    QCOMPARE(Test.Stored("APP", "COM_PORT"), std::string("<none>"));
    // The title carries the version given in the setup.
    QCOMPARE(Test.FWindow->windowTitle(), QString("Quedrin 1.2.3.4 (Кобза 304T-1)"));
    QVERIFY(Test.FWindow->isVisible());
    QVERIFY(Test.FOpened.empty());
    QVERIFY(Test.Unlocked());
  }

  void TheControlsShowTheStoredSettings() {
    TWindowUnderTest Test;
    // SIZE_FONT does not convert: it stops none of the settings read after it.
    Test.WriteConfig(
        "[APP]\nSERVER=http://10.0.0.5:8001/\nPRINT_WIDTH=42\nAPI_TOKEN=abc\nFP_NUM=0004000123456\nDEV_ID=Till7\n"
        "SIZE_FONT=bad\nINDENT_FONT=11\nART_TYPE=2\nOPEN_SESSION_X=true\nIS_TRACE=True\nPRINTER_NAME=PDF:/tmp/r.pdf\n"
        "[PAY]\n2=СЕРТИФІКАТ\n");
    Test.Open();
    QCOMPARE(Test.Find<QLineEdit>("edtServer")->text(), QString("http://10.0.0.5:8001/"));
    QCOMPARE(Test.Find<QSpinBox>("sePrintWidth")->value(), 42);
    QCOMPARE(Test.Find<QLineEdit>("edtApiToken")->text(), QString("abc"));
    // Leading zeros are dropped: 0004000123456 shows as 4000123456.
    QCOMPARE(Test.Find<QLineEdit>("edtFpNum")->text(), QString("4000123456"));
    QCOMPARE(Test.Find<QLineEdit>("edtDevID")->text(), QString("Till7"));
    QCOMPARE(Test.Find<QSpinBox>("seIndentFont")->value(), 11);
    QCOMPARE(Test.Find<QComboBox>("cbArtType")->currentText(), QString("Реєстрація нових по бухг. кодам"));
    QVERIFY(Test.Find<QCheckBox>("chkOpenSessionX")->isChecked());
    QVERIFY2(!Test.Find<QCheckBox>("chkTrace")->isChecked(), "IS_TRACE is on only for exactly \"true\"");
    // With no COM_PORT stored, no port is chosen.
    QCOMPARE(Test.Find<QComboBox>("cbComPort")->currentIndex(), -1);
    // The printers Qt knows, then "Не друкувати", chosen for a name that is not among them.
    auto* Printers = Test.Find<QComboBox>("cbPrinter");
    // Items lists the printer box's texts in order.
    QCOMPARE(Items(Printers), QPrinterInfo::availablePrinterNames() << "Не друкувати");
    QCOMPARE(Printers->currentText(), QString("Не друкувати"));
    // A stored name replaces its default, while code 1 keeps its default.
    QCOMPARE(Test.CellText("sgPay", 2, 1), QString("СЕРТИФІКАТ"));
    QCOMPARE(Test.CellText("sgPay", 1, 1), QString("БЕЗГОТІВКОВА"));
  }

  void TheSettingsFolderIsMadeAndAMachineWideFileTakenOnFirstStart() {
    TWindowUnderTest Test;
    // A machine-wide config.ini under XDG_DATA_HOME is taken when the user has none.
    std::filesystem::create_directories(Test.FRoot.Path() / "data" / "Quedrin");
    std::ofstream(Test.FRoot.Path() / "data" / "Quedrin" / "config.ini")
        << "[APP]\nSERVER=http://shared:8001/\n[TAX]\nPercent1=18\n";
    Test.Open();
    QVERIFY(Test.FOperator.Messages.isEmpty());
    QCOMPARE(Test.Find<QLineEdit>("edtServer")->text(), QString("http://shared:8001/"));
    // Group 1 shows the file's 18 instead of the default 20.
    QCOMPARE(Test.CellText("sgTax", 0, 3), QString("18"));
    QVERIFY2(Test.Stored("TAX", "Letter1") == "<none>", "Percent1 is set: no defaults stored");
  }

  void AFolderThatCannotBeMadeIsReportedAndTheWindowStillOpens() {
    TWindowUnderTest Test;
    // A plain file where the config folder should go makes the folder impossible to create.
    std::ofstream(Test.FRoot.Path() / "config") << "a file where the folder would go";
    Test.Open();
    const QString Folder = QString::fromStdString((Test.FRoot.Path() / "config" / "Quedrin").string());
    QVERIFY2(!Test.FOperator.Messages.isEmpty(), "no message");
    QCOMPARE(Test.FOperator.Messages.front(), "Не вдалося створити папку \"" + Folder + "\"");
    QVERIFY(Test.FWindow->isVisible());
    // The default 20 still shows, although nothing could be stored.
    QCOMPARE(Test.CellText("sgTax", 0, 3), QString("20"));
  }

  void OpenComAsksForTheMissingFieldsInOrderAndOpensNothing() {
    struct TCase {
      const char* Field;  // blanked, or every field for "all"
      const char* Blank;
      const char* Message;
    };
    // A number of 0 counts as missing, and so does a field holding only spaces. With every field
    // missing, the number is asked for first.
    const TCase Cases[] = {
        {"edtFpNum", "", "Введіть номер ФР"},
        {"edtFpNum", "0", "Введіть номер ФР"},
        {"edtApiToken", "   ", "Введіть api_token"},
        {"edtDevID", "", "Введіть DeveloperID"},
        {"edtServer", " ", "Введіть адресу сервера Belvakt"},
        {"cbComPort", nullptr, "Виберіть COM-порт"},
        {"all", nullptr, "Введіть номер ФР"},
    };
    TWindowUnderTest Test;
    // A till is plugged, so a case that wrongly passed its checks would open the port and fail the
    // test.
    Test.PlugTill(3);
    Test.Open();
    for (const TCase& Case : Cases) {
      Test.FOperator.Messages.clear();
      Test.FillRequired(3);
      const std::string Field = Case.Field;
      // Index -1 leaves no port chosen.
      if (Field == "cbComPort" || Field == "all") Test.Find<QComboBox>("cbComPort")->setCurrentIndex(-1);
      if (Field == "all")
        for (const char* Name : {"edtFpNum", "edtApiToken", "edtDevID", "edtServer"}) Test.Find<QLineEdit>(Name)->clear();
      else if (Case.Blank)
        Test.Find<QLineEdit>(Case.Field)->setText(Case.Blank);
      Test.Click("btnOpen");
      QVERIFY2(Test.FOperator.Messages == QStringList{Case.Message}, Case.Field);
      QVERIFY2(Test.FOpened.empty(), Case.Field);
      QVERIFY2(Test.Unlocked(), Case.Field);
      // The checks run before saving, so a failed check stores nothing.
      QCOMPARE(Test.Stored("APP", "COM_PORT"), std::string("<none>"));
    }
  }

  void TheHiddenOptionNeedsOnlyAPort() {
    TWindowUnderTest Test;
    Test.PlugTill(2);
    Test.Open();
    auto* SendingOff = Test.Find<QCheckBox>("chkSendingOff");
    // The option exists but is hidden.
    QVERIFY(SendingOff->isHidden());
    QCOMPARE(SendingOff->text(), QString("Не відправляти дані на сервер (Belvakt)"));
    SendingOff->setChecked(true);
    for (const char* Name : {"edtFpNum", "edtApiToken", "edtDevID", "edtServer"}) Test.Find<QLineEdit>(Name)->clear();
    Test.Click("btnOpen");
    // With sending off, the four text fields may stay empty; only the port is asked for.
    QCOMPARE(Test.FOperator.Messages, QStringList{"Виберіть COM-порт"});
    QVERIFY(Test.FOpened.empty());
    Test.Find<QComboBox>("cbComPort")->setCurrentIndex(1);
    Test.Click("btnOpen");
    // No second message appeared, because the second click passed its checks.
    QCOMPARE(Test.FOperator.Messages, QStringList{"Виберіть COM-порт"});
    QCOMPARE(Test.FOpened.size(), 1u);
    QCOMPARE(Test.FOpened[0].Port, std::string("COM2"));
    QVERIFY(Test.FOpened[0].SendingOff);
    QCOMPARE(Test.FOpenPorts.load(), 1);
  }

  void OpeningSavesEveryFieldAndLocksTheSettingsUntilClosed() {
    TWindowUnderTest Test;
    // LAST_NUM_CHECK has no control on the window, and the stored printer is not one of Qt's
    // printers.
    Test.WriteConfig("[APP]\nPRINTER_NAME=PDF:/tmp/r.pdf\nLAST_NUM_CHECK=77\n");
    Test.PlugTill(7);
    Test.Open();
    Test.Find<QComboBox>("cbComPort")->setCurrentIndex(6);
    Test.Find<QLineEdit>("edtApiToken")->setText("tok-1");
    Test.Find<QLineEdit>("edtFpNum")->setText("0004000123456");
    Test.Find<QLineEdit>("edtServer")->setText("http://127.0.0.1:18001/");
    Test.Find<QSpinBox>("sePrintWidth")->setValue(32);
    Test.Find<QLineEdit>("edtDevID")->setText("Dev42");
    Test.Find<QComboBox>("cbArtType")->setCurrentIndex(1);
    Test.Find<QSpinBox>("seSizeFont")->setValue(7);
    Test.Find<QSpinBox>("seIndentFont")->setValue(12);
    Test.Find<QCheckBox>("chkOpenSessionX")->setChecked(true);
    Test.Find<QCheckBox>("chkTrace")->setChecked(true);
    Test.Click("btnOpen");
    QVERIFY(Test.FOperator.Messages.isEmpty());
    QCOMPARE(Test.FOpenPorts.load(), 1);
    QCOMPARE(Test.FOpened.size(), 1u);
    QCOMPARE(Test.FOpened[0].Port, std::string("COM7"));
    QVERIFY(Test.FOpened[0].Trace);
    QVERIFY(!Test.FOpened[0].SendingOff);
    // The missing printer is saved as "Не друкувати" and the number without its leading zeros.
    // Booleans are saved as lowercase "true" and the port as its number. The key that has no
    // control keeps its value.
    const std::pair<const char*, const char*> Saved[] = {
        {"PRINTER_NAME", "Не друкувати"}, {"API_TOKEN", "tok-1"},      {"SERVER", "http://127.0.0.1:18001/"},
        {"DEV_ID", "Dev42"},               {"SIZE_FONT", "7"},          {"PRINT_WIDTH", "32"},
        {"ART_TYPE", "1"},                 {"OPEN_SESSION_X", "true"},  {"FP_NUM", "4000123456"},
        {"INDENT_FONT", "12"},             {"COM_PORT", "7"},           {"IS_TRACE", "true"},
        {"LAST_NUM_CHECK", "77"}};
    for (const auto& [Key, Value] : Saved) QVERIFY2(Test.Stored("APP", Key) == Value, Key);
    QVERIFY(Test.Locked());

    Test.Click("btnClose");
    QCOMPARE(Test.FOpenPorts.load(), 0);
    QVERIFY(Test.Unlocked());
    // The port was let go: it opens again.
    Test.Click("btnOpen");
    QCOMPARE(Test.FOpenPorts.load(), 1);
    QVERIFY(Test.FOperator.Messages.isEmpty());
  }

  void APortThatCannotBeOpenedIsReportedAndStaysClosed() {
    TWindowUnderTest Test;
    Test.Open();
    // Nothing is plugged on COM5, so the engine cannot open it.
    Test.FillRequired(5);
    Test.Click("btnOpen");
    // The message is what opening raised.
    QCOMPARE(Test.FOperator.Messages, QStringList{"Неможливо відкрити COM5"});
    QCOMPARE(Test.FOpenPorts.load(), 0);
    QVERIFY(Test.Unlocked());
  }

  void APortChosenInTheSettingsOpensAtStartWithoutTheChecks() {
    TWindowUnderTest Test;
    Test.WriteConfig("[APP]\nCOM_PORT=4\n");
    Test.PlugTill(4);
    Test.Open();
    QVERIFY(Test.FOperator.Messages.isEmpty());
    QCOMPARE(Test.FOpened.size(), 1u);
    QCOMPARE(Test.FOpened[0].Port, std::string("COM4"));
    QVERIFY(Test.Locked());
    // Opening at start also saves the settings, so the number field, never filled in, is stored as
    // 0.
    QCOMPARE(Test.Stored("APP", "FP_NUM"), std::string("0"));
  }

  void AStoredPortThatCannotBeOpenedIsReportedAtStart() {
    TWindowUnderTest Test;
    Test.WriteConfig("[APP]\nCOM_PORT=9\n");
    Test.Open();
    QCOMPARE(Test.FOperator.Messages, QStringList{"Неможливо відкрити COM9"});
    QVERIFY(Test.Unlocked());
    // The window still shows after the failure.
    QVERIFY(Test.FWindow->isVisible());
  }

  void TheTaxDialogEditsTypeAndPercentAndOkSavesTheWholeTable() {
    struct TCase {
      const char* Name;
      int Row;
      const char* OpensAs;  // the type the dialog opens with
      int Before;           // and the percent
      const char* Choose;   // the type clicked
      int Percent;          // typed after that, when the field is open
      bool Ok;
      const char* Type;     // the row's type and percent afterwards
      const char* Stored;
    };
    // Row 1 is group 2, stored without VAT, so it opens with its percent locked. Row 2 is group 3,
    // which is VAT at 7.
    const TCase Cases[] = {
        {"excise at 5 %", 2, "rbVat", 7, "rbExcise", 5, true, "2", "5"},
        {"without VAT locks the percent at 0", 0, "rbVat", 20, "rbNoVat", 0, true, "1", "0"},
        {"VAT for a group without VAT", 1, "rbNoVat", 0, "rbVat", 14, true, "0", "14"},
        {"cancelled", 2, "rbVat", 7, "rbExcise", 9, false, "0", "7"},
    };
    for (const TCase& Case : Cases) {
      TWindowUnderTest Test;
      // Not a first start: nothing is stored at start, so a saved letter shows the whole table saved.
      Test.WriteConfig("[TAX]\nPercent1=20\n");
      Test.Open();
      bool OpenedAsStored = false;
      bool LockedAtZero = false;
      Test.FOperator.AnswerDialog = [&](QDialog& ADialog) {
        auto* Percent = ADialog.findChild<QSpinBox*>("sePercent");
        // The dialog must open with the row's type and percent, and the percent must be enabled
        // exactly when the type is not "Без ПДВ".
        OpenedAsStored = ADialog.findChild<QRadioButton*>(Case.OpensAs)->isChecked() && Percent->value() == Case.Before &&
                         Percent->isEnabled() == (std::string_view(Case.OpensAs) != "rbNoVat");
        ADialog.findChild<QRadioButton*>(Case.Choose)->click();
        LockedAtZero = !Percent->isEnabled() && Percent->value() == 0;
        if (Percent->isEnabled()) Percent->setValue(Case.Percent);
        ADialog.findChild<QPushButton*>(Case.Ok ? "btnSave" : "btnCancel")->click();
        // accept and reject set the result even though the dialog was never executed.
        return ADialog.result();
      };
      Test.DoubleClickRow("sgTax", Case.Row);
      QVERIFY2(Test.FOperator.Dialogs == QStringList{"Налаштування податків"}, Case.Name);
      QVERIFY2(OpenedAsStored, Case.Name);
      QVERIFY2(LockedAtZero == (std::string_view(Case.Choose) == "rbNoVat"), Case.Name);
      QVERIFY2(Test.CellText("sgTax", Case.Row, 2) == Case.Type, Case.Name);
      QVERIFY2(Test.CellText("sgTax", Case.Row, 3) == Case.Stored, Case.Name);
      const std::string Group = std::to_string(Case.Row + 1);
      // A cancelled dialog stores nothing. Because this is not a first start, no defaults were
      // stored either, so the keys stay absent.
      QVERIFY2(Test.Stored("TAX", "Type" + Group) == (Case.Ok ? Case.Type : "<none>"), Case.Name);
      QVERIFY2(Test.Stored("TAX", "Percent" + Group) == (Case.Ok ? Case.Stored : "<none>"), Case.Name);
      // Group 8 was not edited, so finding its letter stored shows that the whole table was saved.
      QVERIFY2(Test.Stored("TAX", "Letter8") == (Case.Ok ? "З" : "<none>"), Case.Name);
    }
  }

  void TaxGroupsSixAndEightAreNotEditedAndABrokenCellIsReported() {
    TWindowUnderTest Test;
    // Type2=x is no number, so editing group 2 raises before the dialog is shown.
    Test.WriteConfig("[TAX]\nPercent1=20\nType2=x\n");
    Test.Open();
    // Row 5 is group 6, which is refused with a message.
    Test.DoubleClickRow("sgTax", 5);
    QCOMPARE(Test.FOperator.Messages, QStringList{"Податок \"Е\" не підтримується"});
    // Row 7 is group 8, which is refused without one.
    Test.DoubleClickRow("sgTax", 7);
    QCOMPARE(Test.FOperator.Messages.size(), 1);
    QVERIFY(Test.FOperator.Dialogs.isEmpty());
    Test.DoubleClickRow("sgTax", 1);
    QVERIFY(Test.FOperator.Dialogs.isEmpty());
    QCOMPARE(Test.FOperator.Messages.size(), 2);
    // The conversion error quotes the text it could not read.
    QVERIFY2(Test.FOperator.Messages[1].contains("x"), qPrintable(Test.FOperator.Messages[1]));
    QVERIFY(Test.FWindow->findChild<QWidget*>("lblTaxNote"));
  }

  void PaymentNamesAreAskedForAndSavedAsCodesOneToThree() {
    TWindowUnderTest Test;
    Test.Open();
    // Row 0 is cash.
    Test.DoubleClickRow("sgPay", 0);
    QVERIFY2(Test.FOperator.Questions.isEmpty(), "cash keeps its name");
    // The first answer cancels; the second names code 2.
    Test.FOperator.Answers = {std::nullopt, QString("СЕРТИФІКАТ")};
    Test.DoubleClickRow("sgPay", 2);
    // The cancelled box stored nothing.
    QCOMPARE(Test.Stored("PAY", "2"), std::string("<none>"));
    Test.DoubleClickRow("sgPay", 2);
    QCOMPARE(Test.FOperator.Questions,
             QStringList({"Тип оплати | Назва оплати | ІНШЕ", "Тип оплати | Назва оплати | ІНШЕ"}));
    QCOMPARE(Test.CellText("sgPay", 2, 1), QString("СЕРТИФІКАТ"));
    const std::pair<const char*, const char*> Saved[] = {
        {"0", "<none>"}, {"1", "БЕЗГОТІВКОВА"}, {"2", "СЕРТИФІКАТ"}, {"3", "ІНШЕ"}};
    for (const auto& [Code, Name] : Saved) QVERIFY2(Test.Stored("PAY", Code) == Name, Code);
  }

  void TheIdentifierAndNumberFieldsTakeOnlyWhatTheyHold() {
    TWindowUnderTest Test;
    Test.Open();
    auto* DevId = Test.Find<QLineEdit>("edtDevID");
    DevId->clear();
    // Only Latin letters and digits are kept; the dash, space, underscore and Cyrillic letters are
    // dropped.
    Type(DevId, "Ab-1 ц_9ї");
    QCOMPARE(DevId->text(), QString("Ab19"));
    // Backspace still works in the filtered field.
    QTest::keyClick(DevId, Qt::Key_Backspace);
    QCOMPARE(DevId->text(), QString("Ab1"));
    auto* FpNum = Test.Find<QLineEdit>("edtFpNum");
    FpNum->clear();
    Type(FpNum, "12a 3-4");
    // The FpNum field takes digits only.
    QCOMPARE(FpNum->text(), QString("1234"));
  }

  void ReceiptsFromTheEngineAreShownWhileTracing() {
    TWindowUnderTest Test;
    // The hook runs inside the operation the till asks for and hands the engine a Base64 receipt,
    // which reaches the window as decoded text.
    Test.FOperation = [](quedrin::IEngineHooks& AEngine) { AEngine.ViewCheck(common::Base64Text("ЧЕК №1\r\nСУМА 5,00\r\n")); };
    Test.PlugTill(1);
    Test.Open();
    Test.FillRequired(1);
    // Receipts are shown only while tracing.
    Test.Find<QCheckBox>("chkTrace")->setChecked(true);
    Test.Click("btnOpen");
    // COPY makes the engine run an operation, and the hook runs inside it.
    Test.SendCommand("COPY");
    // CR LF line ends are shown as plain line breaks, with no empty last line.
    QTRY_COMPARE_WITH_TIMEOUT(Test.Receipts(), QString("ЧЕК №1\nСУМА 5,00"), 10000);
  }

  void ClosingThePortWhileAReceiptIsHandedOverDoesNotWaitForIt() {
    TWindowUnderTest Test;
    std::promise<void> Handing;
    Test.FOperation = [&](quedrin::IEngineHooks& AEngine) {
      // Signals this thread just before the reader hands the receipt over.
      Handing.set_value();
      AEngine.ViewCheck(common::Base64Text("ЧЕК №2\r\n"));
    };
    Test.PlugTill(1);
    Test.Open();
    Test.FillRequired(1);
    Test.Find<QCheckBox>("chkTrace")->setChecked(true);
    Test.Click("btnOpen");
    Test.SendCommand("COPY");
    // No events run here: the reader waits for this thread to show the receipt while it closes.
    Handing.get_future().wait();
    // Close releases the waiting reader so the port can close, and the count drops at once.
    Test.Click("btnClose");
    QCOMPARE(Test.FOpenPorts.load(), 0);
    // The released hand-over's work still runs once events are processed, so the receipt appears
    // in the end.
    QTRY_COMPARE_WITH_TIMEOUT(Test.Receipts(), QString("ЧЕК №2"), 10000);
  }

  void TheReceiptViewStartsOverBeyond6000Lines() {
    TWindowUnderTest Test;
    Test.Open();
    std::string Receipt;
    for (int Line = 1; Line <= 3000; ++Line) Receipt += "рядок " + std::to_string(Line) + "\r\n";
    // Each pair is the number of hand-overs so far and the lines then shown. Two receipts give
    // 6000 lines. The third takes the view past 6000 and leaves a single block, and the fourth
    // starts again at 3000.
    const std::pair<int, int> Steps[] = {{1, 3000}, {2, 6000}, {3, 1}, {4, 3000}};
    for (const auto& [Count, Lines] : Steps) {
      Test.AddReceiptFromReader(Receipt);
      QVERIFY2(Test.Find<QPlainTextEdit>("mTxtCheck")->blockCount() == Lines, qPrintable(QString::number(Count)));
    }
    // Only the fourth receipt remains in the view.
    QVERIFY(Test.Receipts().startsWith("рядок 1\n"));
    QVERIFY(Test.Receipts().endsWith("\nрядок 3000"));
  }

  void AutoHideStartsInTheTrayAndOnlyUnloadEndsTheProgram() {
    TWindowUnderTest Test;
    // AUTO_HIDE takes "True", unlike IS_TRACE.
    Test.WriteConfig("[APP]\nAUTO_HIDE=True\nCOM_PORT=6\n");
    Test.PlugTill(6);
    Test.Open();
    // The window starts hidden, yet the port opens all the same.
    QVERIFY(!Test.FWindow->isVisible());
    QCOMPARE(Test.FOpenPorts.load(), 1);
    QSignalSpy Ended(Test.FWindow.get(), &TMainFrm::Ended);
    Test.Find<QAction>("ppOpenForm")->trigger();
    QVERIFY(Test.FWindow->isVisible());
    // Closing only hides the window: Ended is not emitted and the port stays open.
    Test.FWindow->close();
    QVERIFY(!Test.FWindow->isVisible());
    QCOMPARE(Ended.count(), 0);
    QCOMPARE(Test.FOpenPorts.load(), 1);
    auto* Unload = Test.Find<QAction>("ppUnload");
    Unload->trigger();
    QCOMPARE(Ended.count(), 1);
    QCOMPARE(Test.FOpenPorts.load(), 0);
    // After unloading, the item is disabled.
    QVERIFY(!Unload->isEnabled());
  }

  void EndProgramClosesTheOpenPortOfAShownWindow() {
    TWindowUnderTest Test;
    Test.WriteConfig("[APP]\nCOM_PORT=6\n");
    Test.PlugTill(6);
    Test.Open();
    QSignalSpy Ended(Test.FWindow.get(), &TMainFrm::Ended);
    // Called directly, as on SIGTERM.
    Test.FWindow->EndProgram();
    QCOMPARE(Ended.count(), 1);
    QCOMPARE(Test.FOpenPorts.load(), 0);
    QVERIFY(!Test.FWindow->isVisible());
  }

  void AShowRequestBringsTheHiddenWindowBack() {
    TWindowUnderTest Test;
    Test.WriteConfig("[APP]\nAUTO_HIDE=true\n");
    Test.Open();
    QVERIFY(!Test.FWindow->isVisible());
    // The request comes from another thread while this one runs the events the window checks the
    // channel with.
    auto Asked = std::async(std::launch::async, [] { return platform::ShowRequest(platform::kQuedrinWord); });
    QTRY_VERIFY_WITH_TIMEOUT(Test.FWindow->isVisible(), 5000);
    // The request reports success.
    QVERIFY(Asked.get());
  }

  void TheAutorunItemWritesAndRemovesTheAutostartEntry() {
    TWindowUnderTest Test;
    Test.Open();
    auto* AutoRun = Test.Find<QAction>("pAutoRun");
    // The item is checkable, and unchecked while no entry exists.
    QVERIFY(AutoRun->isCheckable() && !AutoRun->isChecked());
    AutoRun->trigger();
    QVERIFY(AutoRun->isChecked());
    QVERIFY(platform::CheckAutorun(platform::kQuedrinWord, kProgramPath));
    // A second window reads the entry back.
    Test.FWindow.reset();
    Test.Open();
    AutoRun = Test.Find<QAction>("pAutoRun");
    QVERIFY(AutoRun->isChecked());
    AutoRun->trigger();
    QVERIFY(!AutoRun->isChecked());
    // Unchecking the item removes the entry.
    QVERIFY(!platform::CheckAutorun(platform::kQuedrinWord, kProgramPath));
  }
};

QTEST_MAIN(TQuedrinWindowTest)
#include "MainWindowTest.moc"
