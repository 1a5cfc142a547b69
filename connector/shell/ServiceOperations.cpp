/*
 * Runs the service operations on one register or on all of them. ExecuteServiceOperation checks
 * the register list and the selection, asks for the operator password except for upload and
 * status, and then calls Dispatch. The four code-word operations go through WithCodeWord. It asks
 * for confirmation, checks today's code word, and records the word as used only after RunUnlocked
 * succeeds. Each path returns a TOperationOutcome whose memo holds the lines for the operator, and
 * any exception becomes a refused outcome with its message.
 */
#include "connector/shell/ServiceOperations.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

#include "common/DateTime.h"
#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "connector/context/Context.h"
#include "connector/engine/Engine.h"
#include "connector/engine/TZelkor.h"
#include "connector/shell/CodeWord.h"
#include "connector/shell/OperatorPassword.h"
#include "connector/shell/PdfExport.h"
#include "connector/shell/RegisterStatus.h"
#include "connector/shell/ScheduleZ.h"
#include "connector/store/TDBConnect.h"
#include "connector/store/TParam.h"

namespace rivonex::shell {

using namespace common;
namespace TDBConnect = store::TDBConnect;
namespace TParam = store::TParam;

namespace {

using TMemo = std::vector<std::string>;

// An empty memo means there is nothing to tell, as when the operator cancels a question.
TOperationOutcome Ran(TMemo AMemo = {}) { return {true, std::move(AMemo)}; }
TOperationOutcome Refused(TMemo AMemo = {}) { return {false, std::move(AMemo)}; }

std::string PendingOfflineText(const std::string& AFPNum) { return "Присутні офлайн чеки для ПРРО " + AFPNum; }

// The four operations that also need the one-day code word: the setting of their word and the
// action named in the confirmation.
struct TCodeWordGuard {
  // Key in config.ini section APP holding the operation word from which the code word is derived.
  const char* Setting;
  // Phrase placed in the confirmation "Ви хочете <Action> для ФП <selection>?".
  const char* Action;
};

// Null for operations without a code word, which Dispatch then handles itself; the guards are
// static, so the pointers stay valid.
const TCodeWordGuard* CodeWordGuard(TServiceOperation AOperation) {
  static const TCodeWordGuard kZUser{"CODE_WORD_Z_USER", "дозволити змінити користувача на операції \"Z-звіт\""};
  static const TCodeWordGuard kDeleteOffline{"CODE_WORD_DELETE_OFFLINE", "видалити офлайн чеки та продажі"};
  static const TCodeWordGuard kResetOffline{"CODE_WORD_RESET_OFFLINE", "скинути початок офлайн режиму"};
  static const TCodeWordGuard kReplaceToken{"CODE_WORD_REPLACE_TOKEN", "замінити токен"};
  switch (AOperation) {
    case TServiceOperation::soAllowZUser: return &kZUser;
    case TServiceOperation::soDeleteOffline: return &kDeleteOffline;
    case TServiceOperation::soResetOffline: return &kResetOffline;
    case TServiceOperation::soReplaceToken: return &kReplaceToken;
    default: return nullptr;
  }
}

// What an operation unlocked by its code word does; a refusal keeps the code word unused.
std::optional<TMemo> RunUnlocked(TServiceOperation AOperation, const std::string& ASelection, TOperatorPrompts& APrompts) {
  // nullopt means the action ran and the code word may be marked used; any memo, even the empty
  // one of a cancelled token window, refuses instead.
  switch (AOperation) {
    case TServiceOperation::soAllowZUser:
      // Acts on the running engine whatever register is selected.
      Context().Engine().Flags().OneCashierForZ = false;
      break;
    case TServiceOperation::soDeleteOffline:
      TDBConnect::ClearOffChecks(ASelection);
      TDBConnect::ClearSales(ASelection);
      // Besides removing checks and sales, clears the offline start and the register's block, so
      // the register leaves offline mode.
      TParam::SetStartOfflineSession(ASelection, std::nullopt);
      TParam::SetBlockKassa(ASelection, false);
      break;
    case TServiceOperation::soResetOffline:
      // Refused while offline checks wait for upload, which keeps the code word unused.
      if (TDBConnect::GetCountOffChecks(ASelection) > 0) return TMemo{PendingOfflineText(ASelection)};
      TParam::SetStartOfflineSession(ASelection, std::nullopt);
      break;
    case TServiceOperation::soReplaceToken: {
      const std::optional<TTokenPair> Tokens = APrompts.AskTokens();
      if (!Tokens) return TMemo{};
      // Tokens are trimmed before both the blank check and storage, so "  abc " is added as "abc".
      if (Trim(Tokens->Old).empty() || Trim(Tokens->New).empty()) return TMemo{"Один із токенів пустий"};
      Context().Engine().TokenReplacements().Add(std::string(Trim(Tokens->Old)), std::string(Trim(Tokens->New)));
      break;
    }
    default: break;
  }
  return std::nullopt;
}

// The order matters. Confirmation comes first, then the configured word, then the answer. The used
// key is written only after the action succeeds, so after a refused action the same word can still
// be tried again that day.
TOperationOutcome WithCodeWord(TServiceOperation AOperation, const TCodeWordGuard& AGuard, const std::string& ASelection,
                               TOperatorPrompts& APrompts) {
  if (!APrompts.Confirm(std::string("Ви хочете ") + AGuard.Action + " для ФП " + ASelection + "?")) return Refused();
  const std::string Word = TParam::ReadConfig(AGuard.Setting, "");
  // An empty operation word disables the operation before any code word is asked.
  if (Word.empty())
    return Refused({std::string("Операція недоступна: не задано слово коду операції (config.ini, розділ APP, параметр ") +
                    AGuard.Setting + ")"});
  const std::optional<std::string> Answer = APrompts.AskCodeWord();
  if (!Answer) return Refused();
  switch (CheckCodeWord(*Answer, Word, ASelection, Now(), TParam::GetUsedKey())) {
    case TCodeWordVerdict::cwWrong: return Refused({"Невірне кодове слово"});
    case TCodeWordVerdict::cwReused: return Refused({"Кодове слово було використане"});
    case TCodeWordVerdict::cwAccepted: break;
  }
  if (std::optional<TMemo> Stopped = RunUnlocked(AOperation, ASelection, APrompts)) return Refused(std::move(*Stopped));
  TParam::SetUsedKey(*Answer);
  return Ran({"Операція виконана успішно (" + ASelection + ")"});
}

// Pending offline checks block deletion before any confirmation is asked; then checks, sales,
// settings and the register itself are removed in that order.
TOperationOutcome DeleteRegister(const std::string& AFPNum, TOperatorPrompts& APrompts) {
  if (TDBConnect::GetCountOffChecks(AFPNum) > 0) return Refused({PendingOfflineText(AFPNum)});
  if (!APrompts.Confirm("Ви хочете видалити ПРРО з номером " + AFPNum)) return Refused();
  TDBConnect::ClearOffChecks(AFPNum);
  TDBConnect::ClearSales(AFPNum);
  TDBConnect::ClearSettings(AFPNum);
  TDBConnect::DeleteFP(AFPNum);
  return Ran();
}

TOperationOutcome ZReport(const std::string& AFPNum, TOperatorPrompts& APrompts) {
  if (!APrompts.Confirm("Ви хочете виконати Z-звіт для \"" + AFPNum + "\"?")) return Refused();
  // Confirmation comes before the open-shift check; no checks in the current shift means there is
  // no shift to close.
  if (TDBConnect::GetCountCheckForCurrrentSession(AFPNum) == 0) return Refused({"Не відкрита зміна для " + AFPNum});
  const engine::TOperationResult Result = engine::TZelkor::ExecuteRequest(AFPNum, "Z_REPORT", "shift");
  if (!Result.Success) return Refused({"Помилка: " + Result.Answer});
  return Ran();
}

TOperationOutcome ScheduleZ(const std::string& AFPNum, TOperatorPrompts& APrompts) {
  if (!APrompts.Confirm("Ви хочете виконати налаштування Z-звіт по розкладу для \"" + AFPNum +
                        "\"?\r\n\r\nДля віключення розкладу необхідно залишити поле пустим"))
    return Refused();
  // The box is prefilled with the stored time, or with 22:00 when no schedule is set.
  const std::string Stored = TParam::GetTimeScheduleZ(AFPNum);
  const std::optional<std::string> Answer =
      APrompts.AskText("Введіть час о котрій потрібно виконувати Z-звіт по розкладу", "Час (гг:мм), приклад 22:15",
                       Stored.empty() ? "22:00" : Stored);
  if (!Answer) return Refused();
  // An empty answer switches the schedule off instead of being rejected as a bad time.
  if (Answer->empty()) {
    TParam::SetTimeScheduleZ(AFPNum, "");
    return Ran({"Z-звіт по розкладу ВІДКЛЮЧЕНИЙ"});
  }
  const std::optional<std::string> Time = ScheduleTime(*Answer);
  if (!Time) return Refused({"Некорректний час: " + *Answer});
  TParam::SetTimeScheduleZ(AFPNum, *Time);
  return Ran({"Z-звіт по розкладу ВКЛЮЧЕНИЙ. Час розкладу: " + *Time});
}

TOperationOutcome ExportToFolder(const std::string& AFPNum, TExportSource ASource, TOperatorPrompts& APrompts) {
  const std::optional<std::filesystem::path> Folder = APrompts.PickFolder();
  if (!Folder) return Refused();
  std::error_code Error;
  // The folder must exist and be writable by this process; the error_code overload keeps
  // is_directory from throwing on an unreadable path.
  if (!std::filesystem::is_directory(*Folder, Error) || access(Folder->c_str(), W_OK) != 0)
    return Refused({"Папка недоступна для запису: " + Folder->string()});
  return Ran(ExportPdfs(AFPNum, ASource, *Folder));
}

TOperationOutcome Dispatch(TServiceOperation AOperation, const std::string& ASelection, TOperatorPrompts& APrompts) {
  if (const TCodeWordGuard* Guard = CodeWordGuard(AOperation)) return WithCodeWord(AOperation, *Guard, ASelection, APrompts);
  switch (AOperation) {
    case TServiceOperation::soUpload:
      // Only sets the engine's flag and returns at once; the memo tells the operator to read the
      // log later to see the result.
      Context().Engine().Flags().SendOfflineNow = true;
      return Ran({"Вигрузка офлайн чеків розпочата, через 10-15 секунд виконайте \"Зчитування лога\", щоб "
                  "переконатися у відсутності помилок"});
    case TServiceOperation::soStatus: return Ran(RegisterStatusLines(ASelection));
    case TServiceOperation::soDeleteRegister: return DeleteRegister(ASelection, APrompts);
    case TServiceOperation::soZReport: return ZReport(ASelection, APrompts);
    case TServiceOperation::soExportSales: return ExportToFolder(ASelection, TExportSource::esSales, APrompts);
    case TServiceOperation::soExportOffline: return ExportToFolder(ASelection, TExportSource::esOfflineChecks, APrompts);
    case TServiceOperation::soScheduleZ: return ScheduleZ(ASelection, APrompts);
    // Code-word operations never reach this switch; any other unhandled operation is refused.
    default: return Refused({"Невідома операція"});
  }
}

// Upload and allowing the Z user act on the engine as a whole, so they are the only operations
// allowed with all registers selected.
bool NeedsRegister(TServiceOperation AOperation) {
  return AOperation != TServiceOperation::soUpload && AOperation != TServiceOperation::soAllowZUser;
}

}  // namespace

// The register numbers are the names in the store's FP list, in its order.
std::vector<std::string> KnownRegisters() {
  std::vector<std::string> Registers;
  const TParamList List = TDBConnect::GetListFP();
  for (const TParamLine& Line : List.Lines()) Registers.push_back(Line.Name);
  return Registers;
}

// The two all-register items always come first; a single register adds its own items and then the
// schedule item with its current time.
std::vector<std::string> OperationTexts(const std::string& ASelection) {
  std::vector<std::string> Texts{"Вигрузити офлайн чеки (Всі ПРРО)", "Змінити користувача на операції \"Z-звіт\" (Всі ПРРО)"};
  if (ASelection == kAllRegisters) return Texts;
  for (const char* Text : {"Статус ПРРО", "Видалити ПРРО", "Видалити офлайн чеки та продажі", "Виконати Z-звіт",
                           "Скинути офлайн режим", "Замінити токен", "Вигрузити продажи в папку (PDF)",
                           "Вигрузити офлайн чеки в папку (PDF)"})
    Texts.emplace_back(Text);
  Texts.push_back(ScheduleItemText(TParam::GetTimeScheduleZ(ASelection)));
  return Texts;
}

// With no operator password set, this passes without asking; otherwise a cancelled prompt fails
// just like a wrong answer.
bool OperatorPasswordAccepted(TOperatorPrompts& APrompts) {
  const std::string Password = OperatorPassword();
  if (Password.empty()) return true;
  const std::optional<std::string> Answer = APrompts.AskPassword();
  return Answer && *Answer == Password;
}

TOperationOutcome ExecuteServiceOperation(TServiceOperation AOperation, const std::string& ASelection,
                                          TOperatorPrompts& APrompts) {
  try {
    // The list is read afresh on each call: an empty list refuses everything, and a named register
    // must appear in it.
    const std::vector<std::string> Registers = KnownRegisters();
    if (Registers.empty()) return Refused({"Відсутні ПРРО"});
    const bool All = ASelection == kAllRegisters;
    if (!All && std::find(Registers.begin(), Registers.end(), ASelection) == Registers.end())
      return Refused({"ПРРО " + ASelection + " відсутній у списку"});
    if (All && NeedsRegister(AOperation)) return Refused({"Оберіть ПРРО"});
    // Upload and status run without the password; every other operation, the code-word ones
    // included, asks for it first.
    if (AOperation != TServiceOperation::soUpload && AOperation != TServiceOperation::soStatus &&
        !OperatorPasswordAccepted(APrompts))
      return Refused({"Невірне кодове слово"});
    return Dispatch(AOperation, ASelection, APrompts);
  } catch (const std::exception& E) {
    return Refused({std::string("Помилка: ") + E.what()});
  }
}

}  // namespace rivonex::shell
