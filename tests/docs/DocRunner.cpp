/*
 * Starts the programs the documents describe and turns the documents into checks. A headless
 * tolvane is configured and launched in a temporary home. Markdown fences are split into shell
 * commands, each paired with the json answer after it. An actual answer is compared with the
 * documented one by ValueMismatch and ObjectMismatch, which call each other and return the first
 * difference as a path such as "answer.items[0].price", or empty when nothing differs.
 * RunCurlCommand runs a command through bash with its variables quoted into the environment, and
 * splits off the status that a private .curlrc makes curl print last.
 */
#include "tests/docs/DocRunner.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace docstest {

namespace {

using common::TJsonKind;
using common::TJsonValue;

// The ini text tolvane is given at start: an [APP] section carrying the fixed installation
// identifier of the examples, with AUTO_CONNECT on.
std::string TolvaneSettings() {
  return std::string("[APP]\nTERMINAL_IND=0\nAUTO_CONNECT=true\nAPP_ID=") + kTolvaneGuid + "\n";
}

// Quoted for the shell: the text between single quotes, each quote written as '\''.
std::string ShellQuoted(const std::string& AText) {
  // Example: it's becomes 'it'\''s', which closes the quote, adds an escaped quote and reopens it,
  // so bash reads one word whatever the text holds.
  std::string Result = "'";
  for (char C : AText) Result += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Result + "'";
}

// The kind names used in mismatch messages; "?" is returned only for a value outside the six
// enumerators.
std::string KindName(TJsonKind AKind) {
  switch (AKind) {
    case TJsonKind::jkNull: return "null";
    case TJsonKind::jkBool: return "boolean";
    case TJsonKind::jkNumber: return "number";
    case TJsonKind::jkString: return "string";
    case TJsonKind::jkArray: return "array";
    case TJsonKind::jkObject: return "object";
  }
  return "?";
}

// Declared ahead because ObjectMismatch and ValueMismatch call each other.
std::string ValueMismatch(const TJsonValue& AExpected, const TJsonValue& AActual, const std::set<std::string>& AVariable,
                          const std::string& AWhere);

// Members are compared by position, so order counts as well as names: expected {a, b} against
// actual {b, a} fails at "answer.a" with "the answer has \"b\" in this place".
std::string ObjectMismatch(const TJsonValue& AExpected, const TJsonValue& AActual,
                           const std::set<std::string>& AVariable, const std::string& AWhere) {
  const auto& Expected = AExpected.Members();
  const auto& Actual = AActual.Members();
  // The loop runs to the longer list so that a trailing extra or missing member is reported; the
  // two size checks come before any indexing, so neither vector is read past its end.
  for (size_t I = 0; I < std::max(Expected.size(), Actual.size()); ++I) {
    if (I >= Actual.size()) return AWhere + ": member \"" + Expected[I].first + "\" missing";
    if (I >= Expected.size()) return AWhere + ": member \"" + Actual[I].first + "\" not documented";
    const std::string Where = AWhere + "." + Expected[I].first;
    if (Expected[I].first != Actual[I].first)
      return Where + ": the answer has \"" + Actual[I].first + "\" in this place";
    // A variable member keeps its name and place checked but its value, including a whole nested
    // object or array, is not compared.
    if (AVariable.contains(Expected[I].first)) continue;
    if (std::string Mismatch = ValueMismatch(Expected[I].second, Actual[I].second, AVariable, Where); !Mismatch.empty())
      return Mismatch;
  }
  return {};
}

std::string ValueMismatch(const TJsonValue& AExpected, const TJsonValue& AActual, const std::set<std::string>& AVariable,
                          const std::string& AWhere) {
  // Kinds are compared first, so a number against a string reports both kinds with their JSON
  // instead of comparing texts.
  if (AExpected.Kind() != AActual.Kind())
    return AWhere + ": " + KindName(AActual.Kind()) + " " + common::WriteJson(AActual) + " where " +
           KindName(AExpected.Kind()) + " " + common::WriteJson(AExpected) + " is documented";
  if (AExpected.IsObject()) return ObjectMismatch(AExpected, AActual, AVariable, AWhere);
  if (AExpected.IsArray()) {
    if (AExpected.Items().size() != AActual.Items().size())
      return AWhere + ": " + std::to_string(AActual.Items().size()) + " items where " +
             std::to_string(AExpected.Items().size()) + " are documented";
    for (size_t I = 0; I < AExpected.Items().size(); ++I)
      if (std::string Mismatch =
              ValueMismatch(AExpected.Items()[I], AActual.Items()[I], AVariable, AWhere + "[" + std::to_string(I) + "]");
          !Mismatch.empty())
        return Mismatch;
    return {};
  }
  // Scalars are compared by their value text, so numbers count as written rather than by numeric
  // value.
  if (AExpected.ValueText() != AActual.ValueText())
    return AWhere + ": " + common::WriteJson(AActual) + " where " + common::WriteJson(AExpected) + " is documented";
  return {};
}

// The value of "name=value" in a fence's info string, or empty.
std::string InfoValue(const std::string& AInfo, const std::string& AName) {
  std::istringstream Words(AInfo);
  for (std::string Word; Words >> Word;)
    if (Word.starts_with(AName + "=")) return Word.substr(AName.size() + 1);
  return {};
}

// Empty items are dropped, so "a,,b" gives a and b, and an empty text gives no items.
std::vector<std::string> ListItems(const std::string& AText) {
  std::vector<std::string> Items;
  std::istringstream List(AText);
  for (std::string Item; std::getline(List, Item, ',');)
    if (!Item.empty()) Items.push_back(Item);
  return Items;
}

// Each item is split at its first colon: "ID:id" gives variable ID and member id, "A:b:c" gives A
// and "b:c"; an item with no colon throws with AWhere in the message.
std::vector<TKeptValue> KeptValues(const std::string& AText, const std::string& AWhere) {
  std::vector<TKeptValue> Kept;
  for (const std::string& Item : ListItems(AText)) {
    const size_t Colon = Item.find(':');
    if (Colon == std::string::npos) throw std::runtime_error(AWhere + ": keep=" + Item + " names no member");
    Kept.push_back({Item.substr(0, Colon), Item.substr(Colon + 1)});
  }
  return Kept;
}

// Line is the 1-based number of the opening fence line, Language the first word after the
// backticks, Info everything after them, and Text the lines between the fences, each ending in
// "\n".
struct TFencedBlock {
  int Line = 0;
  std::string Language;
  std::string Info;
  std::string Text;
};

// A line starting with ``` opens a block when none is open and closes it otherwise, so a closing
// fence's own text is ignored. Lines outside blocks are dropped, and a block still open at the end
// of the text is dropped too. Example: "```json status=201" gives Language "json" and Info "json
// status=201".
std::vector<TFencedBlock> FencedBlocks(const std::string& AMarkdown) {
  std::vector<TFencedBlock> Blocks;
  std::istringstream Lines(AMarkdown);
  std::optional<TFencedBlock> Open;
  int Number = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    ++Number;
    if (!Line.starts_with("```")) {
      if (Open) Open->Text += Line + "\n";
      continue;
    }
    if (Open) {
      Blocks.push_back(std::move(*Open));
      Open.reset();
      continue;
    }
    const std::string Info = Line.substr(3);
    // With no space, find gives npos and substr takes the whole info string as the language.
    Open = TFencedBlock{Number, Info.substr(0, Info.find(' ')), Info, {}};
  }
  return Blocks;
}

}  // namespace

// Members are built in declaration order, so the temporary home and rivonex already exist when
// this body runs. The config file, named from the instance number ("8config.ini"), is written
// before the child starts, and the XDG variables point into the temporary home.
TDocumentedPrograms::TDocumentedPrograms() {
  const std::filesystem::path ConfigDir = FTolvaneHome.Path() / "config";
  std::filesystem::create_directories(ConfigDir);
  std::ofstream(ConfigDir / (std::to_string(kTolvaneInstance) + "config.ini")) << TolvaneSettings();
  const std::string Home = FTolvaneHome.Path().string();
  FTolvane = std::make_unique<testsupport::TChildProcess>(
      TOLVANE_PATH,
      std::vector<std::string>{"--headless", "--config-dir", ConfigDir.string(), "--log-dir", Home + "/logs",
                               "p" + std::to_string(kTolvaneInstance)},
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + Home, "XDG_CONFIG_HOME=" + Home + "/xdg-config",
                               "XDG_STATE_HOME=" + Home + "/xdg-state"});
  // When WaitForPort reports false, the constructor throws with what tolvane wrote on stderr.
  if (!testsupport::WaitForPort(kTolvanePort)) throw std::runtime_error("tolvane did not start: " + FTolvane->StdErr());
}

TDocumentedPrograms::~TDocumentedPrograms() = default;

// Each item is "NAME=value", the form RunCurlCommand splits; TOLVANE uses port 8012 (8004 + 8).
std::vector<std::string> TDocumentedPrograms::GuideVariables() const {
  return {"RIVONEX=http://localhost:" + std::to_string(FRivonex.Port()),
          "TOLVANE=http://localhost:" + std::to_string(kTolvanePort), std::string("TOKEN=") + kToken,
          std::string("GUID=") + kTolvaneGuid};
}

std::string DocumentText(const std::string& AName) {
  return testsupport::ReadFileText(std::filesystem::path(DOCS_DIR) / AName);
}

TJsonValue DocumentJson(const std::string& AName) {
  std::optional<TJsonValue> Json = common::ParseJson(DocumentText(AName));
  if (!Json) throw std::runtime_error(AName + " is not JSON");
  return std::move(*Json);
}

// The status is checked first, so a wrong status reports the raw body even when it is not JSON; a
// content mismatch gets the whole answer appended.
std::string AnswerMismatch(const TExpectedAnswer& AExpected, int AStatus, const std::string& ABody) {
  if (AStatus != AExpected.Status)
    return "status " + std::to_string(AStatus) + " where " + std::to_string(AExpected.Status) +
           " is documented; body: " + ABody;
  const std::optional<TJsonValue> Body = common::ParseJson(ABody);
  if (!Body) return "the answer is not JSON: " + ABody;
  if (std::string Mismatch = ValueMismatch(AExpected.Body, *Body, AExpected.Variable, "answer"); !Mismatch.empty())
    return Mismatch + "\nthe whole answer: " + ABody;
  return {};
}

// Empty both when the member is absent and when ABody is not a JSON object at all, so callers
// cannot tell the two apart.
std::string AnswerMemberText(const std::string& ABody, const std::string& AMember) {
  const std::optional<TJsonValue> Body = common::ParseJson(ABody);
  const TJsonValue* Member = Body && Body->IsObject() ? Body->Find(AMember) : nullptr;
  return Member ? Member->Text() : std::string();
}

// Each sh block must be followed directly, in fence order, by a json block. Another fence between
// them throws. Fences of other languages are skipped, including the json answers themselves when
// the loop reaches them. Example: "```json status=201 variable=id,date keep=ID:id" gives status
// 201, variable members id and date, and ID kept from member id.
std::vector<TGuideExample> GuideExamples(const std::string& AMarkdown) {
  const std::vector<TFencedBlock> Blocks = FencedBlocks(AMarkdown);
  std::vector<TGuideExample> Examples;
  for (size_t I = 0; I < Blocks.size(); ++I) {
    if (Blocks[I].Language != "sh") continue;
    const std::string Where = "the command at line " + std::to_string(Blocks[I].Line);
    if (I + 1 == Blocks.size() || Blocks[I + 1].Language != "json")
      throw std::runtime_error(Where + " has no json block after it");
    const TFencedBlock& Answer = Blocks[I + 1];
    std::optional<TJsonValue> Body = common::ParseJson(Answer.Text);
    if (!Body) throw std::runtime_error("the answer of " + Where + " is not JSON");
    const std::string Status = InfoValue(Answer.Info, "status");
    const std::vector<std::string> Variable = ListItems(InfoValue(Answer.Info, "variable"));
    Examples.push_back({Blocks[I].Line, Blocks[I].Text,
                        {Status.empty() ? 200 : std::stoi(Status), std::move(*Body),
                         std::set<std::string>(Variable.begin(), Variable.end())},
                        KeptValues(InfoValue(Answer.Info, "keep"), Where)});
  }
  return Examples;
}

// Each call gets its own CURL_HOME whose .curlrc makes curl print a newline and the HTTP code
// after the body. The variables are placed before "bash -c" as shell assignments, with only their
// values quoted. Output "{...}\n201" gives status 201 and body "{...}".
TCommandAnswer RunCurlCommand(const std::string& ACommand, const std::vector<std::string>& AVariables) {
  testsupport::TTempDir CurlHome;
  std::ofstream(CurlHome.Path() / ".curlrc") << "write-out = \"\\n%{http_code}\"\n";
  std::string Line = "CURL_HOME=" + ShellQuoted(CurlHome.Path().string());
  for (const std::string& Variable : AVariables) {
    const size_t Equals = Variable.find('=');
    Line += " " + Variable.substr(0, Equals) + "=" + ShellQuoted(Variable.substr(Equals + 1));
  }
  const std::string Output = testsupport::CommandOutput(Line + " bash -c " + ShellQuoted(ACommand));
  const size_t LastLine = Output.rfind('\n');
  // Output without any newline has no status line, so it is returned whole with status 0.
  if (LastLine == std::string::npos) return {0, Output};
  return {std::atoi(Output.c_str() + LastLine + 1), Output.substr(0, LastLine)};
}

}  // namespace docstest
