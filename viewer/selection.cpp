// Selecting nodes found elsewhere.
#include "viewer/selection.h"

#include <QTreeWidget>

#include "dom/dom.h"
#include "viewer/qtstrings.h"
#include "viewer/qtwidgets.h"
#include "viewer/skarvelwindow.h"

namespace skarvel {

namespace {

// Items are numbered from 1 without gaps, so counting up visits the whole tree; the cost grows
// with the document.
TTreeItem ItemOfNode(const TTreeItemModel& Model, const TDOMNode* Node) {
  for (TTreeItem Item = 1; Item <= Model.ItemCount(); ++Item)
    if (Model.GetData(Item) == Node)
      return Item;
  return tiNone;
}

}  // namespace

void SelectNode(TSkarvelWindow& Window, TDOMNode* Node, const DOMString* AttrName, TTreeItem Item) {
  if (Node->GetNodeType() == ATTRIBUTE_NODE) {
    // The name is taken before Node moves on to the element. Item is dropped because it was given
    // for the attribute.
    AttrName = &Node->GetNodeName();
    Node = static_cast<TDOMAttr*>(Node)->GetOwnerElement();
    Item = tiNone;
  }
  const TTreeItemModel& Model = Window.Tree()->Model();
  // A caller's Item is only a hint: it must still lie in the model and carry this node.
  if (Item == tiNone || Item > Model.ItemCount() || Model.GetData(Item) != Node)
    Item = ItemOfNode(Model, Node);
  if (Item == tiNone)
    return;
  // This refills the attribute list, so the row is looked up afterwards.
  Window.SelectItem(Item);
  if (!AttrName)
    return;
  QTreeWidget* List = Window.AttributeList();
  const QList<QTreeWidgetItem*> Rows = List->findItems(ToQString(*AttrName), Qt::MatchExactly, 0);
  if (!Rows.isEmpty())
    List->setCurrentItem(Rows.first());
}

}  // namespace skarvel
