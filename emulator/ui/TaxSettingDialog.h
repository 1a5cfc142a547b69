#pragma once
// "Налаштування податків": the tax type and percent of one tax group. A group without VAT has no
// percent, so choosing "Без ПДВ" sets it to 0 and locks it.
#include <QDialog>

#include "emulator/settings/TSettings.h"

class QButtonGroup;
class QSpinBox;

namespace quedrin::ui {

class TTaxSettingFrm final : public QDialog {
  Q_OBJECT
public:
  explicit TTaxSettingFrm(QWidget* AParent);

  TTaxType TaxType() const;
  // A type beyond the three choices selects the nearest one.
  void SetTaxType(int AType);
  int Percent() const;
  // 0-100, beyond that the nearest bound; stays 0 while the type is "Без ПДВ".
  void SetPercent(int APercent);

private:
  void ApplyType();

  QButtonGroup* FType;
  QSpinBox* FPercent;
};

}  // namespace quedrin::ui
