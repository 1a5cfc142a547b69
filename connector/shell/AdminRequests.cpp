/*
 * Turns one JSON request line into one JSON answer line. AnswerAdminRequest parses the line, and
 * Answer picks the operation from its "operation" field. The operation gets a TRequestPrompts
 * built on the same parsed object, so every question it asks is answered from the request's fields
 * rather than from a dialog. Each outcome is written through AnswerLine, and each parsed request
 * is logged with its operation name and whether it ran. A line that is not a JSON object is
 * refused without a log entry.
 */
#include "connector/shell/AdminRequests.h"

#include <map>

#include "common/Json.h"
#include "common/Log.h"
#include "common/ProcessContext.h"
#include "connector/shell/DesktopItems.h"
#include "connector/shell/ServiceOperations.h"
#include "connector/update/Updater.h"

namespace rivonex::shell {

using namespace common;

namespace {

// The operator's answers, as the request gives them.
class TRequestPrompts final : public TOperatorPrompts {
public:
  // Keeps only a reference, so the parsed request must outlive these prompts; in this file they
  // never outlive the call that parsed it.
  explicit TRequestPrompts(const TJsonValue& ARequest) : FRequest(ARequest) {}

  // The question text is ignored: only a JSON boolean true confirms, so a missing "yes", false or
  // the string "true" all act as Cancel.
  bool Confirm(const std::string&) override {
    const TJsonValue* Yes = FRequest.Find("yes");
    return Yes && Yes->IsBool() && Yes->AsBool();
  }
  std::optional<std::string> AskPassword() override { return Text("password"); }
  std::optional<std::string> AskCodeWord() override { return Text("code_word"); }
  std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override {
    return Text("argument");
  }
  // An empty "argument" counts as a missing one, so the operation sees Cancel rather than an empty
  // path.
  std::optional<std::filesystem::path> PickFolder() override {
    const std::optional<std::string> Folder = Text("argument");
    if (!Folder || Folder->empty()) return std::nullopt;
    return std::filesystem::path(*Folder);
  }
  // Both "old" and "new" must be strings; blank values pass through here and are judged by the
  // operation itself.
  std::optional<TTokenPair> AskTokens() override {
    const std::optional<std::string> Old = Text("old"), New = Text("new");
    if (!Old || !New) return std::nullopt;
    return TTokenPair{*Old, *New};
  }

  // Public so Answer and AnswerAdminRequest can read fields directly; a non-string value, such as
  // a number, counts as absent.
  std::optional<std::string> Text(const char* AName) const {
    const TJsonValue* Value = FRequest.Find(AName);
    if (!Value || !Value->IsString()) return std::nullopt;
    return Value->Text();
  }

private:
  const TJsonValue& FRequest;
};

// These names are looked up before the window's own items, so a name found here always goes to
// ExecuteServiceOperation.
const std::map<std::string, TServiceOperation>& ServiceOperationNames() {
  static const std::map<std::string, TServiceOperation> kNames{
      {"upload", TServiceOperation::soUpload},
      {"allow-z-user", TServiceOperation::soAllowZUser},
      {"status", TServiceOperation::soStatus},
      {"delete", TServiceOperation::soDeleteRegister},
      {"delete-offline", TServiceOperation::soDeleteOffline},
      {"z-report", TServiceOperation::soZReport},
      {"reset-offline", TServiceOperation::soResetOffline},
      {"replace-token", TServiceOperation::soReplaceToken},
      {"export-pdf", TServiceOperation::soExportSales},
      {"export-offline-pdf", TServiceOperation::soExportOffline},
      {"schedule-z", TServiceOperation::soScheduleZ},
  };
  return kNames;
}

// Puts "\n" between memo lines and none after the last: {"a","b"} gives "a\nb", and an empty memo
// gives an empty text.
std::string AnswerLine(const TOperationOutcome& AOutcome) {
  std::string Memo;
  for (size_t I = 0; I < AOutcome.Memo.size(); ++I) Memo += (I ? "\n" : "") + AOutcome.Memo[I];
  return WriteJson(TJsonValue::Object().Add("ran", TJsonValue::Bool(AOutcome.Ran)).Add("memo", TJsonValue::String(Memo)));
}

// An empty register list is reported as not run, with one memo line, instead of as an empty
// success.
TOperationOutcome RegisterList() {
  TOperationOutcome Outcome{true, KnownRegisters()};
  if (Outcome.Memo.empty()) Outcome = {false, {"Відсутні ПРРО"}};
  return Outcome;
}

TOperationOutcome LogText() {
  TLoggerThread* Logger = Process().Log();
  std::string Text = Logger ? Logger->GetData() : std::string();
  std::vector<std::string> Lines;
  size_t Start = 0;
  // Splits at '\n' and drops a trailing '\r': "x\r\ny\n" gives {"x","y"}, because the final line
  // end leaves Start at the text's size. "a\n\nb" keeps its empty middle line. Without a logger
  // the memo is empty but still counts as run.
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(std::move(Line));
    Start = End + 1;
  }
  return {true, std::move(Lines)};
}

// The manual update check: the same query as the automatic one, installed after the confirmation.
TOperationOutcome CheckNewInst(TOperatorPrompts& APrompts) {
  const update::TUpdateCheck Check = update::CheckForUpdate(
      {"CheckNewInst: ", ProgramPath().parent_path(), [&](const std::string& AQuestion) { return APrompts.Confirm(AQuestion); }});
  if (Check.Result == update::TUpdateResult::urNoUpdate) return {false, {"Нова версія відсутня"}};
  // A restart is requested whenever the check asks for one, whatever its result.
  if (Check.Restart) update::RequestRestart();
  return {Check.Result == update::TUpdateResult::urInstalled, Check.Memo};
}

TOperationOutcome Answer(const TJsonValue& ARequest) {
  TRequestPrompts Prompts(ARequest);
  // Missing fields become empty strings; an empty register then selects all registers for the
  // service operations.
  const std::string Operation = Prompts.Text("operation").value_or("");
  const std::string Register = Prompts.Text("register").value_or("");
  if (const auto Known = ServiceOperationNames().find(Operation); Known != ServiceOperationNames().end())
    return ExecuteServiceOperation(Known->second, Register.empty() ? kAllRegisters : Register, Prompts);
  if (Operation == "list") return RegisterList();
  if (Operation == "log") return LogText();
  if (Operation == "show") return ShowOrStartSibling(Prompts.Text("argument").value_or(""), Prompts);
  if (Operation == "autorun") return ChangeAutorun(Prompts.Text("argument").value_or(""), Prompts);
  if (Operation == "update-check") return CheckNewInst(Prompts);
  return {false, {"Невідома операція \"" + Operation + "\""}};
}

}  // namespace

std::string AnswerAdminRequest(const std::string& ARequestLine) {
  const std::optional<TJsonValue> Request = ParseJson(ARequestLine);
  if (!Request || !Request->IsObject()) return AnswerLine({false, {"Запит не у форматі JSON"}});
  // The operation name is read from the request a second time for the log line, since the outcome
  // does not carry it.
  TOperationOutcome Outcome = Answer(*Request);
  Log("", "ADMIN " + TRequestPrompts(*Request).Text("operation").value_or("") + ": " + (Outcome.Ran ? "виконано" : "не виконано"),
      tmInfo);
  return AnswerLine(Outcome);
}

std::string AdminRefusalLine() {
  return AnswerLine({false, {"Відмовлено: запит від іншого користувача"}});
}

}  // namespace rivonex::shell
