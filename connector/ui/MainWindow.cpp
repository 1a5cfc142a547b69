/*
 * Builds Rivonex's main window and ties it to the service module, the stored settings and the
 * shell's service operations. The constructor's order matters: the memo exists before the start
 * lines are written, and the service starts before the app id is shown. Each operation, switch or
 * sibling launch asks the operator through a fresh Prompts() object and writes its outcome lines
 * to the memo. A close request only hides the window until EndProgram sets FCanClose. After that,
 * closeEvent shuts the service down, hides the tray icon and emits Ended.
 */
#include "common/ui/ProgramIcon.h"
#include "connector/ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

#include "common/Encoding.h"
#include "common/Errors.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "connector/shell/DesktopItems.h"
#include "connector/shell/ServiceOperations.h"
#include "connector/shell/StartMemo.h"
#include "connector/store/TParam.h"
#include "connector/ui/UpdateSettings.h"
#include "connector/ui/WindowPrompts.h"
#include "connector/update/Updater.h"

namespace rivonex::ui {

namespace TParam = store::TParam;

namespace {

// The window is fixed at this size, so a grab of it is always 619 by 446.
constexpr int kClientWidth = 619;
constexpr int kClientHeight = 446;
constexpr const char* kUpdateHistoryUrl = "https://rivonex.ua/updates";
constexpr const char* kManualUrl = "https://rivonex.ua/manual";

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// The program's icon: a white "R" on blue.
QIcon ProgramIcon() { return common::ui::ProgramIcon('R', QColor(0x1f, 0x5f, 0xa8)); }

}  // namespace

// BuildControls must run before WriteMemo, because FLog is created there. The app id is read after
// StartServiceModule, which may create it.
TMainFrm::TMainFrm(TMainWindowSetup ASetup) : FSetup(std::move(ASetup)) {
  setWindowTitle(Q("Rivonex " + FSetup.Version + (FSetup.TestMode ? " ТЕСТУВАННЯ" : "")));
  setWindowIcon(ProgramIcon());
  BuildControls();
  WriteMemo(shell::StartMemoLines(FSetup.Version, TParam::GetLocalPort()));
  StartServiceModule();
  BuildMenus();
  BuildTray();
  FAppIdPanel->setText(Q(TParam::GetAppId()));
  RefreshRegisters();
  // The window is shown only when neither the AUTO_HIDE setting nor the argument asks to hide it.
  // Otherwise it starts in the tray alone.
  if (!TParam::GetAutoHide() && !FSetup.AutoHideArgument) show();
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::BuildControls() {
  setFixedSize(kClientWidth, kClientHeight);
  // Every widget has a Qt parent, which owns it. The object names are what findChild looks them up
  // by.
  auto* Central = new QWidget(this);
  auto* Layout = new QVBoxLayout(Central);
  auto* Row = new QHBoxLayout;
  FRegisters = new QComboBox(Central);
  FRegisters->setObjectName("cbPrro");
  auto* Refresh = new QPushButton("О", Central);
  Refresh->setObjectName("btnRefreshListPrro");
  Refresh->setToolTip("Оновити список ПРРО");
  Refresh->setFixedWidth(28);
  FOperations = new QComboBox(Central);
  FOperations->setObjectName("cbTypeOperation");
  auto* Execute = new QPushButton("Виконати", Central);
  Execute->setObjectName("btnExecute");
  // The "#" link only exists to make the label clickable: any activation calls CheckNewInst.
  auto* CheckUpdate = new QLabel("<a href=\"#\">Перевірити оновлення</a>", Central);
  CheckUpdate->setObjectName("lbNewVersion");
  CheckUpdate->setAlignment(Qt::AlignRight);
  connect(CheckUpdate, &QLabel::linkActivated, this, &TMainFrm::CheckNewInst);
  Layout->addWidget(CheckUpdate);
  Row->addWidget(FRegisters);
  Row->addWidget(Refresh);
  Row->addWidget(FOperations, 1);
  Row->addWidget(Execute);
  Layout->addLayout(Row);
  FLog = new QPlainTextEdit(Central);
  FLog->setObjectName("mLog");
  FLog->setReadOnly(true);
  FLog->setContextMenuPolicy(Qt::CustomContextMenu);
  Layout->addWidget(FLog);
  setCentralWidget(Central);

  // One action, owned by FLog, is reused by every context menu the lambda builds on the stack.
  auto* ReadLogAction = new QAction("Зчитати лог", FLog);
  ReadLogAction->setObjectName("actReadLog");
  connect(ReadLogAction, &QAction::triggered, this, &TMainFrm::ReadLog);
  connect(FLog, &QWidget::customContextMenuRequested, this, [this, ReadLogAction](const QPoint& APoint) {
    QMenu Menu(this);
    Menu.addAction(ReadLogAction);
    Menu.exec(FLog->mapToGlobal(APoint));
  });
  connect(Refresh, &QPushButton::clicked, this, &TMainFrm::RefreshRegisters);
  connect(Execute, &QPushButton::clicked, this, &TMainFrm::ExecuteOperation);
  // Choosing another register refills the operation list for it.
  connect(FRegisters, &QComboBox::currentIndexChanged, this, &TMainFrm::RefreshOperations);

  statusBar()->setObjectName("MainStatus");
  FAppIdPanel = new QLabel(this);
  FAppIdPanel->setMinimumWidth(250);
  statusBar()->addWidget(FAppIdPanel);
  // Two further status panels, 200 and 150 wide, that nothing here fills.
  for (const int Width : {200, 150}) {
    auto* Panel = new QLabel(this);
    Panel->setMinimumWidth(Width);
    statusBar()->addWidget(Panel);
  }
}

// EFatalStartup propagates out of the constructor. Any other startup error only becomes a
// timestamped memo line, and FService then stays empty, which closeEvent allows for.
void TMainFrm::StartServiceModule() {
  try {
    FService = FSetup.StartService();
    // A new GUID is stored only when no app id exists and the service started without throwing.
    if (TParam::GetAppId().empty()) TParam::SetAppId(common::NewGuidText());
  } catch (const common::EFatalStartup&) {
    throw;  // a taken port or a read-only database ends the program
  } catch (const std::exception& E) {
    WriteMemo({QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss.zzz").toStdString() + " " + E.what()});
  }
}

// The check mark has already flipped when triggered fires. A refused password flips it back with
// !AOn and never calls AStore, so the menu and the stored value stay in step.
QAction* TMainFrm::AddSwitch(QMenu* AMenu, const QString& AText, bool AChecked, bool AProtected,
                             std::function<void(bool)> AStore) {
  QAction* Action = AMenu->addAction(AText);
  Action->setCheckable(true);
  Action->setChecked(AChecked);
  connect(Action, &QAction::triggered, this, [this, Action, AProtected, Store = std::move(AStore)](bool AOn) {
    if (AProtected && !shell::OperatorPasswordAccepted(*Prompts())) {
      Action->setChecked(!AOn);
      WriteMemo({"Невірне кодове слово"});
      return;
    }
    Store(AOn);
  });
  return Action;
}

void TMainFrm::BuildMenus() {
  QMenu* Settings = menuBar()->addMenu("Налаштування");
  connect(Settings->addAction("Оновлення..."), &QAction::triggered, this, &TMainFrm::EditUpdateSettings);
  Settings->addSeparator();
  AddSwitch(Settings, "Офлайн режим", TParam::GetOffModePriority(), true, [](bool AOn) { TParam::SetOffModePriority(AOn); });
  AddSwitch(Settings, "Автооновлення", TParam::GetAutoUpdate(), true, [](bool AOn) { TParam::SetAutoUpdate(AOn); });
  // The autorun state comes from the shell rather than from TParam, and the lines SetAutorun
  // returns go to the memo.
  AddSwitch(Settings, "Автозапуск", shell::AutorunIsSet(), true, [this](bool AOn) { WriteMemo(shell::SetAutorun(AOn)); });
  AddSwitch(Settings, "Жирний шрифт (шаблони)", TParam::GetCheckAllFontBold(), true,
            [](bool AOn) { TParam::SetCheckAllFontBold(AOn); });
  // This and the next switch have AProtected false, so they change without the password.
  AddSwitch(Settings, "Відобразити вхідні дані", TParam::GetViewInputData(), false,
            [](bool AOn) { TParam::SetViewInputData(AOn); });
  AddSwitch(Settings, "Згортати вікно в трей при запуску", TParam::GetAutoHide(), false,
            [](bool AOn) { TParam::SetAutoHide(AOn); });

  QMenu* Siblings = menuBar()->addMenu("Orvane");
  connect(Siblings->addAction("Quedrin"), &QAction::triggered, this, [this] { ShowSibling("quedrin"); });
  connect(Siblings->addAction("Ostavel"), &QAction::triggered, this, &TMainFrm::ShowOstavel);
  connect(Siblings->addAction("Tolvane"), &QAction::triggered, this, [this] { ShowSibling("tolvane"); });

  QMenu* Links = menuBar()->addMenu("Посилання");
  connect(Links->addAction("Історія оновлень"), &QAction::triggered, this,
          [] { QDesktopServices::openUrl(QUrl(kUpdateHistoryUrl)); });
  connect(Links->addAction("Інструкція Rivonex"), &QAction::triggered, this,
          [] { QDesktopServices::openUrl(QUrl(kManualUrl)); });
}

void TMainFrm::BuildTray() {
  FTray = new QSystemTrayIcon(windowIcon(), this);
  FTray->setObjectName("TrayApp");
  auto* Menu = new QMenu(this);
  QAction* Open = Menu->addAction("Відкрити");
  Menu->addSeparator();
  FUnloadAction = Menu->addAction("Вигрузити");
  // Brings the window back from hidden or minimised and to the front. Both "Відкрити" and a tray
  // double-click share it.
  const auto ShowWindow = [this] {
    showNormal();
    raise();
    activateWindow();
  };
  connect(Open, &QAction::triggered, this, ShowWindow);
  connect(FUnloadAction, &QAction::triggered, this, &TMainFrm::Unload);
  connect(FTray, &QSystemTrayIcon::activated, this, [ShowWindow](QSystemTrayIcon::ActivationReason AReason) {
    if (AReason == QSystemTrayIcon::DoubleClick) ShowWindow();
  });
  FTray->setContextMenu(Menu);
  FTray->show();
}

// Each call makes a new prompts object. A setup's MakePrompts replaces the window's own dialogs.
std::unique_ptr<shell::TOperatorPrompts> TMainFrm::Prompts() {
  if (FSetup.MakePrompts) return FSetup.MakePrompts(this);
  return std::make_unique<TWindowPrompts>(this);
}

void TMainFrm::WriteMemo(const std::vector<std::string>& ALines) {
  for (const std::string& Line : ALines) FLog->appendPlainText(Q(Line));
}

void TMainFrm::RefreshRegisters() {
  // The blocker keeps clear() and addItem() from firing RefreshOperations on every change. It is
  // called once explicitly at the end.
  const QSignalBlocker Quiet(FRegisters);
  FRegisters->clear();
  FRegisters->addItem(shell::kAllRegisters);
  for (const std::string& Register : shell::KnownRegisters()) FRegisters->addItem(Q(Register));
  FRegisters->setCurrentIndex(0);
  RefreshOperations();
}

void TMainFrm::RefreshOperations() {
  // The selected index survives the refill when it still fits. For example, 10 stays selected
  // while the list keeps 11 items; otherwise selection falls back to 0.
  const int Kept = FOperations->currentIndex();
  FOperations->clear();
  for (const std::string& Text : shell::OperationTexts(FRegisters->currentText().toStdString())) FOperations->addItem(Q(Text));
  FOperations->setCurrentIndex(Kept >= 0 && Kept < FOperations->count() ? Kept : 0);
}

void TMainFrm::ExecuteOperation() {
  FLog->clear();
  // The list index is cast directly to TServiceOperation, so entry i of OperationTexts runs
  // operation i.
  const auto Operation = static_cast<shell::TServiceOperation>(FOperations->currentIndex());
  const shell::TOperationOutcome Outcome =
      shell::ExecuteServiceOperation(Operation, FRegisters->currentText().toStdString(), *Prompts());
  WriteMemo(Outcome.Memo);
  // The register list is rebuilt only when a deletion actually ran. The schedule operation
  // refreshes the list so its item text shows the new schedule.
  if (Operation == shell::TServiceOperation::soDeleteRegister && Outcome.Ran) RefreshRegisters();
  if (Operation == shell::TServiceOperation::soScheduleZ) RefreshOperations();
}

void TMainFrm::ReadLog() {
  common::TLoggerThread* Logger = common::Process().Log();
  // Without a logger thread the memo is emptied. The scroll that follows shows the newest log
  // lines.
  FLog->setPlainText(Logger ? QString::fromStdString(Logger->GetData()) : QString());
  FLog->verticalScrollBar()->setValue(FLog->verticalScrollBar()->maximum());
}

void TMainFrm::ShowSibling(const std::string& ASibling) {
  WriteMemo(shell::ShowOrStartSibling(ASibling, *Prompts()).Memo);
}

void TMainFrm::ShowOstavel() {
  // A file is asked for only while no path is stored. Cancelling leaves the setting empty, so the
  // next click asks again.
  if (TParam::GetPathSign().empty()) {
    const QString Picked = QFileDialog::getOpenFileName(this, "Ostavel", QString(), "Ostavel (Ostavel Ostavel.exe ostavel)");
    if (Picked.isEmpty()) return;
    TParam::SetPathSign(Picked.toStdString());
  }
  try {
    WriteMemo(shell::ShowOrStartProgram("Ostavel", TParam::GetPathSign()));
  } catch (const std::exception& E) {
    WriteMemo({std::string("Ostavel: ") + E.what()});
  }
}

void TMainFrm::EditUpdateSettings() {
  if (!shell::OperatorPasswordAccepted(*Prompts())) {
    WriteMemo({"Невірне кодове слово"});
    return;
  }
  TSettingUpdateFrm Dialog(this);
  Dialog.exec();
}

void TMainFrm::CheckNewInst() {
  // The window stays disabled during the blocking check. Asking is captured by reference, which
  // holds because CheckForUpdate returns before Asking goes out of scope.
  setEnabled(false);
  std::unique_ptr<shell::TOperatorPrompts> Asking = Prompts();
  const update::TUpdateCheck Check = update::CheckForUpdate(
      {"CheckNewInst: ", shell::ProgramPath().parent_path(),
       [&Asking](const std::string& AQuestion) { return Asking->Confirm(AQuestion); }});
  setEnabled(true);
  // "No update" is reported in a message box. Every other result writes its memo and may request a
  // restart.
  if (Check.Result == update::TUpdateResult::urNoUpdate) {
    QMessageBox::information(this, windowTitle(), "Нова версія відсутня");
    return;
  }
  WriteMemo(Check.Memo);
  if (Check.Restart) update::RequestRestart();
}

void TMainFrm::Unload() {
  if (!shell::OperatorPasswordAccepted(*Prompts())) {
    QMessageBox::warning(this, windowTitle(), "Невірне кодове слово");
    return;
  }
  // The action is disabled so a second press cannot start the shutdown again.
  FUnloadAction->setEnabled(false);
  EndProgram();
}

void TMainFrm::EndProgram() {
  FCanClose = true;
  close();
}

// Until EndProgram has set FCanClose, closing only hides the window and the program keeps running
// in the tray.
void TMainFrm::closeEvent(QCloseEvent* AEvent) {
  if (!FCanClose) {
    hide();
    AEvent->ignore();
    return;
  }
  WriteMemo({"Виконується закриття програми ...", "Це може зайняти до 30 секунд часу"});
  // Lets the two lines paint before Close blocks the event loop.
  QApplication::processEvents();
  try {
    // FService is empty when startup failed. Errors from Close go to the memo, and the window
    // still closes and emits Ended.
    if (FService) FService->Close();
    FService.reset();
  } catch (const std::exception& E) {
    WriteMemo({std::string("Close: ") + E.what()});
  }
  if (FTray) FTray->hide();
  AEvent->accept();
  emit Ended();
}

}  // namespace rivonex::ui
