// The source view: a read-only view of a file's text that paints only the lines on screen,
// from the bytes and the line index of a TSourceText, with line numbers, syntax colours and
// one highlighted stretch. A click reports the place under the mouse.
#pragma once

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <functional>
#include <memory>
#include <vector>

#include "viewer/nodelocator.h"
#include "viewer/sourcetext.h"
#include "viewer/syntax.h"

namespace skarvel {

class TSourceView : public QAbstractScrollArea {
public:
  explicit TSourceView(QWidget* Parent = nullptr);

  // Shows Text (shared with whoever else reads it); nothing for null.
  void SetText(std::shared_ptr<const TSourceText> Text);
  const TSourceText* Text() const { return FText.get(); }
  // Highlights the stretch from Start to End (exclusive) and scrolls Start into view.
  void ShowRange(TSourcePlace Start, TSourcePlace End);
  void ClearHighlight();
  // The place of the character under a point of the viewport (the line's end when right of it).
  TSourcePlace PlaceAt(QPoint ViewportPoint) const;
  int64_t FirstVisibleLine() const { return verticalScrollBar()->value() + 1; }

  // Called when the text is clicked, with the place clicked.
  std::function<void(TSourcePlace)> OnPlaceClicked;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  int LineHeight() const;
  int GutterWidth() const;
  int CharWidth() const;
  void UpdateScrollBars();
  // The colouring state at the start of Line, from the nearest checkpoint before it.
  TSyntaxState StateAt(int64_t Line);

  std::shared_ptr<const TSourceText> FText;
  // States at the starts of lines 1, 1 + Stride, 1 + 2 Stride, ..., computed as far as the
  // view has been.
  static constexpr int64_t Stride = 256;
  std::vector<TSyntaxState> FCheckpoints;
  TSourcePlace FHighStart, FHighEnd;
  bool FHighlight = false;
  int FWidestLine = 0;  // in characters, of the lines painted so far
};

}  // namespace skarvel
