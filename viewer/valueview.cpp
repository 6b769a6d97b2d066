// The value view.
#include "viewer/valueview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dom/dom.h"
#include "viewer/qtstrings.h"
#include "viewer/valuepart.h"

namespace skarvel {

// Shows a node's value in a read-only text box, cut to PartLength units at first. ShowNode
// remembers the node and offers the button only when something was left out; ShowAll then reads
// the whole value from that same node, which is why the node must outlive the display.
TValueView::TValueView(QWidget* Parent)
    : QWidget(Parent),
      FText(new QPlainTextEdit(this)),
      FLength(new QLabel(this)),
      FShowAll(new QPushButton(QStringLiteral("Show all"), this)) {
  setObjectName(QStringLiteral("ValueView"));
  FText->setObjectName(QStringLiteral("ValueText"));
  FText->setReadOnly(true);
  FText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  FText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  FShowAll->setVisible(false);
  auto* Bottom = new QHBoxLayout();
  Bottom->addWidget(FLength, 1);
  Bottom->addWidget(FShowAll);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(FText, 1);
  Layout->addLayout(Bottom);
  connect(FShowAll, &QPushButton::clicked, this, &TValueView::ShowAll);
}

void TValueView::ShowNode(TDOMNode* Node) {
  FNode = Node;
  // Hidden and cleared first, so that nothing from a previous long value stays when the new one is
  // short or absent.
  FShowAll->setVisible(false);
  FLength->clear();
  if (!Node) {
    FText->clear();
    return;
  }
  size_t Length = 0;
  FText->setPlainText(ToQString(NodeValuePart(Node, PartLength, Length)));
  // A value of exactly 20000 units is already complete and gets no button; one of 20001 does.
  if (Length > PartLength) {
    FLength->setText(QStringLiteral("First %1 of %2 characters")
                         .arg(QLocale().toString(qulonglong(PartLength)),
                              QLocale().toString(qulonglong(Length))));
    FShowAll->setVisible(true);
  }
}

void TValueView::ShowAll() {
  if (!FNode)
    return;
  FText->setPlainText(ToQString(FNode->GetNodeValue()));
  FShowAll->setVisible(false);
  FLength->clear();
}

}  // namespace skarvel
