/*
 * Shows the eight tax groups' letter, type and percent from the TAX keys, and edits one group's
 * type and percent through TTaxSettingFrm. A double-click on a row becomes a group number, which
 * is checked against the groups that may not be edited. The row's cells then seed the dialog. Only
 * an accepted dialog rewrites the row's cells and saves every group. A cell that fails to convert,
 * or a save that fails, ends the edit in a message box instead of leaving the page.
 */
#include "emulator/ui/TaxPage.h"

#include <QDialog>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <limits>

#include "common/Numbers.h"
#include "emulator/settings/TSettings.h"
#include "emulator/ui/SettingsTable.h"
#include "emulator/ui/TaxSettingDialog.h"
#include "emulator/ui/WindowPrompts.h"

namespace quedrin::ui {

namespace {

enum TTaxColumn : int { tcNumber, tcLetter, tcType, tcPercent };

constexpr int kUnsupportedGroup = 6;
constexpr int kUntaxedGroup = 8;

// The number column is not stored, so it has no entry here.
constexpr std::pair<TTaxColumn, TTaxField> kStoredColumns[] = {
    {tcLetter, TTaxField::tfLetter}, {tcType, TTaxField::tfType}, {tcPercent, TTaxField::tfPercent}};

constexpr const char* kNote =
    "Відповідь на CNAL згідно таблиці податків       *Тип: 0 - ПДВ; 1 - БЕЗ ПДВ; 2 - Акциз *Податок \"З\"  - не "
    "оподатковується";

// The number in a cell, as an int (a larger number stands for the largest: the dialog takes the
// nearest value it offers anyway); raises common::EConvertError for a cell that holds no number.
int CellNumber(const QTableWidget& ATable, int ARow, int AColumn) {
  const long long Value = common::TextToInt(CellText(ATable, ARow, AColumn).toStdString());
  // Clamping keeps an over-long number from wrapping when it is narrowed to int.
  return static_cast<int>(std::clamp<long long>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

TTaxPage::TTaxPage(TSettings& ASettings, IWindowPrompts& APrompts, QWidget* AParent)
    : QWidget(AParent),
      FSettings(ASettings),
      FPrompts(APrompts),
      FTable(NewSettingsTable({{"№", 30}, {"Схема", 60}, {"Тип", 100}, {"Відсоток", 80}}, kTaxGroupCount, this)) {
  FTable->setObjectName("sgTax");
  auto* Note = new QLabel(kNote, this);
  Note->setObjectName("lblTaxNote");
  Note->setWordWrap(true);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FTable);
  Layout->addWidget(Note);
  // Rows are 0-based and groups are 1-based, so row 5 is group 6.
  connect(FTable, &QTableWidget::cellDoubleClicked, this, [this](int ARow, int) { EditGroup(ARow + 1); });
}

void TTaxPage::Load() {
  for (int Group = 1; Group <= kTaxGroupCount; ++Group)
    for (const auto& [Column, Field] : kStoredColumns)
      SetCellText(*FTable, Group - 1, Column, QString::fromStdString(FSettings.GetTax(TaxKey(Field, Group))));
  // This runs after every cell is filled, so a raise here still leaves the whole table shown.
  FSettings.StoreTaxDefaults();
}

void TTaxPage::EditGroup(int AGroup) {
  if (AGroup == kUnsupportedGroup) {
    FPrompts.ShowMessage("Податок \"Е\" не підтримується");
    return;
  }
  // Group 8, and anything outside 1-7, ends here without a message.
  if (AGroup < 1 || AGroup >= kUntaxedGroup) return;
  try {
    Edit(AGroup - 1);
  } catch (const std::exception& E) {  // a cell that is no number, or the file that cannot be saved
    FPrompts.ShowMessage(QString::fromStdString(E.what()));
  }
}

void TTaxPage::Edit(int ARow) {
  TTaxSettingFrm Dialog(this);
  // The type is set before the percent, so a row typed "Без ПДВ" opens with its percent locked at
  // 0 whatever its percent cell holds.
  Dialog.SetTaxType(CellNumber(*FTable, ARow, tcType));
  Dialog.SetPercent(CellNumber(*FTable, ARow, tcPercent));
  // A rejected dialog leaves both cells and the file untouched.
  if (FPrompts.RunDialog(Dialog) != QDialog::Accepted) return;
  SetCellText(*FTable, ARow, tcType, QString::number(Dialog.TaxType()));
  SetCellText(*FTable, ARow, tcPercent, QString::number(Dialog.Percent()));
  // Saving the whole table also writes the groups that were not edited, letters included.
  Save();
}

void TTaxPage::Save() {
  for (int Group = 1; Group <= kTaxGroupCount; ++Group)
    for (const auto& [Column, Field] : kStoredColumns)
      FSettings.SetTax(TaxKey(Field, Group), CellText(*FTable, Group - 1, Column).toStdString());
}

}  // namespace quedrin::ui
