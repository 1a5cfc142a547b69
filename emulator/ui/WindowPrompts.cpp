/*
 * Implements the prompts with Qt's standard message box, input box and QDialog::exec, each modal
 * over the given parent.
 */
#include "emulator/ui/WindowPrompts.h"

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quedrin::ui {

void TDialogPrompts::ShowMessage(const QString& AText) {
  QMessageBox::information(FParent, "Quedrin", AText);
}

std::optional<QString> TDialogPrompts::AskText(const QString& ACaption, const QString& APrompt, const QString& AValue) {
  bool Ok = false;
  const QString Answer = QInputDialog::getText(FParent, ACaption, APrompt, QLineEdit::Normal, AValue, &Ok);
  // An accepted empty text comes back as an empty string, not as nothing.
  if (!Ok) return std::nullopt;
  return Answer;
}

int TDialogPrompts::RunDialog(QDialog& ADialog) { return ADialog.exec(); }

}  // namespace quedrin::ui
