// The flat item store of the document tree.
#include "viewer/treemodel.h"

#include "dom/node.h"
#include "viewer/nodedelegate.h"
#include "viewer/preview.h"
#include "viewer/qtstrings.h"

namespace skarvel {

// Keeps the tree as index-linked flat arrays and answers Qt's model queries from them. A
// QModelIndex carries the item number as its internal id, and the root is the invalid index, so
// going from index to item needs no lookup. BeginUpdate and EndUpdate turn FChildStart from
// offsets into counts and back; index and rowCount read it as offsets, so they depend on the batch
// having ended.
TTreeItemModel::TTreeItemModel(QObject* Parent) : QAbstractItemModel(Parent) {
  FItems.push_back({nullptr, tiNone, 0, 0});
  FChildStart.assign(2, 0);
}

void TTreeItemModel::BeginUpdate() {
  if (FUpdateCount++ > 0)
    return;
  beginResetModel();
  // Back from offsets to counts, so that AddChild can number the rows.
  for (std::size_t I = 0; I + 1 < FChildStart.size(); ++I)
    FChildStart[I] = FChildStart[I + 1] - FChildStart[I];
  FChildStart.pop_back();
}

void TTreeItemModel::EndUpdate() {
  if (--FUpdateCount > 0)
    return;
  BuildChildIndex();
  endResetModel();
}

// A running sum turns counts 2, 0, 1 into offsets 0, 2, 2, 3, the last entry closing the final
// item's range. Each item then goes to its parent's offset plus its row, so siblings keep the
// order they were added in.
void TTreeItemModel::BuildChildIndex() {
  std::uint32_t Offset = 0;
  for (std::uint32_t& Start : FChildStart) {
    const std::uint32_t Count = Start;
    Start = Offset;
    Offset += Count;
  }
  FChildStart.push_back(Offset);
  FChildren.assign(Offset, tiNone);
  for (TTreeItem I = 1; I < FItems.size(); ++I)
    FChildren[FChildStart[FItems[I].Parent] + FItems[I].Row] = I;
}

void TTreeItemModel::Clear() {
  BeginUpdate();
  FItems.resize(1);
  // One entry, not two: inside a batch the array holds counts and has no closing entry.
  FChildStart.assign(1, 0);
  FChildren.clear();
  FTexts.clear();
  FTextIds.clear();
  EndUpdate();
}

// The parent's count before the increment is the new row. Outside a batch each call rebuilds the
// whole index, so long runs of additions belong in one batch.
TTreeItem TTreeItemModel::AddChild(TTreeItem Parent, const std::string& Text) {
  BeginUpdate();
  auto [Entry, Added] = FTextIds.try_emplace(Text, static_cast<std::uint32_t>(FTexts.size()));
  if (Added)
    FTexts.push_back(QString::fromStdString(Text));
  const auto Item = static_cast<TTreeItem>(FItems.size());
  FItems.push_back({nullptr, Parent, FChildStart[Parent]++, Entry->second});
  FChildStart.push_back(0);
  EndUpdate();
  return Item;
}

QModelIndex TTreeItemModel::IndexOf(TTreeItem Item) const {
  if (Item == tiNone)
    return {};
  return createIndex(static_cast<int>(FItems[Item].Row), 0, static_cast<quintptr>(Item));
}

TTreeItem TTreeItemModel::ItemOf(const QModelIndex& Index) {
  return Index.isValid() ? static_cast<TTreeItem>(Index.internalId()) : tiNone;
}

QModelIndex TTreeItemModel::index(int Row, int Column, const QModelIndex& Parent) const {
  const TTreeItem P = ItemOf(Parent);
  if (Row < 0 || Column != 0 || Row >= rowCount(Parent))
    return {};
  return createIndex(Row, 0, static_cast<quintptr>(FChildren[FChildStart[P] + Row]));
}

QModelIndex TTreeItemModel::parent(const QModelIndex& Index) const {
  // A top-level item has parent 0, which gives the invalid index; so does an invalid Index,
  // through the root's own entry.
  return IndexOf(FItems[ItemOf(Index)].Parent);
}

int TTreeItemModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.column() > 0)
    return 0;
  const TTreeItem P = ItemOf(Parent);
  return static_cast<int>(FChildStart[P + 1] - FChildStart[P]);
}

int TTreeItemModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TTreeItemModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid())
    return {};
  const TItem& Item = FItems[ItemOf(Index)];
  switch (Role) {
    case Qt::DisplayRole:
      return FTexts[Item.Text];
    case Qt::DecorationRole:
      return Item.Data ? NodeKindIcon(Item.Data->GetNodeType()) : QIcon();
    case PreviewRole:
      return Item.Data && FPreviewsShown ? ToQString(NodePreview(Item.Data)) : QVariant();
    default:
      return {};
  }
}

Qt::ItemFlags TTreeItemModel::flags(const QModelIndex& Index) const {
  return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace skarvel
