// The Go to Path field.
#include "viewer/pathbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

#include "dom/dom.h"
#include "viewer/qtstrings.h"
#include "viewer/qtwidgets.h"
#include "viewer/selection.h"
#include "viewer/skarvelwindow.h"

namespace skarvel {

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
  TDOMNode* Node = Doc ? FindNodeByPath(Doc, ToDOMString(Text)) : nullptr;
  if (!Node) {
    FMessage->setText(QStringLiteral("No node has this path"));
    return;
  }
  FMessage->clear();
  SelectNode(FWindow, Node);
}

}  // namespace skarvel
