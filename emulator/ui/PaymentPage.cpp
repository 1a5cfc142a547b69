/*
 * Shows payment codes 0 to 3 in table rows 0 to 3, and lets codes 1-3 be renamed through the
 * prompts' input box. Each accepted name is written to the settings at once.
 */
#include "emulator/ui/PaymentPage.h"

#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "emulator/settings/TSettings.h"
#include "emulator/ui/SettingsTable.h"
#include "emulator/ui/WindowPrompts.h"

namespace quedrin::ui {

namespace {

constexpr int kNameColumn = 1;
constexpr int kCashCode = 0;
constexpr int kLastCode = 3;

}  // namespace

TPaymentPage::TPaymentPage(TSettings& ASettings, IWindowPrompts& APrompts, QWidget* AParent)
    : QWidget(AParent),
      FSettings(ASettings),
      FPrompts(APrompts),
      FTable(NewSettingsTable({{"№", 30}, {"Назва", 150}}, kLastCode + 1, this)) {
  FTable->setObjectName("sgPay");
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FTable);
  // Row n holds code n - 1.
  connect(FTable, &QTableWidget::cellDoubleClicked, this, [this](int ARow, int) { EditCode(ARow); });
}

void TPaymentPage::Load() {
  for (int Code = kCashCode; Code <= kLastCode; ++Code)
    SetCellText(*FTable, Code, kNameColumn, QString::fromStdString(FSettings.GetPay(Code)));
}

void TPaymentPage::EditCode(int ACode) {
  // ACode is the row index that the double-click handler passes. Row 0 (cash) and any row past 3
  // are ignored, so the operator is never asked to rename cash.
  if (ACode <= kCashCode || ACode > kLastCode) return;
  const std::optional<QString> Name = FPrompts.AskText("Тип оплати", "Назва оплати", CellText(*FTable, ACode, kNameColumn));
  // A cancelled box changes neither the cell nor the file.
  if (!Name) return;
  SetCellText(*FTable, ACode, kNameColumn, *Name);
  try {
    Save();
  } catch (const std::exception& E) {  // the file cannot be saved
    FPrompts.ShowMessage(QString::fromStdString(E.what()));
  }
}

void TPaymentPage::Save() {
  // The loop starts after cash, so PAY 0 is never written. A code that was never edited is written
  // with the default the table shows, as with codes 1 and 3 after code 2 is renamed.
  for (int Code = kCashCode + 1; Code <= kLastCode; ++Code)
    FSettings.SetPay(Code, CellText(*FTable, Code, kNameColumn).toStdString());
}

}  // namespace quedrin::ui
