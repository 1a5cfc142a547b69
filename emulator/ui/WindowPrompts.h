#pragma once
// What the window asks and tells the operator: message boxes, the input box and its modal
// dialogs. The window's own dialogs unless a test answers them.
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace quedrin::ui {

class IWindowPrompts {
public:
  virtual ~IWindowPrompts() = default;
  // A message box with AText.
  virtual void ShowMessage(const QString& AText) = 0;
  // An input box titled ACaption asking APrompt, AValue given to edit; nothing when cancelled.
  virtual std::optional<QString> AskText(const QString& ACaption, const QString& APrompt, const QString& AValue) = 0;
  // Runs ADialog modally and gives its result (QDialog::Accepted or QDialog::Rejected).
  virtual int RunDialog(QDialog& ADialog) = 0;
};

// The real boxes, over AParent.
class TDialogPrompts final : public IWindowPrompts {
public:
  explicit TDialogPrompts(QWidget* AParent) : FParent(AParent) {}

  void ShowMessage(const QString& AText) override;
  std::optional<QString> AskText(const QString& ACaption, const QString& APrompt, const QString& AValue) override;
  int RunDialog(QDialog& ADialog) override;

private:
  QWidget* FParent;
};

}  // namespace quedrin::ui
