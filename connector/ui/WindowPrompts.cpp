/*
 * Implements the shell's operator questions with modal Qt dialogs parented to FParent. Each Ask
 * method returns nullopt when the operator cancels, so a cancel is distinct from an empty answer.
 * AskTokens runs TTokenReplaceFrm, whose "Замінити" accepts only when both trimmed tokens are
 * non-empty. The window then returns them as a TTokenPair.
 */
#include "connector/ui/WindowPrompts.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rivonex::ui {

namespace {

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

}  // namespace

TTokenReplaceFrm::TTokenReplaceFrm(QWidget* AParent)
    : QDialog(AParent), FOld(new QPlainTextEdit(this)), FNew(new QPlainTextEdit(this)) {
  setWindowTitle("Заміна токена");
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(new QLabel("Введіть токен який потрібно замінити", this));
  Layout->addWidget(FOld);
  Layout->addWidget(new QLabel("Введіть токен на який буде замінено", this));
  Layout->addWidget(FNew);
  auto* Replace = new QPushButton("Замінити", this);
  Replace->setObjectName("btnReplace");
  Layout->addWidget(Replace);
  connect(Replace, &QPushButton::clicked, this, &TTokenReplaceFrm::Replace);
}

shell::TTokenPair TTokenReplaceFrm::Tokens() const {
  // Trimming drops spaces and line breaks around a pasted token, both here and in the blank check
  // in Replace.
  return {FOld->toPlainText().trimmed().toStdString(), FNew->toPlainText().trimmed().toStdString()};
}

void TTokenReplaceFrm::Replace() {
  const shell::TTokenPair Pair = Tokens();
  if (Pair.Old.empty() || Pair.New.empty()) {
    // The dialog stays open after the warning so the operator can fill in the missing token.
    QMessageBox::warning(this, windowTitle(), "Один із токенів пустий");
    return;
  }
  accept();
}

bool TWindowPrompts::Confirm(const std::string& AQuestion) {
  // Only OK counts as a yes; Cancel or closing the box gives false.
  return QMessageBox::question(FParent, "Rivonex", Q(AQuestion), QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// The password and the code word are asked in the same masked input box.
std::optional<std::string> TWindowPrompts::AskPassword() { return AskCodeWord(); }

std::optional<std::string> TWindowPrompts::AskCodeWord() {
  bool Ok = false;
  const QString Answer =
      QInputDialog::getText(FParent, "Введіть кодове слово", "Кодове слово", QLineEdit::Password, QString(), &Ok);
  // Ok is false after Cancel, so text typed before cancelling is discarded.
  if (!Ok) return std::nullopt;
  return Answer.toStdString();
}

std::optional<std::string> TWindowPrompts::AskText(const std::string& ACaption, const std::string& APrompt,
                                                   const std::string& ADefault) {
  bool Ok = false;
  const QString Answer = QInputDialog::getText(FParent, Q(ACaption), Q(APrompt), QLineEdit::Normal, Q(ADefault), &Ok);
  if (!Ok) return std::nullopt;
  return Answer.toStdString();
}

std::optional<std::filesystem::path> TWindowPrompts::PickFolder() {
  const QString Folder = QFileDialog::getExistingDirectory(FParent);
  // The folder dialog returns an empty string when cancelled, which becomes nullopt here.
  if (Folder.isEmpty()) return std::nullopt;
  return std::filesystem::path(Folder.toStdString());
}

std::optional<shell::TTokenPair> TWindowPrompts::AskTokens() {
  TTokenReplaceFrm Window(FParent);
  // Only an accepted dialog yields tokens, and Replace has already refused blanks by then.
  if (Window.exec() != QDialog::Accepted) return std::nullopt;
  return Window.Tokens();
}

}  // namespace rivonex::ui
