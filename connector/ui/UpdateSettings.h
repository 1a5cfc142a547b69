#pragma once
// "Оновлення": when the automatic update may run (the planner's hours and working days).

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace rivonex::ui {

class TSettingUpdateFrm : public QDialog {
  Q_OBJECT
public:
  // Opens with the stored values.
  explicit TSettingUpdateFrm(QWidget* AParent);

  QCheckBox* Planner() const { return FPlanner; }
  QSpinBox* From() const { return FFrom; }
  QSpinBox* To() const { return FTo; }
  QCheckBox* WorkDaysOnly() const { return FWorkDaysOnly; }

  // "OK": refuses "з" at or after "по"; otherwise stores the values and closes.
  void Save();

private:
  void EnableHours();
  QCheckBox* FPlanner;
  QSpinBox* FFrom;
  QSpinBox* FTo;
  QCheckBox* FWorkDaysOnly;
};

}  // namespace rivonex::ui
