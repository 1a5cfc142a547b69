/*
 * Fills a 32×32 pixmap with the given colour, paints the letter centred in bold white 24-pixel
 * type, and returns the pixmap as an icon.
 */
#include "common/ui/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

namespace common::ui {

QIcon ProgramIcon(QChar ALetter, QColor ABackground) {
  QPixmap Pixmap(32, 32);
  Pixmap.fill(ABackground);
  QPainter Painter(&Pixmap);
  Painter.setPen(Qt::white);
  QFont Font = Painter.font();
  Font.setBold(true);
  Font.setPixelSize(24);
  Painter.setFont(Font);
  Painter.drawText(Pixmap.rect(), Qt::AlignCenter, QString(ALetter));
  return QIcon(Pixmap);
}

}  // namespace common::ui
