/*
 * Turns the words after "admin" into one JSON request, sends it over the running service's admin
 * socket and prints the memo text that comes back. ParseAdminLine checks the words against the
 * operation table, which fixes how many positional words each operation takes and whether it is
 * protected. RunAdminCommand then reads a hidden password only when the operation is protected, no
 * --password was given, stdin is a terminal and an operator password is set. The socket path comes
 * from --port or else from the port in the data folder's config.ini. An answer without "ran" or
 * "memo" counts as no service.
 */
#include "connector/app/AdminCommand.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <optional>

#include "common/Json.h"
#include "common/Numbers.h"
#include "common/service/ServiceMain.h"
#include "connector/app/CommandLine.h"
#include "connector/shell/AdminSocket.h"
#include "connector/shell/OperatorPassword.h"

namespace rivonex::app {

using namespace common;

const char* const kAdminUsage =
    "usage: rivonex admin [--data-dir DIR] [--port N] OPERATION [REGISTER] [ARGUMENT] [options]\n"
    "operations:\n"
    "  list | upload | log\n"
    "  status REGISTER | delete REGISTER | z-report REGISTER\n"
    "  schedule-z REGISTER TIME        (TIME as 9:05; \"\" switches the schedule off)\n"
    "  export-pdf REGISTER DIR | export-offline-pdf REGISTER DIR\n"
    "  allow-z-user [REGISTER] | delete-offline REGISTER | reset-offline REGISTER\n"
    "  replace-token REGISTER --old TOKEN --new TOKEN\n"
    "  show tolvane|quedrin | autorun on|off|status | update-check\n"
    "options: --password P (else asked when one is set), --code-word W, --yes (confirms)\n";

namespace {

// Exit statuses: 2 is shared by usage errors and a missing or malformed answer, so a caller cannot
// tell those two apart by status alone.
constexpr int kRan = 0;
constexpr int kRefused = 1;
constexpr int kNoService = 2;

// How many words follow an operation: its register (optional for allow-z-user) and its argument.
struct TOperationShape {
  bool Register;
  bool Argument;
  bool Protected;  // asks for the operator password
};

// Built once on first call; the transparent std::less<> comparator lets find take any string-like
// key.
const std::map<std::string, TOperationShape, std::less<>>& OperationShapes() {
  static const std::map<std::string, TOperationShape, std::less<>> kShapes{
      {"list", {false, false, false}},          {"upload", {false, false, false}},
      {"log", {false, false, false}},           {"status", {true, false, false}},
      {"delete", {true, false, true}},          {"z-report", {true, false, true}},
      {"schedule-z", {true, true, true}},       {"export-pdf", {true, true, true}},
      {"export-offline-pdf", {true, true, true}}, {"allow-z-user", {false, false, true}},
      {"delete-offline", {true, false, true}},  {"reset-offline", {true, false, true}},
      {"replace-token", {true, false, true}},   {"show", {false, true, false}},
      {"autorun", {false, true, true}},         {"update-check", {false, false, false}},
  };
  return kShapes;
}

struct TAdminLine {
  std::filesystem::path DataDir;
  std::optional<int> Port;
  TJsonValue Request = TJsonValue::Object();
  bool Protected = false;
};

// Options may sit anywhere among the words and are added to the request in the order met. Example:
// "schedule-z 4000000007 9:05 --yes" gives three words, Needed = 1 + 1 + 1 = 3, and the request
// {yes, operation, register, argument}.
TAdminLine ParseAdminLine(const std::vector<std::string>& AArgs) {
  TAdminLine Line;
  std::vector<std::string> Words;
  const std::map<std::string, const char*, std::less<>> kValueOptions{
      {"--password", "password"}, {"--code-word", "code_word"}, {"--old", "old"}, {"--new", "new"}};
  for (size_t I = 0; I < AArgs.size(); ++I) {
    const std::string& Arg = AArgs[I];
    const auto Value = [&]() -> const std::string& {
      if (I + 1 >= AArgs.size()) throw EUsageError("option " + Arg + " needs a value");
      return AArgs[++I];
    };
    if (Arg == "--yes") {
      Line.Request.Add("yes", TJsonValue::Bool(true));
    } else if (Arg == "--data-dir") {
      Line.DataDir = Value();
    } else if (Arg == "--port") {
      try {
        // Any conversion failure becomes a usage error; the number's range is not checked here.
        Line.Port = static_cast<int>(TextToInt(Value()));
      } catch (const EConvertError&) {
        throw EUsageError("--port needs a number");
      }
    } else if (const auto Option = kValueOptions.find(Arg); Option != kValueOptions.end()) {
      Line.Request.Add(Option->second, TJsonValue::String(Value()));
    } else if (Arg.starts_with("--")) {
      throw EUsageError("unknown option " + Arg);
    } else {
      Words.push_back(Arg);
    }
  }
  if (Words.empty()) throw EUsageError("no operation");
  const auto Shape = OperationShapes().find(Words[0]);
  if (Shape == OperationShapes().end()) throw EUsageError("unknown operation " + Words[0]);
  const size_t Needed = 1 + (Shape->second.Register ? 1 : 0) + (Shape->second.Argument ? 1 : 0);
  // allow-z-user has Register false, so Needed is 1; this flag also accepts exactly two words and
  // takes the second as its register.
  const bool OptionalRegister = Words[0] == "allow-z-user" && Words.size() == 2;
  if (Words.size() != Needed && !OptionalRegister) throw EUsageError(Words[0] + ": wrong number of arguments");
  Line.Request.Add("operation", TJsonValue::String(Words[0]));
  size_t Next = 1;
  // Next moves past the register, so the argument is Words[2], or Words[1] for show and autorun.
  if (Shape->second.Register || OptionalRegister) Line.Request.Add("register", TJsonValue::String(Words[Next++]));
  if (Shape->second.Argument) Line.Request.Add("argument", TJsonValue::String(Words[Next]));
  // For autorun Words.back() is its argument, so "autorun status" needs no password while "on" and
  // "off" do.
  Line.Protected = Shape->second.Protected && !(Words[0] == "autorun" && Words.back() == "status");
  // The default is the non-test folder; the socket's port is later read from here.
  if (Line.DataDir.empty()) Line.DataDir = DefaultDataDir(false);
  return Line;
}

// Reads a line from the terminal without showing it.
std::string ReadHidden(const std::string& APrompt) {
  // The prompt goes to stderr so stdout carries only the service's memo.
  std::cerr << APrompt << std::flush;
  termios Saved{};
  // When stdin is not a terminal tcgetattr fails and the line is read with echo unchanged.
  const bool Terminal = tcgetattr(STDIN_FILENO, &Saved) == 0;
  if (Terminal) {
    termios Quiet = Saved;
    Quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops input typed before the prompt, so it cannot become part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &Quiet);
  }
  std::string Answer;
  std::getline(std::cin, Answer);
  // Echo is restored before returning; if getline fails the answer stays empty.
  if (Terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
  std::cerr << std::endl;
  return Answer;
}

}  // namespace

int RunAdminCommand(const std::vector<std::string>& AArgs) {
  // Help is recognised only as the first argument; anywhere else "--help" is an unknown option and
  // ends with status 2.
  if (!AArgs.empty() && (AArgs[0] == "--help" || AArgs[0] == "-h")) {
    std::cout << kAdminUsage;
    return kRan;
  }
  TAdminLine Line;
  try {
    Line = ParseAdminLine(AArgs);
  } catch (const EUsageError& E) {
    std::cerr << "rivonex admin: " << E.what() << "\n" << kAdminUsage;
    return kNoService;
  }
  // Without a terminal nothing is asked and the request goes without a password.
  if (Line.Protected && !Line.Request.Find("password") && isatty(STDIN_FILENO) && !shell::OperatorPassword().empty())
    Line.Request.Add("password", TJsonValue::String(ReadHidden("Введіть кодове слово: ")));
  const std::filesystem::path Socket = shell::AdminSocketPath(Line.Port ? *Line.Port : ConfiguredPort(Line.DataDir, false));
  const std::optional<std::string> Answer = shell::AskAdminSocket(Socket, WriteJson(Line.Request));
  const std::optional<TJsonValue> Parsed = Answer ? ParseJson(*Answer) : std::nullopt;
  // No answer, unparsable JSON, or a reply missing either field all report that the service does
  // not answer.
  if (!Parsed || !Parsed->IsObject() || !Parsed->Find("ran") || !Parsed->Find("memo")) {
    std::cerr << "rivonex admin: Rivonex не відповідає (" << Socket.string() << ")\n";
    return kNoService;
  }
  if (const std::string& Memo = Parsed->Find("memo")->Text(); !Memo.empty()) std::cout << Memo << "\n";
  // A reply with ran false, refused or not confirmed, gives status 1.
  return Parsed->Find("ran")->AsBool() ? kRan : kRefused;
}

}  // namespace rivonex::app
