// The window's service operations on a store in a temporary folder with the sandbox as the cloud:
// their texts, the operator password, the one-day code word, the schedule answers, the status,
// deletion, the Z report and the PDF exports.

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "common/Encoding.h"
#include "connector/engine/OfflineSender.h"
#include "connector/engine/tests/EngineWorld.h"
#include "connector/engine/tests/OfflineSteps.h"
#include "connector/shell/CodeWord.h"
#include "connector/shell/ScheduleZ.h"
#include "connector/shell/ServiceOperations.h"

using namespace rivonex::engine;
using namespace rivonex::shell;
using namespace common;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The operator's answers, given beforehand; every question asked is noted.
struct TScriptedPrompts final : TOperatorPrompts {
  // Each prompt notes its question in Asked and returns the answer set beforehand; ConfirmAnswer
  // defaults to true, so an operation goes ahead unless a test declines it.
  bool Confirm(const std::string& AQuestion) override {
    Asked.push_back("confirm: " + AQuestion);
    return ConfirmAnswer;
  }
  // An answer left unset comes back as nullopt, which the operation takes the way it takes a
  // cancelled dialog.
  std::optional<std::string> AskPassword() override {
    Asked.emplace_back("password");
    return Password;
  }
  std::optional<std::string> AskCodeWord() override {
    Asked.emplace_back("code word");
    return CodeWord;
  }
  // Caption, prompt and default are joined with " | " so that one string can check the whole
  // dialog, as TheScheduleAnswers does.
  std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                     const std::string& ADefault) override {
    Asked.push_back("text: " + ACaption + " | " + APrompt + " | " + ADefault);
    return Text;
  }
  std::optional<std::filesystem::path> PickFolder() override {
    Asked.emplace_back("folder");
    return Folder;
  }
  std::optional<TTokenPair> AskTokens() override {
    Asked.emplace_back("tokens");
    return Tokens;
  }

  bool ConfirmAnswer = true;
  std::optional<std::string> Password, CodeWord, Text;
  std::optional<std::filesystem::path> Folder;
  std::optional<TTokenPair> Tokens;
  // Every question in the order asked, tagged by its kind, so a test can check both what was asked
  // and that nothing was.
  std::vector<std::string> Asked;
};

// The user's folders in the test's own temporary folder: registry.ini lives there.
struct TUserFolders {
  // Points XDG_CONFIG_HOME at the temporary folder so that registry.ini is read and written there;
  // the destructor leaves the variable unset.
  TUserFolders() { setenv("XDG_CONFIG_HOME", Dir.Path().c_str(), 1); }
  ~TUserFolders() { unsetenv("XDG_CONFIG_HOME"); }
  // Writes the value "sa" under the SOFTWARE\Rivonex section, which ServiceOperations.h names as
  // the operator password.
  void SetOperatorPassword(const std::string& APassword) const {
    std::filesystem::create_directories(Dir.Path() / "Rivonex");
    std::ofstream(Dir.Path() / "Rivonex" / "registry.ini") << "[SOFTWARE\\Rivonex]\nsa=" << APassword << "\n";
  }
  testsupport::TTempDir Dir;
};

// The engine's test world plus the user folders; TWorld is built first and Folders after it, and
// they are destroyed in reverse.
struct TShellWorld : TWorld {
  TUserFolders Folders;
};

// A register that worked online, then sold offline with the offline mode setting on.
void SellOffline() {
  // With the offline mode setting on, the next sale is kept as an offline check. Callers wrap this
  // helper in ASSERT_NO_FATAL_FAILURE because the ASSERT only leaves the helper.
  OpenOnline();
  TParam::SetOffModePriority(true);
  TParamList Params = Sale("5", "30.00");
  ASSERT_TRUE(TZelkor::Execute("check/sale", Params).Success);
}

TOperationOutcome Execute(TServiceOperation AOperation, const std::string& ASelection, TScriptedPrompts& APrompts) {
  return ExecuteServiceOperation(AOperation, ASelection, APrompts);
}

// An hour of 0 to 23 and a minute of 0 to 59 are accepted and stored with an unpadded hour and a
// two-digit minute: "09:05" becomes "9:05" and "0:0" becomes "0:00". Spaces, signs, extra fields,
// three-digit hours and trailing letters are refused.
TEST(ScheduleTime, AcceptsAnHourAndMinutesAndRefusesTheRest) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> Cases{
      {"9:5", "9:05"},       {"09:05", "9:05"},    {"22:15", "22:15"},   {"0:0", "0:00"},      {"23:59", "23:59"},
      {"24:00", std::nullopt}, {"12-30", std::nullopt}, {"123:45", std::nullopt}, {"9:60", std::nullopt},
      {":5", std::nullopt},  {"9:", std::nullopt}, {" 9:05", std::nullopt}, {"-1:05", std::nullopt}, {"9:5a", std::nullopt},
      {"1:2:3", std::nullopt}};
  for (const auto& [Answer, Stored] : Cases) EXPECT_EQ(ScheduleTime(Answer), Stored) << Answer;
}

TEST(CodeWord, ValidForOneOperationOnOneSelectionOnOneDay) {
  const TDateTime Today = UnixToLocal(kMorningUnix);
  const std::string Valid = ExpectedCodeWord("ZUSER", kFP, Today);
  // The word is the MD5 hex of the setting's word, the selection and the day written as ddmmyyyy.
  EXPECT_EQ(Valid, Md5Hex(std::string("ZUSER") + kFP + "14122026"));
  EXPECT_EQ(CheckCodeWord(Valid, "ZUSER", kFP, Today, ""), TCodeWordVerdict::cwAccepted);
  // The last argument is the last used key. A word equal to it is reused, so a valid word works
  // once.
  EXPECT_EQ(CheckCodeWord(Valid, "ZUSER", kFP, Today, Valid), TCodeWordVerdict::cwReused);
  EXPECT_EQ(CheckCodeWord(Valid, "OTHER", kFP, Today, ""), TCodeWordVerdict::cwWrong);
  EXPECT_EQ(CheckCodeWord(Valid, "ZUSER", "Всі", Today, ""), TCodeWordVerdict::cwWrong);
  const std::string Yesterdays = ExpectedCodeWord("ZUSER", kFP, Today - std::chrono::hours(24));
  // A word from another day is wrong even when it equals the last used key, so the day mismatch
  // outranks the reuse verdict.
  EXPECT_EQ(CheckCodeWord(Yesterdays, "ZUSER", kFP, Today, Yesterdays), TCodeWordVerdict::cwWrong);
}

// With "Всі" the list has two items. With a register it has eleven, whose positions match the
// TServiceOperation values.
TEST(ServiceOperations, TheListHasTheRegistersOperationsOnlyForARegister) {
  TShellWorld World;
  EXPECT_THAT(OperationTexts(kAllRegisters),
              ElementsAre("Вигрузити офлайн чеки (Всі ПРРО)", "Змінити користувача на операції \"Z-звіт\" (Всі ПРРО)"));
  const std::vector<std::string> ForRegister = OperationTexts(kFP);
  ASSERT_EQ(ForRegister.size(), 11u);
  EXPECT_EQ(ForRegister[2], "Статус ПРРО");
  EXPECT_EQ(ForRegister[9], "Вигрузити офлайн чеки в папку (PDF)");
  EXPECT_EQ(ForRegister[10], "Налаштувати Z-звіт по рокзладу (ВІДКЛ.)");
  // The label at position 10 shows the stored schedule time, or that the schedule is off when none
  // is stored.
  TParam::SetTimeScheduleZ(kFP, "9:05");
  EXPECT_EQ(OperationTexts(kFP)[10], "Налаштувати Z-звіт по рокзладу (Вкл. 9:05)");
}

TEST(ServiceOperations, NothingRunsWithoutARegister) {
  TShellWorld World;
  TScriptedPrompts Prompts;
  // With no register in the store, the upload over all registers refuses and leaves the engine's
  // send-now flag unset.
  const TOperationOutcome Outcome = Execute(TServiceOperation::soUpload, kAllRegisters, Prompts);
  EXPECT_FALSE(Outcome.Ran);
  EXPECT_THAT(Outcome.Memo, ElementsAre("Відсутні ПРРО"));
  EXPECT_FALSE(World.Engine.Flags().SendOfflineNow);
}

TEST(ServiceOperations, TheOperatorPasswordGuardsProtectedOperationsOnlyWhenSet) {
  TShellWorld World;
  // No password is set yet, so the schedule runs without asking one.
  OpenOnline();
  {
    TScriptedPrompts Prompts;
    Prompts.Text = "9:05";
    EXPECT_TRUE(Execute(TServiceOperation::soScheduleZ, kFP, Prompts).Ran);
    EXPECT_THAT(Prompts.Asked, ::testing::Not(::testing::Contains("password"))) << "no password set, none asked";
  }
  World.Folders.SetOperatorPassword("s3cret");
  TScriptedPrompts Wrong;
  Wrong.Password = "guess";
  Wrong.Text = "10:00";
  // A wrong password is refused with the same memo line as a wrong code word, and the stored
  // schedule stays at the earlier 9:05.
  const TOperationOutcome Refused = Execute(TServiceOperation::soScheduleZ, kFP, Wrong);
  EXPECT_FALSE(Refused.Ran);
  EXPECT_THAT(Refused.Memo, ElementsAre("Невірне кодове слово"));
  EXPECT_EQ(TParam::GetTimeScheduleZ(kFP), "9:05") << "nothing changed";

  TScriptedPrompts Status;  // the status and the upload ask no password
  EXPECT_TRUE(Execute(TServiceOperation::soStatus, kFP, Status).Ran);
  EXPECT_TRUE(Status.Asked.empty());

  TScriptedPrompts Right;
  Right.Password = "s3cret";
  Right.Text = "10:00";
  // The correct password lets the same operation store the new time.
  EXPECT_TRUE(Execute(TServiceOperation::soScheduleZ, kFP, Right).Ran);
  EXPECT_EQ(TParam::GetTimeScheduleZ(kFP), "10:00");
}

TEST(ServiceOperations, TheScheduleAnswers) {
  TShellWorld World;
  OpenOnline();
  struct TCase {
    std::optional<std::string> Answer;
    bool Ran;
    std::vector<std::string> Memo;
    std::string Stored;
  };
  const std::vector<TCase> Cases{
      {"9:5", true, {"Z-звіт по розкладу ВКЛЮЧЕНИЙ. Час розкладу: 9:05"}, "9:05"},
      {"24:00", false, {"Некорректний час: 24:00"}, "9:05"},
      {"12-30", false, {"Некорректний час: 12-30"}, "9:05"},
      {"123:45", false, {"Некорректний час: 123:45"}, "9:05"},
      {std::nullopt, false, {}, "9:05"},  // Cancel
      {"", true, {"Z-звіт по розкладу ВІДКЛЮЧЕНИЙ"}, ""},
  };
  // All cases share one world and run in order. After the first case stores 9:05, each refusal and
  // the cancel leave it in place, and the empty answer switches the schedule off and clears it.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Answer.value_or("<cancel>"));
    TScriptedPrompts Prompts;
    Prompts.Text = Case.Answer;
    const TOperationOutcome Outcome = Execute(TServiceOperation::soScheduleZ, kFP, Prompts);
    EXPECT_EQ(Outcome.Ran, Case.Ran);
    EXPECT_EQ(Outcome.Memo, Case.Memo);
    EXPECT_EQ(TParam::GetTimeScheduleZ(kFP), Case.Stored);
  }
  // The exact dialog: a confirmation that names the register, then the time prompt with 22:00 as
  // its default.
  TScriptedPrompts Asked;
  Asked.Text = "";
  Execute(TServiceOperation::soScheduleZ, kFP, Asked);
  EXPECT_THAT(Asked.Asked,
              ElementsAre("confirm: Ви хочете виконати налаштування Z-звіт по розкладу для \"4000000001\"?\r\n\r\nДля "
                          "віключення розкладу необхідно залишити поле пустим",
                          "text: Введіть час о котрій потрібно виконувати Z-звіт по розкладу | Час (гг:мм), приклад "
                          "22:15 | 22:00"));
}

TEST(ServiceOperations, TheStatusOfARegister) {
  TShellWorld World;
  OpenOnline();
  // The clock moves 2 hours 5 minutes past the shift's opening, so the shift's age reads "02 годин
  // 05 хвилин".
  World.Clock.Advance(2h + 5min);
  TScriptedPrompts Prompts;
  EXPECT_THAT(Execute(TServiceOperation::soStatus, kFP, Prompts).Memo,
              ElementsAre("ПРРО 4000000001 дані на 14.12.2026 11:05:00", "",
                          "Зміна відкрита:  14.12.2026 09:00:00 (02 годин 05 хвилин)", "", "Режим: ОНЛАЙН", "",
                          "К-ть резервних номерів: 600"));
  // An offline start 90 minutes back makes the status show offline mode, the offline start with
  // "01 годин 30 хвилин" and the count of offline checks.
  TParam::SetStartOfflineSession(kFP, Now() - 90min);
  EXPECT_THAT(Execute(TServiceOperation::soStatus, kFP, Prompts).Memo,
              ElementsAre("ПРРО 4000000001 дані на 14.12.2026 11:05:00", "",
                          "Зміна відкрита:  14.12.2026 09:00:00 (02 годин 05 хвилин)", "", "Режим: ОФЛАЙН",
                          "Початок офлайн режиму: 14.12.2026 09:35:00 (01 годин 30 хвилин)", "К-ть офлайн чеків: 0", "",
                          "К-ть резервних номерів: 600"));
}

TEST(ServiceOperations, ARegisterWithOfflineChecksIsNotDeleted) {
  TShellWorld World;
  ASSERT_NO_FATAL_FAILURE(SellOffline());

  TScriptedPrompts Prompts;
  // Waiting offline checks refuse the deletion before any confirmation is asked, and the check
  // stays stored.
  const TOperationOutcome Refused = Execute(TServiceOperation::soDeleteRegister, kFP, Prompts);
  EXPECT_FALSE(Refused.Ran);
  EXPECT_THAT(Refused.Memo, ElementsAre("Присутні офлайн чеки для ПРРО 4000000001"));
  EXPECT_TRUE(Prompts.Asked.empty()) << "refused before the confirmation";
  EXPECT_EQ(TDBConnect::GetCountOffChecks(kFP), 1);

  // Once the offline checks are sent, the deletion gets as far as the confirmation, and declining
  // it keeps the register.
  DoSendOffChecks();
  ASSERT_EQ(TDBConnect::GetCountOffChecks(kFP), 0);
  TScriptedPrompts Declined;
  Declined.ConfirmAnswer = false;
  EXPECT_FALSE(Execute(TServiceOperation::soDeleteRegister, kFP, Declined).Ran);
  EXPECT_THAT(Declined.Asked, ElementsAre("confirm: Ви хочете видалити ПРРО з номером 4000000001"));
  EXPECT_EQ(TDBConnect::GetListFP().Size(), 1u);

  TScriptedPrompts Confirmed;
  // A confirmed deletion removes the register and its current shift's checks.
  EXPECT_TRUE(Execute(TServiceOperation::soDeleteRegister, kFP, Confirmed).Ran);
  EXPECT_TRUE(TDBConnect::GetListFP().Empty());
  EXPECT_EQ(TDBConnect::GetCountCheckForCurrrentSession(kFP), 0);
}

TEST(ServiceOperations, TheZReportNeedsAnOpenShift) {
  TShellWorld World;
  OpenOnline();
  TScriptedPrompts Prompts;
  EXPECT_TRUE(Execute(TServiceOperation::soZReport, kFP, Prompts).Ran);
  EXPECT_THAT(Prompts.Asked, ElementsAre("confirm: Ви хочете виконати Z-звіт для \"4000000001\"?"));
  EXPECT_EQ(TDBConnect::GetCountCheckForCurrrentSession(kFP), 0) << "closed";
  // The first Z report closed the shift, so a second one finds no open shift and refuses.
  const TOperationOutcome Again = Execute(TServiceOperation::soZReport, kFP, Prompts);
  EXPECT_FALSE(Again.Ran);
  EXPECT_THAT(Again.Memo, ElementsAre("Не відкрита зміна для 4000000001"));
}

// The four operations unlocked by the day's code word: each case in its words and effect.
TEST(ServiceOperations, TheOneDayCodeWord) {
  // Setting is the config key holding the day's word, Arrange puts the register into the state the
  // operation acts on, and Done checks that the effect took place.
  struct TOperationCase {
    TServiceOperation Operation;
    const char* Setting;
    const char* Question;
    std::string Selection;
    std::function<void()> Arrange;
    std::function<bool()> Done;
  };
  const std::vector<TOperationCase> Operations{
      {TServiceOperation::soAllowZUser, "CODE_WORD_Z_USER",
       "Ви хочете дозволити змінити користувача на операції \"Z-звіт\" для ФП Всі?", kAllRegisters, [] {},
       [] { return !rivonex::Context().Engine().Flags().OneCashierForZ; }},
      {TServiceOperation::soDeleteOffline, "CODE_WORD_DELETE_OFFLINE",
       "Ви хочете видалити офлайн чеки та продажі для ФП 4000000001?", kFP,
       [] { TParam::SetStartOfflineSession(kFP, Now()); },
       [] { return TDBConnect::GetCountCheckForCurrrentSession(kFP) == 0 && !TParam::GetStartOfflineSession(kFP); }},
      {TServiceOperation::soResetOffline, "CODE_WORD_RESET_OFFLINE",
       "Ви хочете скинути початок офлайн режиму для ФП 4000000001?", kFP,
       [] { TParam::SetStartOfflineSession(kFP, Now()); }, [] { return !TParam::GetStartOfflineSession(kFP); }},
      {TServiceOperation::soReplaceToken, "CODE_WORD_REPLACE_TOKEN", "Ви хочете замінити токен для ФП 4000000001?", kFP,
       [] {}, [] { return rivonex::Context().Engine().TokenReplacements().Find("old-token") == "new-token"; }},
  };
  // Each case gets a fresh world, so no setting or used key carries over from the case before.
  for (const TOperationCase& Case : Operations) {
    SCOPED_TRACE(Case.Setting);
    TShellWorld World;
    OpenOnline();
    Case.Arrange();
    // Tokens are supplied on every run, although only token replacement asks for them.
    const auto Run = [&](std::optional<std::string> ACodeWord) {
      TScriptedPrompts Prompts;
      Prompts.CodeWord = std::move(ACodeWord);
      Prompts.Tokens = TTokenPair{"old-token", "new-token"};
      return Execute(Case.Operation, Case.Selection, Prompts);
    };

    // While the config key is unset, the operation stays refused and the memo names the key.
    const TOperationOutcome Unset = Run("anything");
    EXPECT_FALSE(Unset.Ran);
    EXPECT_THAT(Unset.Memo, ElementsAre(HasSubstr(Case.Setting))) << "no word set: the operation stays locked";

    TParam::WriteConfig(Case.Setting, "WORD");
    // The expected word is built from the setting's value "WORD", not from the operation's name.
    const std::string Valid = ExpectedCodeWord("WORD", Case.Selection, Now());
    EXPECT_THAT(Run("0123").Memo, ElementsAre("Невірне кодове слово"));
    EXPECT_THAT(Run(ExpectedCodeWord("WORD", Case.Selection, Now() - std::chrono::hours(24))).Memo,
                ElementsAre("Невірне кодове слово"))
        << "yesterday's";
    // A wrong word and yesterday's word are refused alike, and neither has any effect.
    EXPECT_FALSE(Case.Done()) << "nothing happened yet";

    TScriptedPrompts Prompts;
    Prompts.CodeWord = Valid;
    Prompts.Tokens = TTokenPair{"old-token", "new-token"};
    // A valid word asks the operation's confirmation first, runs it, names the selection in the
    // memo and is stored as the used key.
    const TOperationOutcome Accepted = Execute(Case.Operation, Case.Selection, Prompts);
    EXPECT_TRUE(Accepted.Ran);
    EXPECT_THAT(Accepted.Memo, ElementsAre("Операція виконана успішно (" + Case.Selection + ")"));
    EXPECT_EQ(Prompts.Asked.front(), std::string("confirm: ") + Case.Question);
    EXPECT_TRUE(Case.Done());
    EXPECT_EQ(TParam::GetUsedKey(), Valid);

    // The same word on the same day is then refused as already used.
    EXPECT_THAT(Run(Valid).Memo, ElementsAre("Кодове слово було використане"));
  }
}

TEST(ServiceOperations, ResetOfflineIsRefusedWhileOfflineChecksWait) {
  TShellWorld World;
  ASSERT_NO_FATAL_FAILURE(SellOffline());
  TParam::WriteConfig("CODE_WORD_RESET_OFFLINE", "WORD");
  TScriptedPrompts Prompts;
  Prompts.CodeWord = ExpectedCodeWord("WORD", kFP, Now());
  // A valid word still cannot reset the offline start while offline checks wait. The used key
  // stays empty, so the word is marked used only once the operation goes ahead.
  const TOperationOutcome Outcome = Execute(TServiceOperation::soResetOffline, kFP, Prompts);
  EXPECT_FALSE(Outcome.Ran);
  EXPECT_THAT(Outcome.Memo, ElementsAre("Присутні офлайн чеки для ПРРО 4000000001"));
  EXPECT_TRUE(TParam::GetStartOfflineSession(kFP));
  EXPECT_EQ(TParam::GetUsedKey(), "") << "the code word stays unused";
}

// The PDFs of the shift's sales and of the offline checks, named by their date and fiscal number.
TEST(ServiceOperations, ExportsPdfsIntoAFolder) {
  TShellWorld World;
  OpenOnline();
  TParamList Online = Sale("4", "12.00");
  ASSERT_TRUE(TZelkor::Execute("check/sale", Online).Success);
  // The offline sale is made 10 minutes later. Its file name is its date and time followed by its
  // order number.
  TParam::SetOffModePriority(true);
  World.Clock.Advance(10min);
  TParamList Offline = Sale("5", "30.00");
  const TOperationResult Issued = TZelkor::Execute("check/sale", Offline);
  ASSERT_TRUE(Issued.Success);
  const std::string OfflineNumber = JsonField(Issued.Answer, "ORDERNUM");

  testsupport::TTempDir Out;
  // Each export writes into its own subfolder, named by the operation's number (8 or 9).
  for (const auto Source : {TServiceOperation::soExportSales, TServiceOperation::soExportOffline}) {
    const std::filesystem::path Folder = Out.Path() / std::to_string(static_cast<int>(Source));
    std::filesystem::create_directories(Folder);
    TScriptedPrompts Prompts;
    Prompts.Folder = Folder;
    const TOperationOutcome Outcome = Execute(Source, kFP, Prompts);
    EXPECT_TRUE(Outcome.Ran);
    EXPECT_THAT(Outcome.Memo, ElementsAre("Операція завершена"));
    std::set<std::string> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
      Files.insert(Entry.path().filename().string());
      // Every file written must begin with the PDF signature.
      EXPECT_EQ(testsupport::ReadFileText(Entry.path()).substr(0, 5), "%PDF-");
    }
    if (Source == TServiceOperation::soExportOffline) {
      EXPECT_THAT(Files, ElementsAre("20261214_091000_" + OfflineNumber + ".pdf"));
    } else {
      // The sales export covers the shift's opening and both sales, the offline one included.
      EXPECT_EQ(Files.size(), 3u) << "the opening and both sales";
      EXPECT_TRUE(Files.contains("20261214_091000_" + OfflineNumber + ".pdf"));
    }
  }
  TScriptedPrompts Missing;
  Missing.Folder = Out.Path() / "no-such-folder";
  // A folder that does not exist is refused, and the memo gives its path.
  const TOperationOutcome Refused = Execute(TServiceOperation::soExportSales, kFP, Missing);
  EXPECT_FALSE(Refused.Ran);
  EXPECT_THAT(Refused.Memo, ElementsAre("Папка недоступна для запису: " + Missing.Folder->string()));
}

}  // namespace
