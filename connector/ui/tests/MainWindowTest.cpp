// The main window on the offscreen platform, over a store in a temporary folder with the sandbox
// as the cloud: the memo at start, the register and operation lists, the real dialogs of the
// password, the code word and the schedule (answered as an operator would), deletion refused while
// offline checks wait, and closing that hides while "Вигрузити" ends.

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QCheckBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <fstream>

#include "connector/engine/tests/EngineWorld.h"
#include "connector/engine/tests/OfflineSteps.h"
#include "connector/shell/CodeWord.h"
#include "connector/shell/StartMemo.h"
#include "connector/ui/MainWindow.h"
#include "connector/ui/UpdateSettings.h"

using namespace rivonex;
using namespace rivonex::engine;

namespace {

// Stands in for the service module: the window only starts and closes it.
struct TFakeService final : ui::TServiceModule {
  // Holds a reference to the test's flag, so the test sees whether the window called Close.
  explicit TFakeService(bool& AClosed) : Closed(AClosed) {}
  void Close() override { Closed = true; }
  bool& Closed;
};

// Answers the window's modal dialogs in turn, as an operator would: a text for an input box (or
// nothing for Cancel), OK or Cancel for a message box. What each dialog showed is noted.
class TOperator : public QObject {
public:
  TOperator() {
    // Modal dialogs block the call that opened them, so answers must come from a timer. It keeps
    // firing inside the dialog's own event loop.
    connect(&FTimer, &QTimer::timeout, this, &TOperator::Answer);
    FTimer.start(10);
  }
  void Will(std::optional<QString> AAnswer) { FAnswers.push_back(std::move(AAnswer)); }
  QStringList Seen;

private:
  void Answer() {
    QWidget* Modal = QApplication::activeModalWidget();
    // Does nothing until a visible modal dialog is up and an answer is queued. Each dialog
    // consumes exactly one queued answer.
    if (!Modal || !Modal->isVisible() || FAnswers.empty()) return;
    const std::optional<QString> Reply = FAnswers.front();
    FAnswers.pop_front();
    if (auto* Input = qobject_cast<QInputDialog*>(Modal)) {
      // The noted text is title | label | default text, with " | hidden" added for masked input,
      // and the tests compare against that format.
      Seen << Input->windowTitle() + " | " + Input->labelText() + " | " + Input->textValue() +
                  (Input->textEchoMode() == QLineEdit::Password ? " | hidden" : "");
      if (Reply) {
        Input->setTextValue(*Reply);
        Input->accept();
      } else {
        Input->reject();
      }
    } else if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
      Seen << Box->text();
      // Any set answer presses OK and nullopt presses Cancel. A box with neither button gets its
      // first button pressed.
      QAbstractButton* Button = Box->button(Reply ? QMessageBox::Ok : QMessageBox::Cancel);
      if (!Button) Button = Box->buttons().front();
      Button->click();
    }
  }

  QTimer FTimer;
  std::deque<std::optional<QString>> FAnswers;
};

// A register with its token, its stock of reserved numbers and its shift opened online.
void OpenRegister() {
  // The token comes first because the reserved numbers are fetched for it. The shift is then
  // opened through the same Execute path the till uses.
  TDBConnect::AddUpdateToken("tok", kFP, std::nullopt, false);
  QCOMPARE(DoGetReservedChecks("tok", kFP), 200);
  TParamList Open = Registered();
  Open.Add("action_type", "OPEN_SHIFT");
  QVERIFY(TZelkor::Execute("shift", Open).Success);
}

QStringList Items(const QComboBox* ABox) {
  QStringList Texts;
  for (int I = 0; I < ABox->count(); ++I) Texts << ABox->itemText(I);
  return Texts;
}

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

private:
  std::unique_ptr<TWorld> FWorld;
  std::unique_ptr<testsupport::TTempDir> FUserDir;
  bool FServiceClosed = false;

  std::unique_ptr<ui::TMainFrm> MakeWindow() {
    FServiceClosed = false;
    // Null MakePrompts means the window uses its real TWindowPrompts dialogs, which TOperator
    // answers. The flag is reset for each window.
    return std::make_unique<ui::TMainFrm>(ui::TMainWindowSetup{
        "1.0.0.1", false, false, [this] { return std::make_unique<TFakeService>(FServiceClosed); }, nullptr});
  }
  void SetOperatorPassword(const std::string& APassword) {
    // Writes the sa entry into registry.ini under the per-test config folder. From then on the
    // window asks for the password.
    std::filesystem::create_directories(FUserDir->Path() / "Rivonex");
    std::ofstream(FUserDir->Path() / "Rivonex" / "registry.ini") << "[SOFTWARE\\Rivonex]\nsa=" << APassword << "\n";
  }
  // Selects the register and the operation, then presses "Виконати".
  static QString Run(ui::TMainFrm& AWindow, const QString& ARegister, int AOperation) {
    // ExecuteOperation clears the memo first, so the text returned is only this operation's
    // output.
    auto* Registers = AWindow.findChild<QComboBox*>("cbPrro");
    Registers->setCurrentIndex(Registers->findText(ARegister));
    AWindow.findChild<QComboBox*>("cbTypeOperation")->setCurrentIndex(AOperation);
    AWindow.findChild<QPushButton*>("btnExecute")->click();
    return AWindow.findChild<QPlainTextEdit*>("mLog")->toPlainText();
  }

private slots:
  void init() {
    FUserDir = std::make_unique<testsupport::TTempDir>();
    // A fresh XDG_CONFIG_HOME per test keeps config files from leaking between tests. It is set
    // before the world is created.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FUserDir->Path().string()));
    FWorld = std::make_unique<TWorld>();
  }
  void cleanup() {
    // The world goes before the folder it may still have files in.
    FWorld.reset();
    FUserDir.reset();
  }

  void showsTheAddressesAtStart() {
    const auto Window = MakeWindow();
    QCOMPARE(Window->windowTitle(), QString("Rivonex 1.0.0.1"));
    QVERIFY(Window->isVisible());
    QStringList Expected;
    for (const std::string& Line : shell::StartMemoLines("1.0.0.1", TParam::GetLocalPort()))
      Expected << QString::fromStdString(Line);
    // The memo must be exactly the start lines joined by newlines, with nothing else written at
    // start.
    QCOMPARE(Window->findChild<QPlainTextEdit*>("mLog")->toPlainText(), Expected.join("\n"));
    QVERIFY(Window->findChild<QPlainTextEdit*>("mLog")->toPlainText().startsWith("--- v.1.0.0.1 ---\nURL:\n  http://localhost:"));
  }

  void listsRegistersAndTheirOperations() {
    OpenRegister();
    const auto Window = MakeWindow();
    auto* Registers = Window->findChild<QComboBox*>("cbPrro");
    auto* Operations = Window->findChild<QComboBox*>("cbTypeOperation");
    // With "Всі" selected only the two all-register operations are offered; a single register gets
    // 11.
    QCOMPARE(Items(Registers), QStringList({"Всі", kFP}));
    QCOMPARE(Items(Operations), QStringList({"Вигрузити офлайн чеки (Всі ПРРО)",
                                             "Змінити користувача на операції \"Z-звіт\" (Всі ПРРО)"}));
    Registers->setCurrentIndex(1);
    QCOMPARE(Operations->count(), 11);
    QCOMPARE(Operations->itemText(10), QString("Налаштувати Z-звіт по рокзладу (ВІДКЛ.)"));
  }

  // The status through the window; the window as it then looks is kept as main-window.png in the
  // test's folder (the README shows it).
  void showsTheStatusOfARegister() {
    OpenRegister();
    const auto Window = MakeWindow();
    // Index 2 is the status operation for the selected register.
    const QString Memo = Run(*Window, kFP, 2);
    QVERIFY2(Memo.startsWith(QString("ПРРО ") + kFP + " дані на "), qPrintable(Memo));
    QVERIFY(Memo.contains("\nЗміна відкрита:  "));
    QVERIFY(Memo.contains("\nРежим: ОНЛАЙН\n"));
    QVERIFY(Memo.endsWith("К-ть резервних номерів: 600"));
    const QPixmap Picture = Window->grab();
    QCOMPARE(Picture.size(), QSize(619, 446));
    QVERIFY(Picture.save("main-window.png"));
  }

  void noRegistersNoOperation() {
    const auto Window = MakeWindow();
    QCOMPARE(Run(*Window, "Всі", 0), QString("Відсутні ПРРО"));
  }

  void asksThePasswordOnlyWhenOneIsSet() {
    OpenRegister();
    const auto Window = MakeWindow();
    TOperator Operator;
    // With no password set, the schedule asks only the confirmation and then the time. "9:5" comes
    // back as 9:05, the box's default is 22:00, and the item text shows the new time.
    Operator.Will(QString("ok"));     // the confirmation
    Operator.Will(QString("9:5"));    // the time
    QCOMPARE(Run(*Window, kFP, 10), QString("Z-звіт по розкладу ВКЛЮЧЕНИЙ. Час розкладу: 9:05"));
    QCOMPARE(Operator.Seen.size(), 2);
    QVERIFY(Operator.Seen[1].startsWith("Введіть час о котрій потрібно виконувати Z-звіт по розкладу | Час (гг:мм), "
                                        "приклад 22:15 | 22:00"));
    QCOMPARE(Window->findChild<QComboBox*>("cbTypeOperation")->itemText(10),
             QString("Налаштувати Z-звіт по рокзладу (Вкл. 9:05)"));

    SetOperatorPassword("s3cret");
    TOperator Wrong;
    Wrong.Will(QString("guess"));
    // A wrong password stops the operation after the masked box, with nothing asked beyond it.
    QCOMPARE(Run(*Window, kFP, 10), QString("Невірне кодове слово"));
    QCOMPARE(Wrong.Seen, QStringList({"Введіть кодове слово | Кодове слово |  | hidden"}));

    TOperator Right;
    Right.Will(QString("s3cret"));
    Right.Will(QString("ok"));
    // An empty time switches the schedule off and clears the stored time.
    Right.Will(QString(""));
    QCOMPARE(Run(*Window, kFP, 10), QString("Z-звіт по розкладу ВІДКЛЮЧЕНИЙ"));
    QCOMPARE(TParam::GetTimeScheduleZ(kFP), std::string());
  }

  void refusesBadScheduleTimes() {
    OpenRegister();
    const auto Window = MakeWindow();
    // Each malformed time is refused by name, and no schedule is stored.
    for (const QString Time : {"24:00", "12-30", "123:45"}) {
      TOperator Operator;
      Operator.Will(QString("ok"));
      Operator.Will(Time);
      QCOMPARE(Run(*Window, kFP, 10), "Некорректний час: " + Time);
    }
    QCOMPARE(TParam::GetTimeScheduleZ(kFP), std::string());
  }

  void theCodeWordCases() {
    OpenRegister();
    // An open offline session gives operation 6 something to reset. The expected code words come
    // from the configured "RESET" text, the register and the date.
    TParam::SetStartOfflineSession(kFP, common::Now());
    TParam::WriteConfig("CODE_WORD_RESET_OFFLINE", "RESET");
    const auto Window = MakeWindow();
    const QString Today = QString::fromStdString(shell::ExpectedCodeWord("RESET", kFP, common::Now()));
    const QString Yesterday =
        QString::fromStdString(shell::ExpectedCodeWord("RESET", kFP, common::Now() - std::chrono::hours(24)));
    const QList<QPair<QString, QString>> Cases{{"0123", "Невірне кодове слово"},
                                               {Yesterday, "Невірне кодове слово"},
                                               {Today, "Операція виконана успішно (4000000001)"},
                                               {Today, "Кодове слово було використане"}};
    // Yesterday's word is refused, today's works once, and reusing it is refused. The confirmation
    // question comes first, and the masked box last.
    for (const auto& [Answer, Memo] : Cases) {
      TOperator Operator;
      Operator.Will(QString("ok"));
      Operator.Will(Answer);
      QCOMPARE(Run(*Window, kFP, 6), Memo);
      QCOMPARE(Operator.Seen.front(), QString("Ви хочете скинути початок офлайн режиму для ФП 4000000001?"));
      QCOMPARE(Operator.Seen.back(), QString("Введіть кодове слово | Кодове слово |  | hidden"));
    }
    QVERIFY(!TParam::GetStartOfflineSession(kFP));
  }

  void refusesToDeleteARegisterWithOfflineChecks() {
    OpenRegister();
    // Offline priority keeps the sale as an offline check. Deletion (index 3) is then refused, and
    // the register stays in the list.
    TParam::SetOffModePriority(true);
    TParamList Params = Sale("5", "30.00");
    QVERIFY(TZelkor::Execute("check/sale", Params).Success);
    const auto Window = MakeWindow();
    QCOMPARE(Run(*Window, kFP, 3), QString("Присутні офлайн чеки для ПРРО 4000000001"));
    QCOMPARE(Items(Window->findChild<QComboBox*>("cbPrro")), QStringList({"Всі", kFP}));
  }

  void theUpdateSettingsRefuseAnEmptyWindowOfHours() {
    ui::TSettingUpdateFrm Dialog(nullptr);
    // In the fresh config the planner starts unchecked, so the hours are disabled.
    QVERIFY2(!Dialog.From()->isEnabled(), "the hours follow the planner switch");
    Dialog.Planner()->setChecked(true);
    QVERIFY(Dialog.From()->isEnabled() && Dialog.WorkDaysOnly()->isEnabled());
    Dialog.From()->setValue(11);
    Dialog.To()->setValue(11);
    // The operator answers the warning that Save raises. Save returns without accepting, so the
    // result stays Rejected and nothing is stored.
    TOperator Operator;
    Operator.Will(QString("ok"));
    Dialog.Save();
    QCOMPARE(Operator.Seen, QStringList({"Значення \"з\" не може бути більше або дорівнювати значенню \"по\""}));
    QCOMPARE(Dialog.result(), int(QDialog::Rejected));
    QVERIFY(!TParam::GetAutoUpdatePlanner());
    Dialog.From()->setValue(9);
    // With 9 below 11 the values are stored, and the dialog is accepted.
    Dialog.Save();
    QCOMPARE(Dialog.result(), int(QDialog::Accepted));
    QVERIFY(TParam::GetAutoUpdatePlanner());
    QCOMPARE(TParam::GetAutoUpdateFrom(), 9);
    QCOMPARE(TParam::GetAutoUpdateTo(), 11);
  }

  void closingHidesAndUnloadEnds() {
    const auto Window = MakeWindow();
    QSignalSpy Ended(Window.get(), &ui::TMainFrm::Ended);
    // A plain close only hides the window: no Ended signal, and the service keeps running.
    Window->close();
    QVERIFY(Window->isHidden());
    QCOMPARE(Ended.count(), 0);
    QVERIFY(!FServiceClosed);

    auto* Tray = Window->findChild<QSystemTrayIcon*>("TrayApp");
    QVERIFY(Tray);
    const QList<QAction*> TrayItems = Tray->contextMenu()->actions();
    QCOMPARE(TrayItems.front()->text(), QString("Відкрити"));
    TrayItems.front()->trigger();
    QVERIFY(Window->isVisible());
    QCOMPARE(TrayItems.back()->text(), QString("Вигрузити"));
    // No password is set, so "Вигрузити" ends at once. The service is closed, Ended fires once,
    // and the action is left disabled.
    TrayItems.back()->trigger();
    QCOMPARE(Ended.count(), 1);
    QVERIFY(FServiceClosed);
    QVERIFY(Window->isHidden());
    QVERIFY(!TrayItems.back()->isEnabled());
  }
};

QTEST_MAIN(TMainWindowTest)
#include "MainWindowTest.moc"
