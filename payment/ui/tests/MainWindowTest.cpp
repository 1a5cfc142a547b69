// Tolvane's window on the offscreen platform: its controls, checks, messages and the show channel.
#include <httplib.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <future>

#include "payment/drivers/DriverTable.h"
#include "payment/session/TPaymentSession.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "payment/ui/MainWindow.h"
#include "platform/Autorun.h"
#include "platform/ComponentRegistry.h"
#include "platform/DesktopNames.h"
#include "platform/ShowChannel.h"
#include "tests/support/TestSupport.h"

using payment::ui::TMainFrm;
using payment::ui::TMessageKind;

namespace {

// The settings, log and session of every window under test are built for this instance number.
constexpr int kInstance = 8;  // API port 8012

// One window over a fresh settings folder, with the messages it shows collected.
class TWindowUnderTest {
public:
  // Members are built in declaration order, so these XDG variables are set before the context, the
  // session and the window are made.
  testsupport::TTempDir FXdg;
  testsupport::TScopedVariable FConfigHome{"XDG_CONFIG_HOME", (FXdg.Path() / "config").string()};
  testsupport::TScopedVariable FDataHome{"XDG_DATA_HOME", (FXdg.Path() / "data").string()};
  testsupport::TScopedVariable FDataDirs{"XDG_DATA_DIRS", (FXdg.Path() / "machine").string()};
  testsupport::TScopedVariable FRuntime{"XDG_RUNTIME_DIR", FXdg.Path().string()};
  paymenttest::TPaymentTestContext FContext{kInstance};
  // Real driver factory: the tests drive the actual terminal drivers through the session.
  payment::TPaymentSession FSession{FContext.Settings(), payment::CreateDriver};
  QStringList FMessages;
  std::unique_ptr<TMainFrm> FWindow;
  // Used for autorun and as the folder where RegisterComponent looks for regcomp; a test may
  // replace it before Open.
  std::filesystem::path FProgramPath = "/opt/tolvane/tolvane";

  // Start runs as it would in the program, so AUTO_HIDE and AUTO_CONNECT in the settings take
  // effect.
  void Open() {
    FWindow = std::make_unique<TMainFrm>(payment::ui::TMainWindowSetup{
        "1.2.3.4", FProgramPath, FContext.Settings(), FContext.PaymentLog(), FSession,
        [this](TMessageKind, const QString& AText) { FMessages << AText; }});
    FWindow->Start();
  }
  template <class T>
  T* Find(const char* AName) const {
    // qFatal ends the run when a control's objectName no longer matches, rather than failing later
    // on a null pointer.
    T* Found = FWindow->findChild<T*>(AName);
    if (!Found) qFatal("no control %s", AName);
    return Found;
  }
  // Uses isHidden, the widget's own hide flag, so a row can still be checked while the whole
  // window is hidden.
  bool Shown(const char* AName) const { return !Find<QWidget>(AName)->isHidden(); }
  QString LogText() const {
    // Log lines from other threads arrive as queued calls; processing events first lets them reach
    // the view.
    QCoreApplication::processEvents();
    return Find<QPlainTextEdit>("mLog")->toPlainText();
  }
  // Terminal first, then type; each change fires ApplyVisibility, so the final state reflects
  // both.
  void Choose(int ATerminal, int AType) const {
    Find<QComboBox>("cbTerminal")->setCurrentIndex(ATerminal);
    Find<QComboBox>("cbType")->setCurrentIndex(AType);
  }
};

}  // namespace

class TPaymentWindowTest : public QObject {
  Q_OBJECT
private slots:
  void FirstStartCreatesTheIdentifierAndShowsTheDefaults() {
    TWindowUnderTest Test;
    Test.Open();
    const std::string AppId = Test.FContext.Settings().AppId();
    // A braced, upper-case, version-4 GUID created on the first start.
    QVERIFY(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$")
                .match(QString::fromStdString(AppId)).hasMatch());
    const QString Log = Test.LogText();
    QVERIFY2(Log.contains(QString::fromStdString("GUID: " + AppId)), qPrintable(Log));
    // 8012 is 8004 plus kInstance, the same port the API client in the connection test uses.
    QVERIFY(Log.contains("URL: http://localhost:8012 або URL: http://localhost:8012/api/v1/"));
    QCOMPARE(Test.Find<QComboBox>("cbTerminal")->currentText(), QString("Віртуальний (тест)"));
    QCOMPARE(Test.Find<QComboBox>("cbSpeed")->currentText(), QString("115200"));
    // One entry per port, COM1 to COM20.
    QCOMPARE(Test.Find<QComboBox>("cbComPort")->count(), 20);
    QCOMPARE(Test.Find<QLineEdit>("edPortEthernet")->text(), QString("2000"));
    QCOMPARE(Test.FWindow->windowTitle(), QString("Tolvane 1.2.3.4"));
    QVERIFY(Test.FWindow->isVisible());
    QVERIFY(!Test.Find<QPushButton>("btnClose")->isEnabled());
    // A second start keeps the identifier.
    Test.FWindow.reset();
    Test.Open();
    QCOMPARE(Test.FContext.Settings().AppId(), AppId);
  }

  void TheControlsShownFollowTheTerminalAndConnectionType() {
    TWindowUnderTest Test;
    Test.Open();
    // Serial says whether COM and speed show instead of IP and port; Delay and Register say
    // whether those controls show.
    struct TCase {
      int Terminal, Type;
      bool Serial, Delay, Register;
    };
    // For example terminal 4 shows the delay only on COM (type 0); on Ethernet (type 1) it is
    // hidden.
    for (const TCase& Case : {TCase{0, 0, true, false, false}, TCase{0, 1, false, false, false},
                              TCase{4, 0, true, true, false}, TCase{4, 1, false, false, false},
                              TCase{1, 0, true, false, true}, TCase{2, 1, false, false, true},
                              TCase{3, 0, true, false, false}, TCase{5, 0, true, false, true}}) {
      Test.Choose(Case.Terminal, Case.Type);
      const QString Where = QString("terminal %1 type %2").arg(Case.Terminal).arg(Case.Type);
      QVERIFY2(Test.Shown("cbComPort") == Case.Serial, qPrintable(Where));
      QVERIFY2(Test.Shown("cbSpeed") == Case.Serial, qPrintable(Where));
      QVERIFY2(Test.Shown("meIP") == !Case.Serial, qPrintable(Where));
      QVERIFY2(Test.Shown("edPortEthernet") == !Case.Serial, qPrintable(Where));
      QVERIFY2(Test.Shown("spDelay") == Case.Delay, qPrintable(Where));
      QVERIFY2(Test.Shown("btnReg") == Case.Register, qPrintable(Where));
    }
  }

  void RegistrationRunsRegcompBesideTheProgramOnItsComponentLibrary() {
    TWindowUnderTest Test;
    // A program folder where regcomp can be found, unlike the default path.
    Test.FProgramPath = std::filesystem::path(PAYMENT_FOLDER) / "tolvane";
    Test.Open();
    Test.Choose(payment::kBankLibTerminal, 0);
    QPushButton* Register = Test.Find<QPushButton>("btnReg");
    QVERIFY(Register->isEnabled());
    QVERIFY(!platform::IsComponentRegistered("TermBridge.BankLib"));
    Register->click();
    // No message means regcomp exited with code 0 within the 30 s wait.
    QVERIFY2(Test.FMessages.isEmpty(), qPrintable(Test.FMessages.join("\n")));
    QVERIFY(platform::IsComponentRegistered("TermBridge.BankLib"));
    // Registering the BankLib terminal's library also registers SignLib.
    QVERIFY(platform::IsComponentRegistered("TermBridge.SignLib"));
    // Disabled by the ApplyVisibility that follows a successful registration.
    QVERIFY(!Register->isEnabled());

    // The ActiveX terminal's component is not registered yet, so its button is enabled again.
    Test.Choose(payment::kActiveXTerminal, 0);
    QVERIFY(Register->isEnabled());
    // A program folder without regcomp (the default of these tests) says why registration failed.
    TWindowUnderTest Elsewhere;
    Elsewhere.Open();
    Elsewhere.Choose(payment::kActiveXTerminal, 0);
    Elsewhere.Find<QPushButton>("btnReg")->click();
    // Exactly one error, whose text starts with the component's identifier followed by the
    // process's error text.
    QCOMPARE(Elsewhere.FMessages.size(), 1);
    QVERIFY2(Elsewhere.FMessages[0].startsWith("Не вдалося зареєструвати KalmexAx.TerminalControl: "),
             qPrintable(Elsewhere.FMessages[0]));
    QVERIFY(!platform::IsComponentRegistered("KalmexAx.TerminalControl"));
  }

  void ChoicesTheTerminalCannotTakeAreRefusedWithAMessage() {
    TWindowUnderTest Test;
    Test.Open();
    // The JSON terminal on Ethernet is the first of the two refused choices.
    Test.Choose(4, 1);
    Test.Find<QLineEdit>("meIP")->setText("192.168.1.10");
    Test.Find<QPushButton>("btnStart")->click();
    Test.Choose(0, 1);
    Test.Find<QLineEdit>("meIP")->setText("10.0.0.1");
    Test.Find<QPushButton>("btnStart")->click();
    // Refusals come back as information messages in the order they were made.
    QCOMPARE(Test.FMessages, QStringList({"Kalmex/Pelko/Norvel (JSON) не підтримує підключення Ethernet",
                                          "Невірна IP адреса \"10.0.0.1\""}));
    QVERIFY(Test.Find<QPushButton>("btnStart")->isEnabled());
    // Neither refusal connects, and Start is enabled again after each.
    QVERIFY(!Test.FSession.Connected());
  }

  void ConnectingLocksTheSettingsAndServesTheApiUntilDisconnected() {
    TWindowUnderTest Test;
    Test.Open();
    Test.Choose(0, 0);
    // COM3, stored as index 2 once the connection succeeds.
    Test.Find<QComboBox>("cbComPort")->setCurrentIndex(2);
    Test.Find<QPushButton>("btnStart")->click();
    QVERIFY(Test.FSession.Serving());
    QVERIFY(Test.Find<QPushButton>("btnClose")->isEnabled());
    for (const char* Name : {"btnStart", "cbTerminal", "cbType", "cbComPort", "cbSpeed", "meIP", "edPortEthernet", "spDelay"})
      QVERIFY2(!Test.Find<QWidget>(Name)->isEnabled(), Name);
    QCOMPARE(Test.FContext.Settings().ComPortInd(), 2);
    // A successful connection turns AUTO_CONNECT on for the next start.
    QVERIFY(Test.FContext.Settings().AutoConnect());
    httplib::Client Client("127.0.0.1", 8004 + kInstance);
    // The identifier is URL-encoded because of its braces.
    const auto Answer = Client.Post("/api/v1/pay?guid=" + httplib::detail::encode_query_param(Test.FContext.Settings().AppId()) +
                                    "&sum=5&action_type=PAY");
    QVERIFY(Answer);
    QCOMPARE(Answer->status, 200);
    // The log spelling "Responce" is matched exactly as the session writes it.
    QVERIFY(Test.LogText().contains("Responce(200): {\"rrn\":\"rrn_11111\""));
    Test.Find<QPushButton>("btnClose")->click();
    QVERIFY(!Test.FSession.Connected());
    QVERIFY(Test.Find<QPushButton>("btnStart")->isEnabled());
    QVERIFY(Test.Find<QComboBox>("cbTerminal")->isEnabled());
    QVERIFY(!Test.Find<QPushButton>("btnClose")->isEnabled());
    QVERIFY(Test.LogText().contains("Термінал відключений"));
  }

  void AFailedConnectionLeavesTheSettingsAsTheyWere() {
    TWindowUnderTest Test;
    // Stored before Open, so the window starts with speed index 4 and the test then picks index 2
    // on screen.
    Test.FContext.Settings().SetSpeedInd(4);
    Test.Open();
    Test.Choose(3, 0);
    Test.Find<QComboBox>("cbSpeed")->setCurrentIndex(2);
    // Terminal 3 on COM does not connect in this environment.
    Test.Find<QPushButton>("btnStart")->click();
    QVERIFY(!Test.FSession.Connected());
    QVERIFY(Test.Find<QPushButton>("btnStart")->isEnabled());
    QCOMPARE(Test.FContext.Settings().TerminalInd(), 0);
    // Nothing chosen on screen is stored after a failure: terminal and speed keep their old values
    // and AUTO_CONNECT stays off.
    QCOMPARE(Test.FContext.Settings().SpeedInd(), 4);
    QVERIFY(!Test.FContext.Settings().AutoConnect());
    QVERIFY(Test.LogText().contains("TTerminalController: "));
  }

  void AutoHideStartsInTheNotificationAreaAndAutoConnectConnects() {
    TWindowUnderTest Test;
    // Written before Open, so the window reads both flags; "True" and "true" are both accepted.
    std::ofstream(Test.FContext.Settings().FileName()) << "[APP]\nAUTO_HIDE=True\nAUTO_CONNECT=true\n";
    Test.Open();
    QVERIFY(!Test.FWindow->isVisible());
    QVERIFY(Test.FSession.Serving());
  }

  void ClosingHidesTheWindowAndOnlyUnloadEndsTheProgram() {
    TWindowUnderTest Test;
    Test.Open();
    Test.Find<QPushButton>("btnStart")->click();
    QSignalSpy Ended(Test.FWindow.get(), &TMainFrm::Ended);
    // An ordinary close only hides the window: Ended is not emitted and the terminal stays
    // connected.
    Test.FWindow->close();
    QVERIFY(!Test.FWindow->isVisible());
    QCOMPARE(Ended.count(), 0);
    QVERIFY(Test.FSession.Connected());
    // EndProgram is what goes through: it emits Ended once and disconnects.
    Test.FWindow->EndProgram();
    QCOMPARE(Ended.count(), 1);
    QVERIFY(!Test.FSession.Connected());
  }

  void AShowRequestBringsTheHiddenWindowBack() {
    TWindowUnderTest Test;
    std::ofstream(Test.FContext.Settings().FileName()) << "[APP]\nAUTO_HIDE=true\n";
    Test.Open();
    QVERIFY(!Test.FWindow->isVisible());
    // The request is made on another thread, so the window's event loop stays free to poll the
    // channel.
    auto Asked = std::async(std::launch::async, [] { return platform::ShowRequest(platform::kTolvaneWord); });
    // The 800 ms timer gets several chances within the 5 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(Test.FWindow->isVisible(), 5000);
    // The requester sees its request taken.
    QVERIFY(Asked.get());
  }

  void TheLogFileSwitchIsStoredAndAppliedAtOnce() {
    TWindowUnderTest Test;
    Test.Open();
    QAction* SaveLog = Test.FWindow->findChild<QAction*>("pSaveLogToFile");
    QVERIFY(SaveLog && !SaveLog->isChecked());
    // trigger() toggles the checkable action and calls its handler, which stores the setting and
    // applies it to the log.
    SaveLog->trigger();
    QVERIFY(Test.FContext.Settings().SaveLogToFile());
    Test.Find<QPushButton>("btnStart")->click();
    const auto DayFile = Test.FContext.PaymentLog().DayFile();
    // The connect message reaches the day file, so the switch applied without a restart.
    QVERIFY(testsupport::ReadFileText(DayFile).find("Термінал підключений") != std::string::npos);
    QAction* AutoRun = Test.FWindow->findChild<QAction*>("pAutoRun");
    QVERIFY(AutoRun && !AutoRun->isChecked());
    AutoRun->trigger();
    // The autorun entry is checked against the default program path, which Open passed to the
    // window.
    QVERIFY(platform::CheckAutorun(platform::kTolvaneWord, "/opt/tolvane/tolvane"));
  }
};

// QTEST_MAIN creates the Qt application the window needs and runs every private slot as a test.
QTEST_MAIN(TPaymentWindowTest)
#include "MainWindowTest.moc"
