// The Go to Path field.
#include "viewer/pathbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>

#include "dom/dom.h"
#include "viewer/qtwidgets.h"
#include "viewer/skarvelwindow.h"

namespace skarvel {

void SelectNode(TSkarvelWindow& Window, TDOMNode* Node) {
  TDOMNode* Owner = Node->GetNodeType() == ATTRIBUTE_NODE
                        ? static_cast<TDOMAttr*>(Node)->GetOwnerElement()
                        : Node;
  const TTreeItemModel& Model = Window.Tree()->Model();
  for (TTreeItem Item = 1; Item <= Model.ItemCount(); ++Item) {
    if (Model.GetData(Item) != Owner)
      continue;
    Window.SelectItem(Item);
    if (Owner != Node) {
      const DOMString& Name = Node->GetNodeName();
      const auto Rows = Window.AttributeList()->findItems(
          QString::fromUtf16(Name.data(), qsizetype(Name.size())), Qt::MatchExactly, 0);
      if (!Rows.isEmpty())
        Window.AttributeList()->setCurrentItem(Rows.first());
    }
    return;
  }
}

TPathBar::TPathBar(TSkarvelWindow& Window, QWidget* Parent)
    : QWidget(Parent), FWindow(Window), FField(new QLineEdit(this)), FMessage(new QLabel(this)) {
  setObjectName(QStringLiteral("PathBar"));
  FField->setObjectName(QStringLiteral("PathField"));
  FField->setPlaceholderText(QStringLiteral("/catalog/book[2]/title"));
  FMessage->setObjectName(QStringLiteral("PathMessage"));
  auto* Close = new QToolButton(this);
  Close->setText(QStringLiteral("\u00d7"));
  Close->setToolTip(QStringLiteral("Close (Escape)"));
  Close->setAutoRaise(true);
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(6, 3, 6, 3);
  Layout->addWidget(new QLabel(QStringLiteral("Go to path:"), this));
  Layout->addWidget(FField, 1);
  Layout->addWidget(FMessage);
  Layout->addWidget(Close);
  connect(FField, &QLineEdit::returnPressed, this, &TPathBar::Go);
  connect(FField, &QLineEdit::textEdited, FMessage, &QLabel::clear);
  connect(Close, &QToolButton::clicked, this, &TPathBar::Close);
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TPathBar::Close,
                Qt::WidgetWithChildrenShortcut);
  hide();
}

void TPathBar::Open(const QString& CurrentPath) {
  show();
  if (!CurrentPath.isEmpty())
    FField->setText(CurrentPath);
  FMessage->clear();
  FField->setFocus(Qt::ShortcutFocusReason);
  FField->selectAll();
}

void TPathBar::Close() {
  hide();
  FWindow.Tree()->setFocus(Qt::ShortcutFocusReason);
}

void TPathBar::Go() {
  TDOMDocument* Doc = FWindow.Form().GetDoc();
  const QString Text = FField->text().trimmed();
  TDOMNode* Node =
      Doc ? FindNodeByPath(Doc, DOMString(reinterpret_cast<const char16_t*>(Text.utf16()), size_t(Text.size())))
          : nullptr;
  if (!Node) {
    FMessage->setText(QStringLiteral("No node has this path"));
    return;
  }
  FMessage->clear();
  SelectNode(FWindow, Node);
}

}  // namespace skarvel
