#pragma once
// The window's tables of settings: fixed columns, a row number in the first, and no editing in
// place (a double-click on a row opens its editor).
#include <QString>
#include <initializer_list>

class QTableWidget;
class QWidget;

namespace quedrin::ui {

struct TTableColumn {
  const char* Caption;
  int Width;  // pixels
};

// A table of ARows rows whose first column holds the row numbers 1 to ARows.
QTableWidget* NewSettingsTable(std::initializer_list<TTableColumn> AColumns, int ARows, QWidget* AParent);

void SetCellText(QTableWidget& ATable, int ARow, int AColumn, const QString& AText);
// Empty for a cell never set.
QString CellText(const QTableWidget& ATable, int ARow, int AColumn);

}  // namespace quedrin::ui
