/*
 * Reads the stored auto-update schedule into the dialog when it is built. The hour boxes and the
 * working-days switch are enabled only while "По графіку" is checked. OK writes all four values
 * and accepts only if "з" is below "по"; Cancel closes without writing anything.
 */
#include "connector/ui/UpdateSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "connector/store/TParam.h"

namespace rivonex::ui {

namespace TParam = store::TParam;

namespace {

// The range allows 24 so that "по" can be set one past the last hour 23.
QSpinBox* HourBox(QWidget* AParent, int AValue) {
  auto* Box = new QSpinBox(AParent);
  Box->setRange(0, 24);
  Box->setValue(AValue);
  return Box;
}

}  // namespace

TSettingUpdateFrm::TSettingUpdateFrm(QWidget* AParent)
    : QDialog(AParent),
      FPlanner(new QCheckBox("По графіку", this)),
      FFrom(HourBox(this, TParam::GetAutoUpdateFrom())),
      FTo(HourBox(this, TParam::GetAutoUpdateTo())),
      FWorkDaysOnly(new QCheckBox("Тільки Пн-Пт", this)) {
  setWindowTitle("Оновлення");
  FPlanner->setChecked(TParam::GetAutoUpdatePlanner());
  FWorkDaysOnly->setChecked(TParam::GetAutoUpdateOnlyWorkDay());
  auto* Layout = new QFormLayout(this);
  Layout->addRow(FPlanner);
  Layout->addRow("з", FFrom);
  Layout->addRow("по", FTo);
  Layout->addRow(FWorkDaysOnly);
  auto* Buttons = new QHBoxLayout;
  auto* Cancel = new QPushButton("Відміна", this);
  auto* Ok = new QPushButton("OK", this);
  Ok->setObjectName("btnOk");
  Buttons->addWidget(Cancel);
  Buttons->addWidget(Ok);
  Layout->addRow(Buttons);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Ok, &QPushButton::clicked, this, &TSettingUpdateFrm::Save);
  connect(FPlanner, &QCheckBox::toggled, this, &TSettingUpdateFrm::EnableHours);
  // One call at construction makes the enabled state match the stored planner value before any
  // toggle.
  EnableHours();
}

void TSettingUpdateFrm::EnableHours() {
  for (QWidget* Widget : {static_cast<QWidget*>(FFrom), static_cast<QWidget*>(FTo), static_cast<QWidget*>(FWorkDaysOnly)})
    Widget->setEnabled(FPlanner->isChecked());
}

void TSettingUpdateFrm::Save() {
  // Equal hours are refused as well: 11 to 11 shows the warning, and nothing is stored.
  if (FFrom->value() >= FTo->value()) {
    QMessageBox::warning(this, windowTitle(), "Значення \"з\" не може бути більше або дорівнювати значенню \"по\"");
    return;
  }
  // Every value is written only after the check passes, so a refused Save leaves the stored
  // schedule untouched.
  TParam::SetAutoUpdatePlanner(FPlanner->isChecked());
  TParam::SetAutoUpdateOnlyWorkDay(FWorkDaysOnly->isChecked());
  TParam::SetAutoUpdateTo(FTo->value());
  TParam::SetAutoUpdateFrom(FFrom->value());
  accept();
}

}  // namespace rivonex::ui
