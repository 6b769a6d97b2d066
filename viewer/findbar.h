// The find bar under the window: a pattern, its options and the kinds of node to search, and
// the way through the matches. The search runs on the GUI thread in short steps between
// events (the document may not be read from another thread), and is dropped whenever the
// pattern, the options or the document change.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>

#include "viewer/finder.h"
#include "viewer/widgets.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace skarvel {

class TSkarvelWindow;

class TFindBar : public QWidget {
public:
  TFindBar(TSkarvelWindow& Window, QWidget* Parent = nullptr);
  ~TFindBar() override;

  // Shows the bar with the pattern selected and the focus in it.
  void Open();
  // Hides the bar, drops a running search and gives the focus back to the tree.
  void Close();
  // Go to the next or previous match from the selected node; open the bar when there is
  // nothing to find yet.
  void FindNext() { Go(false); }
  void FindPrevious() { Go(true); }
  // The document is going away: nothing found so far may be used.
  void Forget();
  bool Searching() const { return FTimer.isActive(); }
  // Told the tree item of each match shown, and tiNone once no match is shown.
  std::function<void(TTreeItem)> OnMatchShown;

  QLineEdit* Field() const { return FField; }
  QLabel* Status() const { return FStatus; }
  QCheckBox* MatchCase() const { return FMatchCase; }
  QCheckBox* WholeWord() const { return FWholeWord; }
  QCheckBox* RegularExpression() const { return FRegex; }
  // Checks one kind of node in or out of the search.
  void SetKind(TFindKind Kind, bool Searched);

private:
  void Go(bool Backwards);
  void RunSteps();
  void ShowHit(ptrdiff_t Hit, bool Wrapped);
  TFindOptions Options() const;
  void ShowMatch(TTreeItem Item);

  TSkarvelWindow& FWindow;
  QLineEdit* FField;
  QCheckBox* FMatchCase;
  QCheckBox* FWholeWord;
  QCheckBox* FRegex;
  QToolButton* FKinds;
  QLabel* FStatus;
  uint32_t FKindSet = fkAll;

  std::unique_ptr<TFinder> FFinder;  // the search of the options it was made with
  ptrdiff_t FCurrent = -1;           // the hit shown last
  bool FBackwards = false;           // the way the request waiting for the search goes
  QTimer FTimer;
};

}  // namespace skarvel
