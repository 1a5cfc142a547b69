#pragma once
// The programs' icons, drawn rather than shipped: a white letter on the program's colour.
#include <QColor>
#include <QIcon>

namespace common::ui {

QIcon ProgramIcon(QChar ALetter, QColor ABackground);

}  // namespace common::ui
