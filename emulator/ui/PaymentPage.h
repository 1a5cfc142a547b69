#pragma once
// The "Оплати" tab: the names of payment codes 0-3 (rows 1-4) under which the till's payments are
// registered. Cash (code 0) keeps its name; a double-click on another row asks for a new name and
// saves codes 1-3.
#include <QWidget>

class QTableWidget;

namespace quedrin {

class TSettings;

namespace ui {

class IWindowPrompts;

class TPaymentPage final : public QWidget {
public:
  // ASettings and APrompts must outlive the page.
  TPaymentPage(TSettings& ASettings, IWindowPrompts& APrompts, QWidget* AParent);

  // Fills the table from the settings (a code without a name shows its default, not stored).
  void Load();

private:
  void EditCode(int ACode);
  // Codes 1-3 as the PAY keys.
  void Save();

  TSettings& FSettings;
  IWindowPrompts& FPrompts;
  QTableWidget* FTable;
};

}  // namespace ui
}  // namespace quedrin
