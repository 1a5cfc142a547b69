#pragma once
// What the tests of the API documents share: the running programs the documents describe (the
// fiscal sandbox, rivonex against it, tolvane with its virtual terminal), the documents' texts,
// the guide's example blocks, and the comparison of an answer with a documented one.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Json.h"
#include "connector/app/tests/RivonexUnderTest.h"
#include "tests/support/TestSupport.h"

namespace docstest {

// The tolvane instance the documents' examples run on (its port is fixed: 8004 + instance).
inline constexpr int kTolvaneInstance = 8;
inline constexpr int kTolvanePort = 8004 + kTolvaneInstance;
// The installation identifier the documents' examples carry as guid.
inline constexpr const char* kTolvaneGuid = "{5C1E0A0D-3F4B-4C9E-9D7A-2B8E6F1A0C11}";
// The bearer token the examples are sent with (the sandbox takes any).
inline constexpr const char* kToken = "integrator-token";

// rivonex against the fiscal sandbox on loopback ports chosen at run time, and a headless tolvane
// with the virtual terminal, connected at start. Raises std::runtime_error when one does not start.
class TDocumentedPrograms {
public:
  TDocumentedPrograms();
  ~TDocumentedPrograms();

  int RivonexPort() const { return FRivonex.Port(); }
  // The variables the guide's commands use: RIVONEX, TOLVANE, TOKEN, GUID.
  std::vector<std::string> GuideVariables() const;

private:
  testsupport::TTempDir FTolvaneHome;
  testsupport::TRivonexUnderTest FRivonex;
  std::unique_ptr<testsupport::TChildProcess> FTolvane;
};

// A file of the docs/ folder as text.
std::string DocumentText(const std::string& AName);
// A docs/ file parsed as JSON; raises std::runtime_error when it is not JSON.
common::TJsonValue DocumentJson(const std::string& AName);

// What an answer must be: its status, its body's JSON, and the members (at any depth) whose value
// varies from run to run (ids, dates, fiscal numbers), of which only the name and place count.
struct TExpectedAnswer {
  int Status = 200;
  common::TJsonValue Body;
  std::set<std::string> Variable;
};

// Empty when ABody is AExpected's JSON: the same members in the same order, the same values
// (numbers as written) but for the variable members; otherwise what differs first.
std::string AnswerMismatch(const TExpectedAnswer& AExpected, int AStatus, const std::string& ABody);

// The text of the member AMember of the JSON object ABody (a receipt's "id"), so a later request
// can use what an earlier answer gave; empty when ABody has no such member.
std::string AnswerMemberText(const std::string& ABody, const std::string& AMember);

// A value an answer gives to the commands after it: the answer's member Member as the variable
// Variable.
struct TKeptValue {
  std::string Variable;
  std::string Member;
};

// One shell command of a Markdown text and the answer written after it.
struct TGuideExample {
  int Line = 0;  // of the command block in the text
  std::string Command;
  TExpectedAnswer Expected;
  std::vector<TKeptValue> Kept;
};
// Every ```sh block of AMarkdown with the ```json block that follows it. The json block's info
// string may carry "status=N" (default 200), "variable=name,name" and "keep=VARIABLE:member,...".
// Raises std::runtime_error for a sh block without its answer, an answer that is not JSON, or a
// keep item without its member.
std::vector<TGuideExample> GuideExamples(const std::string& AMarkdown);

// Runs ACommand with bash, with AVariables ("NAME=value") in its environment and curl writing the
// answer's status on a last line of its own; gives that status and the text before it.
struct TCommandAnswer {
  int Status = 0;
  std::string Body;
};
TCommandAnswer RunCurlCommand(const std::string& ACommand, const std::vector<std::string>& AVariables);

}  // namespace docstest
