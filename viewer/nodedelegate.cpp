// Tree rows with kind icons and dimmed previews.
#include "viewer/nodedelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <array>

#include "dom/node.h"

namespace skarvel {

namespace {

// Draws the rows of the document tree and supplies their kind icons. Painting, measuring and tool
// tips all work from the row's display text and its preview under PreviewRole: paint leaves the
// name to the style and adds the preview behind it, sizeHint widens the row by the same gap, and
// helpEvent uses that width to tell whether the row is cut short. A change to the layout in paint
// therefore has to be matched in sizeHint. The icons come from a fixed table and are drawn once,
// on the first request.
constexpr int PreviewGap = 8;  // pixels between the name and the preview

struct TKindLook {
  uint16_t NodeType;
  QChar Letter;
  QRgb Colour;
};

// The size is spelled out, so a new kind needs the 7 raised with it.
constexpr std::array<TKindLook, 7> KindLooks{{
    {ELEMENT_NODE, u'E', 0xff2f6db5},
    {TEXT_NODE, u'T', 0xff5f8f3a},
    {CDATA_SECTION_NODE, u'C', 0xff3a8f87},
    {ENTITY_REFERENCE_NODE, u'&', 0xff8f3a78},
    {PROCESSING_INSTRUCTION_NODE, u'?', 0xffb5702f},
    {COMMENT_NODE, u'!', 0xff7f7f7f},
    {DOCUMENT_TYPE_NODE, u'D', 0xff6a4fb0},
}};

// A letter on a rounded square of the kind's colour.
QIcon DrawKindIcon(const TKindLook& Look) {
  QIcon Icon;
  for (int Size : {16, 32}) {
    QPixmap Picture(Size, Size);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor::fromRgb(Look.Colour));
    // One unit of a 16-unit grid, so both sizes get the same shape: at 32 pixels Edge is 2, the
    // square 28 wide and its corner radius 6.
    const qreal Edge = Size / 16.0;
    Painter.drawRoundedRect(QRectF(Edge, Edge, Size - 2 * Edge, Size - 2 * Edge), 3 * Edge, 3 * Edge);
    QFont Font = QApplication::font();
    Font.setBold(true);
    Font.setPixelSize(Size * 11 / 16);
    Painter.setFont(Font);
    Painter.setPen(Qt::white);
    Painter.drawText(QRect(0, 0, Size, Size), Qt::AlignCenter, QString(Look.Letter));
    // Painting has to end before addPixmap copies the picture.
    Painter.end();
    Icon.addPixmap(Picture);
  }
  return Icon;
}

}  // namespace

QIcon NodeKindIcon(uint16_t NodeType) {
  // Built on the first call, not at program start, because pixmaps and the application font need
  // the application object.
  static const std::array<QIcon, KindLooks.size()> Icons = [] {
    std::array<QIcon, KindLooks.size()> Made;
    for (size_t I = 0; I < KindLooks.size(); ++I)
      Made[I] = DrawKindIcon(KindLooks[I]);
    return Made;
  }();
  for (size_t I = 0; I < KindLooks.size(); ++I)
    if (KindLooks[I].NodeType == NodeType)
      return Icons[I];
  return QIcon();
}

void TNodeDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const {
  QStyleOptionViewItem Item = Option;
  // Fills in the text, icon and font of this row, which the text rectangle and the name's width
  // below depend on.
  initStyleOption(&Item, Index);
  const QString Preview = Index.data(PreviewRole).toString();
  // The name through the style (selection, focus, icon), then the preview behind it.
  const QStyle* Style = Item.widget ? Item.widget->style() : QApplication::style();
  const QRect TextRect = Style->subElementRect(QStyle::SE_ItemViewItemText, &Item, Item.widget);
  // The marked row is drawn as selected in the marker colour while the tree, without the
  // focus, draws no selection of its own.
  if (FMarked != 0 && Index.internalId() == FMarked && !(Item.widget && Item.widget->hasFocus())) {
    // The preview colour further down reads this state and palette too, so name and preview both
    // stay in the normal text colour on the marker.
    Item.state |= QStyle::State_Selected;
    Item.palette.setColor(QPalette::Highlight, QColor(255, 226, 120));
    Item.palette.setColor(QPalette::HighlightedText, Item.palette.color(QPalette::Text));
  }
  QStyledItemDelegate::paint(Painter, Item, Index);
  if (Preview.isEmpty())
    return;
  // With a name 60 pixels wide the preview starts 68 pixels into the text rectangle.
  const int NameWidth = Item.fontMetrics.horizontalAdvance(Item.text) + PreviewGap;
  QRect PreviewRect = TextRect.adjusted(NameWidth, 0, 0, 0);
  if (PreviewRect.width() <= 0)
    return;
  const bool Selected = Item.state & QStyle::State_Selected;
  QColor Dim = Item.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text);
  // Transparency, not a fixed grey, dims the preview on normal and selected backgrounds alike.
  Dim.setAlphaF(0.55f);
  // The view goes on using this painter for other rows, so pen and font are put back.
  Painter->save();
  Painter->setPen(Dim);
  Painter->setFont(Item.font);
  Painter->drawText(PreviewRect, Qt::AlignLeft | Qt::AlignVCenter,
                    Item.fontMetrics.elidedText(Preview, Qt::ElideRight, PreviewRect.width()));
  Painter->restore();
}

QSize TNodeDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
  const QString Preview = Index.data(PreviewRole).toString();
  if (!Preview.isEmpty())
    Size.rwidth() += PreviewGap + Option.fontMetrics.horizontalAdvance(Preview);
  return Size;
}

bool TNodeDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View,
                              const QStyleOptionViewItem& Option, const QModelIndex& Index) {
  if (Event->type() != QEvent::ToolTip || !Index.isValid())
    return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
  // Only the part of the row inside the viewport counts: a row needing 248 pixels with 200 on
  // screen gets a tip.
  const QRect Shown = View->visualRect(Index).intersected(View->viewport()->rect());
  if (sizeHint(Option, Index).width() > Shown.width()) {
    const QString Preview = Index.data(PreviewRole).toString();
    QString Tip = Index.data(Qt::DisplayRole).toString();
    if (!Preview.isEmpty())
      Tip += QStringLiteral("  ") + Preview;
    QToolTip::showText(Event->globalPos(), Tip, View, Shown);
  } else {
    QToolTip::hideText();
  }
  return true;
}

}  // namespace skarvel
