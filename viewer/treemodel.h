// The item store behind the document tree: a few flat arrays instead of one object per item,
// so that documents of millions of nodes fit and a view over them stays fast. Qt views read it
// through the QAbstractItemModel interface.
#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/widgets.h"

namespace skarvel {

class TTreeItemModel : public QAbstractItemModel {
public:
  explicit TTreeItemModel(QObject* Parent = nullptr);

  // A batch of changes: views see the model reset once, when the outermost batch ends.
  // Changes outside a batch are a batch of their own.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }

  void Clear();
  TTreeItem AddChild(TTreeItem Parent, const std::string& Text);
  void SetData(TTreeItem Item, TDOMNode* Data) { FItems[Item].Data = Data; }
  TDOMNode* GetData(TTreeItem Item) const { return FItems[Item].Data; }
  std::size_t ItemCount() const { return FItems.size() - 1; }
  // Previews read the document; they are left out while another thread has it.
  void SetPreviewsShown(bool Shown) { FPreviewsShown = Shown; }

  // tiNone gives the invalid index (the root), and back.
  QModelIndex IndexOf(TTreeItem Item) const;
  static TTreeItem ItemOf(const QModelIndex& Index);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
  struct TItem {
    TDOMNode* Data;
    TTreeItem Parent;
    std::uint32_t Row;   // position among its parent's children
    std::uint32_t Text;  // index into FTexts
  };

  void BuildChildIndex();

  // Item 0 is the invisible root; its children are the top-level items.
  std::vector<TItem> FItems;
  // While a batch runs, FChildStart[i] counts the children of item i. When it ends, the counts
  // become offsets: the children of item i are FChildren[FChildStart[i] .. FChildStart[i + 1]).
  std::vector<std::uint32_t> FChildStart;
  std::vector<TTreeItem> FChildren;
  // Item texts are mostly the same few node names: each distinct text is kept once.
  std::vector<QString> FTexts;
  std::unordered_map<std::string, std::uint32_t> FTextIds;
  int FUpdateCount = 0;
  bool FPreviewsShown = true;
};

}  // namespace skarvel
