#pragma once
// The operator's questions as the main window asks them: message boxes, the masked code-word box,
// input boxes, the folder picker and the token replacement window.

#include <QDialog>

#include "connector/shell/OperatorPrompts.h"

class QPlainTextEdit;

namespace rivonex::ui {

// "Заміна токена": the token to replace and its replacement; "Замінити" refuses blanks.
class TTokenReplaceFrm : public QDialog {
  Q_OBJECT
public:
  explicit TTokenReplaceFrm(QWidget* AParent);
  shell::TTokenPair Tokens() const;

  QPlainTextEdit* OldToken() const { return FOld; }
  QPlainTextEdit* NewToken() const { return FNew; }

private:
  void Replace();
  QPlainTextEdit* FOld;
  QPlainTextEdit* FNew;
};

class TWindowPrompts final : public shell::TOperatorPrompts {
public:
  explicit TWindowPrompts(QWidget* AParent) : FParent(AParent) {}

  bool Confirm(const std::string& AQuestion) override;
  std::optional<std::string> AskPassword() override;
  std::optional<std::string> AskCodeWord() override;
  std::optional<std::string> AskText(const std::string& ACaption, const std::string& APrompt,
                                     const std::string& ADefault) override;
  std::optional<std::filesystem::path> PickFolder() override;
  std::optional<shell::TTokenPair> AskTokens() override;

private:
  QWidget* FParent;
};

}  // namespace rivonex::ui
