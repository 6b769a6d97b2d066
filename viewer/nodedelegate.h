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

  // Rows of the item given (by its model's internal id; 0 for none) get a marker colour
  // behind them: the match the find bar shows, which stays visible when the tree has no focus
  // and so draws no selection.
  void SetMarked(quintptr Item) { FMarked = Item; }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  // The name and preview as a tool tip when the row is cut short.
  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override;

private:
  quintptr FMarked = 0;
};

}  // namespace skarvel
