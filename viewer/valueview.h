// A read-only, wrapping view of the selected node's whole value. A long value shows its
// first part at once and the rest when asked, so that selecting a node stays quick however
// long its value is.
#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace skarvel {

class TDOMNode;

class TValueView : public QWidget {
public:
  // The units shown before "Show all" is pressed.
  static constexpr size_t PartLength = 20000;

  explicit TValueView(QWidget* Parent = nullptr);

  // Shows Node's value (nothing for no node); Node must live until the next call.
  void ShowNode(TDOMNode* Node);
  void ShowAll();

  QPlainTextEdit* Text() const { return FText; }
  QPushButton* ShowAllButton() const { return FShowAll; }

private:
  QPlainTextEdit* FText;
  QLabel* FLength;
  QPushButton* FShowAll;
  TDOMNode* FNode = nullptr;
};

}  // namespace skarvel
