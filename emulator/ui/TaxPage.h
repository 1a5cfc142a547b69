#pragma once
// The "Податки" tab: the tax table the engine answers CNAL from, groups 1-8 with their letter
// ("Схема"), type and percent. A double-click on a group edits its type and percent in
// "Налаштування податків" and saves the whole table. Group 6 ("Е") is not supported and group 8
// ("З") is not taxed, so neither is edited.
#include <QWidget>

class QTableWidget;

namespace quedrin {

class TSettings;

namespace ui {

class IWindowPrompts;

class TTaxPage final : public QWidget {
public:
  // ASettings and APrompts must outlive the page.
  TTaxPage(TSettings& ASettings, IWindowPrompts& APrompts, QWidget* AParent);

  // Fills the table from the settings, and on first start stores the defaults it shows. Raises
  // when they cannot be stored (the table is filled all the same).
  void Load();

private:
  // AGroup 1-8, a row of the table.
  void EditGroup(int AGroup);
  void Edit(int ARow);
  // Every row's letter, type and percent as the TAX keys of its group.
  void Save();

  TSettings& FSettings;
  IWindowPrompts& FPrompts;
  QTableWidget* FTable;
};

}  // namespace ui
}  // namespace quedrin
