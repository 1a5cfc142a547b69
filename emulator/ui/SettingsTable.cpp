/*
 * Builds read-only tables that select whole rows, and reads and writes their cells as plain text.
 */
#include "emulator/ui/SettingsTable.h"

#include <QHeaderView>
#include <QTableWidget>

namespace quedrin::ui {

QTableWidget* NewSettingsTable(std::initializer_list<TTableColumn> AColumns, int ARows, QWidget* AParent) {
  auto* Table = new QTableWidget(ARows, static_cast<int>(AColumns.size()), AParent);
  // Cells are never edited in place: each page changes them only through its own double-click
  // handler.
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  // The first column already holds the row numbers.
  Table->verticalHeader()->hide();
  int Column = 0;
  for (const TTableColumn& Each : AColumns) {
    Table->setHorizontalHeaderItem(Column, new QTableWidgetItem(QString::fromUtf8(Each.Caption)));
    Table->setColumnWidth(Column, Each.Width);
    ++Column;
  }
  // For example, row 0 shows 1 and row 2 shows 3.
  for (int Row = 0; Row < ARows; ++Row) SetCellText(*Table, Row, 0, QString::number(Row + 1));
  return Table;
}

void SetCellText(QTableWidget& ATable, int ARow, int AColumn, const QString& AText) {
  auto* Item = new QTableWidgetItem(AText);
  // Without ItemIsEditable the item cannot be edited either. setItem hands the new item to the
  // table, and the table deletes the item it replaces.
  Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  ATable.setItem(ARow, AColumn, Item);
}

QString CellText(const QTableWidget& ATable, int ARow, int AColumn) {
  const QTableWidgetItem* Item = ATable.item(ARow, AColumn);
  return Item ? Item->text() : QString();
}

}  // namespace quedrin::ui
