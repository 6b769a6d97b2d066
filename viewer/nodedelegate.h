// How the document tree draws a row: an icon for the node's kind, the name, and after it the
// node's preview, dimmed. Previews are made only for the rows being drawn.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

#include <cstdint>

namespace skarvel {

// The item data role under which the tree model gives a row's preview text.
constexpr int PreviewRole = Qt::UserRole + 1;

// A small picture for each node kind that shows in the tree; an empty icon for the others.
QIcon NodeKindIcon(uint16_t NodeType);

class TNodeDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  // The name and preview as a tool tip when the row is cut short.
  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;
};

}  // namespace skarvel
