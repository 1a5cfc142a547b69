#pragma once
// What a service operation asks the operator on its way: confirmations, the operator password, the
// one-day code word, a text, a folder, a token pair. The window answers with its dialogs, the
// headless admin command from its options; every question may go unanswered (Cancel).

#include <filesystem>
#include <optional>
#include <string>

namespace rivonex::shell {

struct TTokenPair {
  std::string Old;
  std::string New;
};

class TOperatorPrompts {
public:
  virtual ~TOperatorPrompts() = default;
  // An OK/Cancel question: true for OK.
  virtual bool Confirm(const std::string& AQuestion) = 0;
  // The operator password ("Введіть кодове слово" / "Кодове слово", typed characters hidden).
  virtual std::optional<std::string> AskPassword() = 0;
  // The one-day code word, in the same box.
  virtual std::optional<std::string> AskCodeWord() = 0;
  // A line of text with its caption and prompt, prefilled with ADefault.
  virtual std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                             const std::string& ADefault) = 0;
  virtual std::optional<std::filesystem::path> PickFolder() = 0;
  // The token replacement window: the token to replace and its replacement, both non-blank.
  virtual std::optional<TTokenPair> AskTokens() = 0;
};

}  // namespace rivonex::shell
