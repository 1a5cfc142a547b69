#include "platform/desktop/src/DesktopEntry.h"

namespace platform::desktopentry {

namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";
constexpr std::string_view kBlanks = " \t";
// An argument holding any of these is quoted; inside quotes the second set takes a backslash.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool Holds(std::string_view ASet, char ACharacter) { return ASet.find(ACharacter) != std::string_view::npos; }

std::string_view Trimmed(std::string_view AText) {
  const std::size_t First = AText.find_first_not_of(kBlanks);
  if (First == std::string_view::npos) return {};
  return AText.substr(First, AText.find_last_not_of(kBlanks) - First + 1);
}

// Field codes begin with '%', so a literal one is doubled.
std::string PercentsDoubled(std::string_view AText) {
  std::string Doubled;
  for (const char Character : AText) Doubled += Character == '%' ? "%%" : std::string(1, Character);
  return Doubled;
}

std::string PercentsUndoubled(std::string_view AText) {
  std::string Text;
  for (std::size_t At = 0; At < AText.size(); ++At) {
    Text += AText[At];
    if (AText.substr(At, 2) == "%%") ++At;
  }
  return Text;
}

std::string Quoted(std::string_view AArgument) {
  if (!AArgument.empty() && AArgument.find_first_of(kReserved) == std::string_view::npos) return std::string(AArgument);
  std::string Text = "\"";
  for (const char Character : AArgument) {
    if (Holds(kEscapedInQuotes, Character)) Text += '\\';
    Text += Character;
  }
  return Text + '"';
}

// The escapes of every string value, applied to the file's text before the quoting is read.
std::string StringEscaped(std::string_view AText) {
  std::string Text;
  for (const char Character : AText) {
    switch (Character) {
      case '\\': Text += "\\\\"; break;
      case '\n': Text += "\\n"; break;
      case '\t': Text += "\\t"; break;
      case '\r': Text += "\\r"; break;
      default: Text += Character;
    }
  }
  return Text;
}

std::string StringUnescaped(std::string_view AText) {
  std::string Text;
  for (std::size_t At = 0; At < AText.size(); ++At) {
    if (AText[At] != '\\' || At + 1 == AText.size()) {
      Text += AText[At];
      continue;
    }
    switch (AText[++At]) {
      case 's': Text += ' '; break;
      case 'n': Text += '\n'; break;
      case 't': Text += '\t'; break;
      case 'r': Text += '\r'; break;
      case '\\': Text += '\\'; break;
      default:  // not a string escape: left to the quoting
        Text += '\\';
        Text += AText[At];
    }
  }
  return Text;
}

// The argument at AAt (a quoted one ends at its closing quote, which a blank or the end must
// follow); AAt moves past it. Nothing when the quoting is broken.
std::optional<std::string> NextArgument(std::string_view ACommand, std::size_t& AAt) {
  std::string Argument;
  if (ACommand[AAt] != '"') {
    while (AAt < ACommand.size() && !Holds(kBlanks, ACommand[AAt])) Argument += ACommand[AAt++];
    return Argument;
  }
  for (++AAt; AAt < ACommand.size() && ACommand[AAt] != '"'; ++AAt) {
    if (ACommand[AAt] == '\\' && AAt + 1 < ACommand.size() && Holds(kEscapedInQuotes, ACommand[AAt + 1])) ++AAt;
    Argument += ACommand[AAt];
  }
  if (AAt == ACommand.size()) return std::nullopt;
  ++AAt;
  if (AAt < ACommand.size() && !Holds(kBlanks, ACommand[AAt])) return std::nullopt;
  return Argument;
}

}  // namespace

std::string ExecValue(std::string_view AProgram) { return StringEscaped(Quoted(PercentsDoubled(AProgram))); }

std::optional<std::vector<std::string>> ExecArguments(std::string_view AValue) {
  const std::string Command = StringUnescaped(AValue);
  std::vector<std::string> Arguments;
  for (std::size_t At = Command.find_first_not_of(kBlanks); At < Command.size();
       At = Command.find_first_not_of(kBlanks, At)) {
    const std::optional<std::string> Argument = NextArgument(Command, At);
    if (!Argument) return std::nullopt;
    Arguments.push_back(PercentsUndoubled(*Argument));
  }
  return Arguments;
}

std::optional<std::string> EntryValue(std::istream& AEntry, std::string_view AKey) {
  bool InGroup = false;
  for (std::string Line; std::getline(AEntry, Line);) {
    if (Line.starts_with('[')) {
      InGroup = Line == kGroup;
      continue;
    }
    const std::size_t Equals = Line.find('=');
    if (!InGroup || Line.starts_with('#') || Equals == std::string::npos) continue;
    if (Trimmed(std::string_view(Line).substr(0, Equals)) == AKey)
      return std::string(Trimmed(std::string_view(Line).substr(Equals + 1)));
  }
  return std::nullopt;
}

}  // namespace platform::desktopentry
