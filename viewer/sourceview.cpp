// The source view's painting, scrolling and hit test.
#include "viewer/sourceview.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace skarvel {

namespace {

QColor KindColour(TSyntaxKind Kind) {
  switch (Kind) {
    case skTag: return QColor(0x80, 0x00, 0x80);
    case skAttrName: return QColor(0xA0, 0x50, 0x00);
    case skAttrValue: return QColor(0x00, 0x00, 0xC0);
    case skComment: return QColor(0x60, 0x80, 0x60);
    case skPI: return QColor(0x00, 0x80, 0x80);
    case skCData: return QColor(0x70, 0x70, 0x00);
    case skReference: return QColor(0xC0, 0x00, 0x00);
    case skDoctype: return QColor(0x50, 0x50, 0xA0);
    default: return QColor(Qt::black);
  }
}

}  // namespace

// The font is set on the widget and on the viewport alike: the widths and heights are measured
// with the widget's font, while the text is painted on the viewport.
TSourceView::TSourceView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  QFont Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(Font);
  viewport()->setFont(Font);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
}

void TSourceView::SetText(std::shared_ptr<const TSourceText> Text) {
  FText = std::move(Text);
  FCheckpoints.assign(1, TSyntaxState());
  FHighlight = false;
  FWidestLine = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

int TSourceView::LineHeight() const { return fontMetrics().height(); }
int TSourceView::CharWidth() const { return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))); }

int TSourceView::GutterWidth() const {
  int64_t Lines = FText ? FText->LineCount() : 1;
  int Digits = 1;
  for (int64_t N = Lines; N >= 10; N /= 10)
    ++Digits;
  // The digits of the last line number and two more columns: 1234 lines give 4 + 2 = 6 character
  // widths.
  return CharWidth() * (Digits + 2);
}

void TSourceView::UpdateScrollBars() {
  int64_t Lines = FText ? FText->LineCount() : 0;
  int Visible = std::max(1, viewport()->height() / LineHeight());
  // The scroll bar counts lines; QScrollBar's int range holds two thousand million of them.
  verticalScrollBar()->setRange(0, int(std::max<int64_t>(0, Lines - Visible)));
  verticalScrollBar()->setPageStep(Visible);
  int Columns = std::max(1, (viewport()->width() - GutterWidth()) / CharWidth());
  // One column more than the widest line painted so far stays reachable: with 100 characters and
  // 80 columns the bar runs from 0 to 21.
  horizontalScrollBar()->setRange(0, std::max(0, FWidestLine + 1 - Columns));
  horizontalScrollBar()->setPageStep(Columns);
}

void TSourceView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  UpdateScrollBars();
}

TSyntaxState TSourceView::StateAt(int64_t Line) {
  size_t Want = size_t((Line - 1) / Stride);
  std::vector<TSyntaxRun> Runs;
  while (FCheckpoints.size() <= Want) {
    int64_t From = int64_t(FCheckpoints.size() - 1) * Stride + 1;
    TSyntaxState S = FCheckpoints.back();
    for (int64_t L = From; L < From + Stride; ++L)
      S = ColourLine(FText->LineText(L), S, Runs);
    FCheckpoints.push_back(S);
  }
  TSyntaxState S = FCheckpoints[Want];
  for (int64_t L = int64_t(Want) * Stride + 1; L < Line; ++L)
    S = ColourLine(FText->LineText(L), S, Runs);
  return S;
}

void TSourceView::paintEvent(QPaintEvent*) {
  QPainter P(viewport());
  if (!FText)
    return;
  const int H = LineHeight(), W = CharWidth(), Gutter = GutterWidth();
  const int Ascent = fontMetrics().ascent();
  const int64_t First = FirstVisibleLine();
  // Goes past the last whole line so that one cut off at the bottom is painted too, but not past
  // the end of the text.
  const int64_t Last = std::min<int64_t>(FText->LineCount(), First + viewport()->height() / H + 1);
  const int XShift = horizontalScrollBar()->value() * W;
  P.fillRect(0, 0, Gutter - W / 2, viewport()->height(), palette().color(QPalette::AlternateBase));
  TSyntaxState State = StateAt(First);
  std::vector<TSyntaxRun> Runs;
  int Widest = FWidestLine;
  for (int64_t L = First; L <= Last; ++L) {
    const int Y = int(L - First) * H;
    DOMString Units = FText->LineText(L);
    State = ColourLine(Units, State, Runs);
    Widest = std::max(Widest, int(Units.size()));
    QString Line = QString::fromUtf16(Units.data(), qsizetype(Units.size()));
    // Text scrolled to the left starts at an x below Gutter; the clip keeps it from running over
    // the line numbers.
    P.setClipRect(Gutter, 0, viewport()->width() - Gutter, viewport()->height());
    if (FHighlight && L >= FHighStart.Line && L <= FHighEnd.Line) {
      // Columns count from 1 and the end is exclusive: columns 5 to 9 on one line give From 4 and
      // To 8, four cells. A line that the stretch runs past is filled one cell beyond its text, so
      // that even an empty line shows a mark.
      int From = L == FHighStart.Line ? FHighStart.Column - 1 : 0;
      int To = L == FHighEnd.Line ? FHighEnd.Column - 1 : int(Units.size()) + 1;
      if (To > From)
        P.fillRect(Gutter + From * W - XShift, Y, (To - From) * W, H, QColor(0xFF, 0xE8, 0x80));
    }
    for (const TSyntaxRun& R : Runs) {
      P.setPen(KindColour(R.Kind));
      // Tabs take one column, as the reader counts them.
      QString Piece = Line.mid(R.Start, R.Length).replace(QLatin1Char('\t'), QLatin1Char(' '));
      // Each run is placed by its own column rather than after the run before it, which keeps the
      // text in line with the highlight and with PlaceAt.
      P.drawText(Gutter + R.Start * W - XShift, Y + Ascent, Piece);
    }
    P.setClipping(false);
    P.setPen(palette().color(QPalette::PlaceholderText));
    P.drawText(QRect(0, Y, Gutter - W, H), Qt::AlignRight | Qt::AlignVCenter, QString::number(L));
  }
  // Line lengths are known only once the lines are decoded, so the horizontal range grows as wider
  // lines are painted; it starts again in SetText.
  if (Widest != FWidestLine) {
    FWidestLine = Widest;
    UpdateScrollBars();
  }
}

TSourcePlace TSourceView::PlaceAt(QPoint Point) const {
  if (!FText)
    return {};
  int64_t Line = std::clamp<int64_t>(FirstVisibleLine() + Point.y() / LineHeight(), 1, FText->LineCount());
  // Half a width is added to round to the nearest boundary between characters: 14 pixels into the
  // text at width 10 give 19 / 10 = 1, and 16 pixels give 2.
  int Column = std::max(0, (Point.x() - GutterWidth() + CharWidth() / 2) / CharWidth() + horizontalScrollBar()->value());
  int Length = int(FText->LineText(Line).size());
  return {Line, std::min(Column, Length) + 1};
}

void TSourceView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && FText && OnPlaceClicked)
    OnPlaceClicked(PlaceAt(Event->position().toPoint()));
  QAbstractScrollArea::mousePressEvent(Event);
}

void TSourceView::ShowRange(TSourcePlace Start, TSourcePlace End) {
  FHighStart = Start;
  FHighEnd = End;
  FHighlight = true;
  int Visible = verticalScrollBar()->pageStep();
  int64_t Top = verticalScrollBar()->value() + 1;
  if (Start.Line < Top || Start.Line >= Top + Visible)
    verticalScrollBar()->setValue(int(std::max<int64_t>(0, Start.Line - 1 - Visible / 3)));
  int Columns = horizontalScrollBar()->pageStep();
  int Left = horizontalScrollBar()->value();
  if (Start.Column - 1 < Left || Start.Column - 1 >= Left + Columns) {
    // The line may not have been painted yet, so its width can be missing from the range, and
    // setValue would stop at the old maximum. The range is widened first.
    FWidestLine = std::max(FWidestLine, Start.Column + Columns);
    UpdateScrollBars();
    horizontalScrollBar()->setValue(std::max(0, Start.Column - 1 - Columns / 4));
  }
  viewport()->update();
}

void TSourceView::ClearHighlight() {
  FHighlight = false;
  viewport()->update();
}

}  // namespace skarvel
