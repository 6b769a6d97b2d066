// The pictures are drawn on a 256-unit design grid (the icon) or pixel by pixel (the folder).
#include "viewer/artwork/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace skarvel {

QImage DrawApplicationIcon(int Size) {
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.scale(Size / 256.0, Size / 256.0);

  QLinearGradient Sky(0, 0, 0, 256);
  Sky.setColorAt(0, QColor(0x3b, 0x7d, 0xc4));
  Sky.setColorAt(1, QColor(0x1b, 0x45, 0x7a));
  P.setPen(Qt::NoPen);
  P.setBrush(Sky);
  P.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

  // Lines below a few pixels wide vanish in the small sizes.
  const double Line = std::max(20.0, 256.0 * 1.2 / Size);
  P.setPen(QPen(Qt::white, Line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  P.setBrush(Qt::NoBrush);
  QPainterPath Branches;
  Branches.moveTo(76, 80);
  Branches.lineTo(76, 188);
  Branches.lineTo(132, 188);
  Branches.moveTo(76, 124);
  Branches.lineTo(132, 124);
  P.drawPath(Branches);

  P.setPen(Qt::NoPen);
  P.setBrush(Qt::white);
  P.drawEllipse(QPointF(76, 72), 34, 34);
  P.setBrush(QColor(0xf6, 0xb0, 0x3c));
  P.drawRoundedRect(QRectF(124, 100, 96, 48), 14, 14);
  P.setBrush(QColor(0xdd, 0xee, 0xff));
  P.drawRoundedRect(QRectF(124, 164, 96, 48), 14, 14);
  return Image;
}

QImage DrawOpenFolder() {
  QImage Image(OpenFolderSize, OpenFolderSize, QImage::Format_ARGB32);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  const QColor Outline(0x80, 0x58, 0x10);
  // The folder's back with its tab.
  P.setPen(Outline);
  P.setBrush(QColor(0xc0, 0x90, 0x30));
  P.drawPolygon(QPolygonF({{1, 3}, {6, 3}, {8, 5}, {14, 5}, {14, 15}, {1, 15}}));
  // A sheet of paper sticking out.
  P.setPen(QColor(0x80, 0x80, 0x80));
  P.setBrush(Qt::white);
  P.drawRect(4, 2, 9, 8);
  // The front flap, opened towards the viewer.
  P.setPen(Outline);
  P.setBrush(QColor(0xff, 0xd8, 0x50));
  P.drawPolygon(QPolygonF({{4, 8}, {17, 8}, {14, 15}, {1, 15}}));
  return Image;
}

}  // namespace skarvel
