// The find bar.
#include "viewer/findbar.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

#include "dom/dom.h"
#include "viewer/qtstrings.h"
#include "viewer/qtwidgets.h"
#include "viewer/selection.h"
#include "viewer/skarvelwindow.h"

namespace skarvel {

namespace {

// Steps run this long before the window serves its events again.
constexpr int StepMilliseconds = 20;
// The clock is read only between batches of this size, so a slice can overrun its time by up to
// one batch.
constexpr size_t NodesPerCheck = 4096;

struct TKindChoice {
  TFindKind Kind;
  const char* Caption;
};

// One row for each entry of the "Search in" menu, in menu order. SetKind treats the kinds as bits
// of a mask, so each must have a bit of its own.
constexpr TKindChoice KindChoices[] = {
    {fkElementNames, "Element names"},
    {fkAttributeNames, "Attribute names"},
    {fkAttributeValues, "Attribute values"},
    {fkText, "Text"},
    {fkCDATA, "CDATA sections"},
    {fkComments, "Comments"},
    {fkProcessingInstructions, "Processing instructions"},
};

}  // namespace

TFindBar::TFindBar(TSkarvelWindow& Window, QWidget* Parent)
    : QWidget(Parent),
      FWindow(Window),
      FField(new QLineEdit(this)),
      FMatchCase(new QCheckBox(QStringLiteral("Match case"), this)),
      FWholeWord(new QCheckBox(QStringLiteral("Whole word"), this)),
      FRegex(new QCheckBox(QStringLiteral("Regular expression"), this)),
      FKinds(new QToolButton(this)),
      FStatus(new QLabel(this)) {
  setObjectName(QStringLiteral("FindBar"));
  FField->setObjectName(QStringLiteral("FindField"));
  FField->setPlaceholderText(QStringLiteral("Find"));
  FField->setClearButtonEnabled(true);
  FStatus->setObjectName(QStringLiteral("FindStatus"));
  auto* Previous = new QToolButton(this);
  Previous->setArrowType(Qt::UpArrow);
  Previous->setToolTip(QStringLiteral("Find Previous (Shift+F3)"));
  auto* Next = new QToolButton(this);
  Next->setArrowType(Qt::DownArrow);
  Next->setToolTip(QStringLiteral("Find Next (F3)"));
  auto* Close = new QToolButton(this);
  Close->setText(QStringLiteral("\u00d7"));
  Close->setToolTip(QStringLiteral("Close (Escape)"));
  Close->setAutoRaise(true);

  FKinds->setText(QStringLiteral("Search in"));
  FKinds->setPopupMode(QToolButton::InstantPopup);
  auto* Menu = new QMenu(FKinds);
  for (const TKindChoice& Choice : KindChoices) {
    QAction* Action = Menu->addAction(QString::fromLatin1(Choice.Caption));
    Action->setCheckable(true);
    // Checked before the signal is connected, so that building the menu does not run SetKind.
    Action->setChecked(true);
    // SetKind finds the entry of a kind by this number.
    Action->setData(uint(Choice.Kind));
    connect(Action, &QAction::toggled, this,
            [this, Kind = Choice.Kind](bool On) { SetKind(Kind, On); });
  }
  FKinds->setMenu(Menu);

  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(6, 3, 6, 3);
  Layout->addWidget(new QLabel(QStringLiteral("Find:"), this));
  Layout->addWidget(FField, 1);
  Layout->addWidget(Previous);
  Layout->addWidget(Next);
  Layout->addWidget(FMatchCase);
  Layout->addWidget(FWholeWord);
  Layout->addWidget(FRegex);
  Layout->addWidget(FKinds);
  Layout->addWidget(FStatus);
  Layout->addWidget(Close);

  connect(FField, &QLineEdit::returnPressed, this, [this] { FindNext(); });
  // A finder is built for one pattern and one set of options, so a change to either drops it with
  // its hits; the next Go builds another.
  connect(FField, &QLineEdit::textChanged, this, [this] { Forget(); });
  for (QCheckBox* Box : {FMatchCase, FWholeWord, FRegex})
    connect(Box, &QCheckBox::toggled, this, [this] { Forget(); });
  connect(Previous, &QToolButton::clicked, this, [this] { FindPrevious(); });
  connect(Next, &QToolButton::clicked, this, [this] { FindNext(); });
  connect(Close, &QToolButton::clicked, this, &TFindBar::Close);
  // This context limits Escape to when the focus is in the bar or one of its children; elsewhere
  // in the window the key keeps its other uses.
  auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TFindBar::Close,
                               Qt::WidgetWithChildrenShortcut);
  Escape->setObjectName(QStringLiteral("FindEscape"));
  auto* ShiftEnter = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), FField);
  ShiftEnter->setContext(Qt::WidgetShortcut);
  connect(ShiftEnter, &QShortcut::activated, this, [this] { FindPrevious(); });

  // A single shot with no delay fires once the event loop comes round again. RunSteps arms it anew
  // after each slice, which lets a long search share the GUI thread with input and painting.
  FTimer.setSingleShot(true);
  FTimer.setInterval(0);
  connect(&FTimer, &QTimer::timeout, this, &TFindBar::RunSteps);
  // The tree is emptied before its document is released.
  connect(&Window.Tree()->Model(), &QAbstractItemModel::modelAboutToBeReset, this,
          &TFindBar::Forget);
  hide();
}

TFindBar::~TFindBar() = default;

void TFindBar::Open() {
  show();
  FField->setFocus(Qt::ShortcutFocusReason);
  FField->selectAll();
}

void TFindBar::Close() {
  // The timer has to stop before the finder goes, because RunSteps uses FFinder without checking
  // it. FCurrent may stay as it is: Go resets it whenever it builds a finder.
  FTimer.stop();
  FFinder.reset();
  ShowMatch(tiNone);
  hide();
  FWindow.Tree()->setFocus(Qt::ShortcutFocusReason);
}

// Drops the search, finished or not, with its position, status text and shown match. It is also
// what lets go of the document before the tree's model is reset, since the finder works on that
// document's nodes.
void TFindBar::Forget() {
  FTimer.stop();
  FFinder.reset();
  FCurrent = -1;
  FStatus->clear();
  ShowMatch(tiNone);
}

void TFindBar::ShowMatch(TTreeItem Item) {
  if (OnMatchShown)
    OnMatchShown(Item);
}

void TFindBar::SetKind(TFindKind Kind, bool Searched) {
  // Sets or clears the one bit: with a set of 7, switching off a kind of value 4 leaves 3.
  FKindSet = Searched ? FKindSet | Kind : FKindSet & ~uint32_t(Kind);
  // Brings the menu into line when the call did not come from it. setChecked emits toggled, which
  // enters SetKind once more; by then the entry agrees, so it goes no deeper.
  for (QAction* Action : FKinds->menu()->actions())
    if (Action->data().toUInt() == uint(Kind) && Action->isChecked() != Searched)
      Action->setChecked(Searched);
  Forget();
}

TFindOptions TFindBar::Options() const {
  TFindOptions O;
  O.Pattern = ToDOMString(FField->text());
  O.MatchCase = FMatchCase->isChecked();
  O.WholeWord = FWholeWord->isChecked();
  O.RegularExpression = FRegex->isChecked();
  O.Kinds = FKindSet;
  return O;
}

// Moves to the next or previous hit, searching first if need be. The finder is kept between calls,
// so repeated presses walk through one list of hits. While the search is unfinished, this only
// starts the timer and returns; RunSteps calls it again at the end to show the hit.
void TFindBar::Go(bool Backwards) {
  if (isHidden() || FField->text().isEmpty()) {
    // A hidden bar that still holds a pattern is opened and the search goes on at once; with an
    // empty field there is nothing to do but wait for typing.
    Open();
    if (FField->text().isEmpty())
      return;
  }
  // Kept for RunSteps, so a press in the other direction during a search decides which way the
  // first hit is taken.
  FBackwards = Backwards;
  if (!FFinder) {
    TDOMDocument* Doc = FWindow.Form().GetDoc();
    if (!Doc) {
      FStatus->setText(QStringLiteral("No document"));
      return;
    }
    try {
      FFinder = std::make_unique<TFinder>(Doc, Options());
    } catch (const EFindPattern& E) {
      // FFinder is still null after a rejected pattern, so the next press tries again.
      FStatus->setText(QString::fromUtf8(E.what()));
      return;
    }
    FCurrent = -1;
  }
  if (FFinder->Done()) {
    bool Wrapped;
    const TTreeItem Selected = FWindow.Tree()->GetSelected();
    // Tree items count from 1 and the search's ordinals from 0: item 5 is ordinal 4. With nothing
    // selected, the search starts from ordinal 0, as if the first item were selected.
    const uint32_t Ordinal = Selected == tiNone ? 0 : Selected - 1;
    const ptrdiff_t Hit = FFinder->Next(Ordinal, FCurrent, Backwards, Wrapped);
    ShowHit(Hit, Wrapped);
    return;
  }
  FStatus->setText(QStringLiteral("Searching\u2026"));
  FTimer.start();
}

// Runs one slice of the search on the GUI thread: batches of nodes until the finder reports the
// end or the time is up. FFinder must be set, which holds because the timer is started only with a
// finder in place.
void TFindBar::RunSteps() {
  QElapsedTimer Clock;
  Clock.start();
  while (!FFinder->Step(NodesPerCheck))
    if (Clock.elapsed() >= StepMilliseconds) {
      FTimer.start();
      return;
    }
  // The search is complete, so the request that started it can now be answered.
  Go(FBackwards);
}

// Shows the hit with this index in the tree and the status text; a negative index means that there
// is none.
void TFindBar::ShowHit(ptrdiff_t Hit, bool Wrapped) {
  if (Hit < 0) {
    FStatus->setText(QStringLiteral("No matches"));
    ShowMatch(tiNone);
    return;
  }
  // The next Go hands this to the finder as the hit to move on from.
  FCurrent = Hit;
  const TFindHit& Found = FFinder->Hits()[size_t(Hit)];
  // The tree lists the nodes in the order the search numbers them.
  SelectNode(FWindow, Found.Node, Found.AttrName, Found.Ordinal + 1);
  // Read back from the tree, so it has to come after SelectNode has moved the selection.
  ShowMatch(FWindow.Tree()->GetSelected());
  // Hit counts from 0, the text from 1: index 0 of 12 hits reads "1 of 12".
  QString Text = QStringLiteral("%1 of %2").arg(Hit + 1).arg(FFinder->Hits().size());
  if (Wrapped)
    Text += FBackwards ? QStringLiteral(" (wrapped to the end)") : QStringLiteral(" (wrapped to the top)");
  FStatus->setText(Text);
}

}  // namespace skarvel
