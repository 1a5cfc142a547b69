/*
 * Builds the dialog from three exclusive radio buttons, whose ids are the TTaxType values, and a
 * spin box limited to 0-100. Every change of type goes through ApplyType, whether it comes from a
 * click or from SetTaxType. ApplyType zeroes and locks the percent for "Без ПДВ" and unlocks it
 * for the other two types.
 */
#include "emulator/ui/TaxSettingDialog.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace quedrin::ui {

TTaxSettingFrm::TTaxSettingFrm(QWidget* AParent)
    : QDialog(AParent), FType(new QButtonGroup(this)), FPercent(new QSpinBox(this)) {
  setObjectName("TaxSettingFrm");
  setWindowTitle("Налаштування податків");
  auto* Types = new QGroupBox("Тип податку", this);
  auto* TypeLayout = new QVBoxLayout(Types);
  struct TChoice {
    TTaxType Type;
    const char* Caption;
    const char* Name;
  };
  for (const TChoice& Choice : {TChoice{ttVat, "ПДВ", "rbVat"}, TChoice{ttNoVat, "Без ПДВ", "rbNoVat"},
                                TChoice{ttExcise, "Акциз", "rbExcise"}}) {
    auto* Button = new QRadioButton(Choice.Caption, Types);
    Button->setObjectName(Choice.Name);
    // The button's id is its type, so checkedId reads the TTaxType back directly.
    FType->addButton(Button, Choice.Type);
    TypeLayout->addWidget(Button);
  }
  FPercent->setObjectName("sePercent");
  FPercent->setRange(0, 100);
  auto* PercentRow = new QFormLayout;
  PercentRow->addRow("Відсоток", FPercent);

  auto* Save = new QPushButton("Ок", this);
  Save->setObjectName("btnSave");
  Save->setDefault(true);
  auto* Cancel = new QPushButton("Відміна", this);
  Cancel->setObjectName("btnCancel");
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(Save);
  Buttons->addWidget(Cancel);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Types);
  Layout->addLayout(PercentRow);
  Layout->addLayout(Buttons);

  // idClicked fires only for the operator's clicks, not for setChecked, which is why SetTaxType
  // calls ApplyType itself.
  connect(FType, &QButtonGroup::idClicked, this, &TTaxSettingFrm::ApplyType);
  connect(Save, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // From here on one button is always checked, so TaxType never sees checkedId's -1.
  SetTaxType(ttVat);
}

TTaxType TTaxSettingFrm::TaxType() const { return static_cast<TTaxType>(FType->checkedId()); }

void TTaxSettingFrm::SetTaxType(int AType) {
  // For example, 7 selects Акциз and -3 selects ПДВ.
  FType->button(std::clamp<int>(AType, ttVat, ttExcise))->setChecked(true);
  ApplyType();
}

int TTaxSettingFrm::Percent() const { return FPercent->value(); }

void TTaxSettingFrm::SetPercent(int APercent) {
  if (FPercent->isEnabled()) FPercent->setValue(APercent);
}

void TTaxSettingFrm::ApplyType() {
  const bool NoVat = TaxType() == ttNoVat;
  // Choosing another type afterwards enables the field again but leaves it at 0.
  if (NoVat) FPercent->setValue(0);
  FPercent->setEnabled(!NoVat);
}

}  // namespace quedrin::ui
