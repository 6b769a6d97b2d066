// The window's components as Qt widgets.
#include "viewer/qtwidgets.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace skarvel {

namespace {

QString ToQString(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// Shows an item's text as a tool tip when the view had to cut it short, else the item's own
// tool tip, if any.
class TTruncatedToolTipDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override {
    if (Event->type() != QEvent::ToolTip || !Index.isValid())
      return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    QStyleOptionViewItem Item = Option;
    initStyleOption(&Item, Index);
    const QRect Shown = View->visualRect(Index).intersected(View->viewport()->rect());
    const QString Tip = sizeHint(Item, Index).width() > Shown.width()
                            ? Item.text
                            : Index.data(Qt::ToolTipRole).toString();
    if (!Tip.isEmpty())
      QToolTip::showText(Event->globalPos(), Tip, View, Shown);
    else
      QToolTip::hideText();
    return true;
  }
};

}  // namespace

TQtFileNameEdit::TQtFileNameEdit(QWidget* Parent)
    : QWidget(Parent), FEdit(new QLineEdit(this)), FBrowse(new QToolButton(this)) {
  FEdit->setMaxLength(INT_MAX);
  FBrowse->setText(QStringLiteral("..."));
  FBrowse->setFixedWidth(23);
  FBrowse->setFocusPolicy(Qt::TabFocus);
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(FEdit);
  Layout->addWidget(FBrowse);
  setFocusProxy(FEdit);
  connect(FBrowse, &QToolButton::clicked, this, &TQtFileNameEdit::Browse);
  connect(FEdit, &QLineEdit::returnPressed, this, [this] {
    if (OnAccept)
      OnAccept();
  });
}

std::string TQtFileNameEdit::GetFileName() const { return FEdit->text().toStdString(); }

void TQtFileNameEdit::SetFileName(const std::string& FileName) {
  FEdit->setText(ToQString(FileName));
}

// The dialog opens in the folder of the file named in the field.
void TQtFileNameEdit::Browse() {
  const QString Filters = QStringLiteral(
      "XML files (*.xml *.svg *.xhtml *.xht *.xsd *.xsl *.xslt *.dtd *.ent *.mod *.gir *.rss "
      "*.atom *.rdf *.opf *.kml *.gpx *.plist *.wsdl *.xul *.ui *.qrc *.mml *.tmx);;"
      "All files (*)");
  const QString Chosen = QFileDialog::getOpenFileName(this, QString(),
                                                      QFileInfo(FEdit->text()).path(), Filters);
  if (Chosen.isEmpty())
    return;
  FEdit->setText(QFileInfo(Chosen).absoluteFilePath());
  if (OnAccept)
    OnAccept();
}

TQtTreeView::TQtTreeView(QWidget* Parent) : QTreeView(Parent), FHeading(new QLabel(this)) {
  FHeading->setObjectName(QStringLiteral("TreeHeading"));
  FHeading->setAutoFillBackground(true);
  FHeading->setBackgroundRole(QPalette::Button);
  FHeading->setContentsMargins(4, 0, 4, 0);
  FHeading->hide();
  setModel(&FModel);
  setHeaderHidden(true);
  header()->setStretchLastSection(false);
  header()->setMaximumSectionSize(INT_MAX);  // the default stops at about 52,000 levels
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
    if (!FExpandingAll && FModel.rowCount(Index) > 0)
      FitColumnTo(FModel.index(0, 0, Index));
  });
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setRootIsDecorated(true);
  setItemDelegate(new TTruncatedToolTipDelegate(this));
  // The classic style draws the connecting lines and the +/- buttons of a tree.
  if (QStyle* Lines = QStyleFactory::create(QStringLiteral("Windows"))) {
    Lines->setParent(this);
    setStyle(Lines);
  }
  // The selection shows only while the tree has the focus.
  QPalette Colours = palette();
  Colours.setColor(QPalette::Inactive, QPalette::Highlight, Colours.color(QPalette::Base));
  Colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Colours.color(QPalette::Text));
  setPalette(Colours);
}

void TQtTreeView::SetSelected(TTreeItem Item) {
  FSelected = Item;
  if (!FModel.Updating())
    ShowSelected();
}

void TQtTreeView::EndUpdate() {
  FModel.EndUpdate();
  if (!FModel.Updating())
    ShowSelected();
}

void TQtTreeView::Clear() {
  FSelected = tiNone;
  FModel.Clear();
}

// Runs when the model's reset ends, so that the view asks nothing of a model in the middle of
// a batch. A new tree shows from the top, its column as wide as the view.
void TQtTreeView::reset() {
  QTreeView::reset();
  SetRoot({}, 0);
  FColumnWidth = 0;
  header()->resizeSection(0, viewport()->width());
}

void TQtTreeView::KeepInShownLevels(const QModelIndex& Index) {
  if (!Index.isValid())
    return;
  const QModelIndex Root = rootIndex();
  QModelIndex Up = Index.parent();
  for (int Steps = 0; Steps < ShownLevels && Up.isValid(); ++Steps, Up = Up.parent()) {
    if (Up == Root)
      return;
  }
  if (!Up.isValid() && !Root.isValid())
    return;
  // Index is too deep below the root, above it or beside it: take the ancestor half the shown
  // levels up as the new root, or show from the top when Index is near enough to it.
  int Level = 0;
  for (Up = Index.parent(); Up.isValid(); Up = Up.parent())
    ++Level;
  QModelIndex NewRoot;
  int RootLevel = 0;
  if (Level >= ShownLevels) {
    NewRoot = Index;
    for (int Steps = 0; Steps < ShownLevels / 2; ++Steps)
      NewRoot = NewRoot.parent();
    RootLevel = Level - ShownLevels / 2;
  }
  // Only the path down to Index stays expanded: a branch expanded deeper down would take the
  // view past its levels again.
  collapseAll();
  SetRoot(NewRoot, RootLevel);
  for (Up = Index.parent(); Up != NewRoot; Up = Up.parent())
    expand(Up);
  // Lay out now, so that scrolling to Index right after sees the new rows and ranges.
  executeDelayedItemsLayout();
  updateGeometries();
}

void TQtTreeView::ExpandAllBelow(const QModelIndex& Index) {
  if (!Index.isValid())
    return;
  int Level = 0;  // of Index below the root
  for (QModelIndex Up = Index.parent(); Up.isValid() && Up != rootIndex(); Up = Up.parent())
    ++Level;
  const int Depth = std::max(ShownLevels - 2 - Level, 0);
  // Fitting the column lays the view out, and Qt does not lay it out again for the items
  // expanded after that: the rows below would stay hidden until the next change. So the
  // column is fitted once, to the deepest row, after everything is expanded.
  FExpandingAll = true;
  expandRecursively(Index, Depth);
  FExpandingAll = false;
  scheduleDelayedItemsLayout();
  QModelIndex Deepest = Index;
  int DeepestLevel = 0;
  std::vector<std::pair<QModelIndex, int>> Below{{Index, 0}};
  while (!Below.empty()) {
    const auto [Parent, ParentLevel] = Below.back();
    Below.pop_back();
    if (ParentLevel > Depth)
      continue;
    for (int Row = FModel.rowCount(Parent); Row-- > 0;) {
      const QModelIndex Child = FModel.index(Row, 0, Parent);
      if (ParentLevel + 1 > DeepestLevel) {
        Deepest = Child;
        DeepestLevel = ParentLevel + 1;
      }
      Below.emplace_back(Child, ParentLevel + 1);
    }
  }
  FitColumnTo(Deepest);
}

// Level counts from 0 at the top of the tree: the root's children are at Level + 1.
void TQtTreeView::SetRoot(const QModelIndex& Root, int Level) {
  setRootIndex(Root);
  FHeading->setText(QStringLiteral("Level %1 and below (Up on the top row goes on up)")
                        .arg(QLocale().toString(Level + 2)));
  setHeaderHidden(!Root.isValid());
  FHeading->setVisible(Root.isValid());
  FHeading->raise();
  updateGeometries();
}

void TQtTreeView::updateGeometries() {
  QTreeView::updateGeometries();
  FHeading->setGeometry(header()->geometry());
}

void TQtTreeView::resizeEvent(QResizeEvent* Event) {
  QTreeView::resizeEvent(Event);
  header()->resizeSection(0, std::max(FColumnWidth, viewport()->width()));
  // A sideways scroll bar comes up after the column has grown for the selected row, and takes
  // its room from the rows: the row must not slip under it.
  const QModelIndex Current = currentIndex();
  if (Event->size().height() < Event->oldSize().height() && Current.isValid()) {
    const QRect Row = visualRect(Current);
    if (Row.bottom() >= viewport()->height() && Row.top() < Event->oldSize().height())
      scrollTo(Current);
  }
}

void TQtTreeView::FitColumnTo(const QModelIndex& Index) {
  const QRect Cell = visualRect(Index);
  if (Cell.height() <= 0)  // not laid out: not in an expanded branch
    return;
  const int End = Cell.left() + horizontalOffset() + sizeHintForIndex(Index).width() + indentation();
  if (End <= FColumnWidth)
    return;
  FColumnWidth = End;
  if (End > header()->sectionSize(0)) {
    header()->resizeSection(0, End);
    updateGeometries();  // the scroll bars' ranges now, not when the view next lays out
  }
}

void TQtTreeView::ScrollSidewaysTo(const QModelIndex& Index) {
  const int Left = visualRect(Index).left();
  const int Width = sizeHintForIndex(Index).width();
  const int Shown = viewport()->width();
  if (Left >= 0 && Left + Width <= Shown)
    return;
  QScrollBar* Bar = horizontalScrollBar();
  Bar->setValue(Bar->value() + Left - std::max(0, (Shown - Width) / 2));
}

void TQtTreeView::scrollTo(const QModelIndex& Index, ScrollHint Hint) {
  if (!Index.isValid())
    return QTreeView::scrollTo(Index, Hint);
  FitColumnTo(Index);
  const QRect Row = visualRect(Index);
  if (Hint == EnsureVisible && Row.height() > 0) {
    // The item is laid out, so its ancestors are expanded: the view's own scrolling would
    // check each of them again, which at a depth of 100,000 costs more than the whole rest.
    // Rows are all of one height, and the scroll bar counts rows.
    QScrollBar* Bar = verticalScrollBar();
    const int Shown = viewport()->height();
    if (Row.top() < 0)
      Bar->setValue(Bar->value() + (Row.top() - Row.height() + 1) / Row.height());
    else if (Row.bottom() >= Shown)
      Bar->setValue(Bar->value() + (Row.bottom() - Shown) / Row.height() + 1);
  } else {
    // The view's own scrolling goes back to the column's start whenever the column is wider
    // than the view: keep the sideways position and move it only as far as the item needs.
    const int Sideways = horizontalScrollBar()->value();
    QTreeView::scrollTo(Index, Hint);
    horizontalScrollBar()->setValue(Sideways);
  }
  ScrollSidewaysTo(Index);
}

// Left and Right follow the tree, never the geometry: the view's own moves give up on items
// indented past the column's end.
QModelIndex TQtTreeView::moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) {
  const QModelIndex Current = currentIndex();
  if (!Current.isValid())
    return QTreeView::moveCursor(Action, Modifiers);
  // Up from the top row and Home go on above the root the view shows from.
  const QModelIndex Root = rootIndex();
  if (Root.isValid() && Action == MoveUp && Current.parent() == Root && Current.row() == 0)
    return Root;
  if (Root.isValid() && Action == MoveHome)
    return FModel.index(0, 0);
  if (Action != MoveLeft && Action != MoveRight)
    return QTreeView::moveCursor(Action, Modifiers);
  const bool HasChildren = FModel.rowCount(Current) > 0;
  if (Action == MoveRight) {
    if (!HasChildren)
      return Current;
    if (!isExpanded(Current)) {
      expand(Current);
      return Current;
    }
    return FModel.index(0, 0, Current);
  }
  if (HasChildren && isExpanded(Current)) {
    collapse(Current);
    return Current;
  }
  const QModelIndex Parent = Current.parent();
  return Parent.isValid() ? Parent : Current;
}

void TQtTreeView::ShowSelected() {
  FShowing = true;
  const QModelIndex Index = FModel.IndexOf(FSelected);
  if (Index.isValid()) {
    setCurrentIndex(Index);
    expand(Index);
    scrollTo(Index);
  } else {
    selectionModel()->clear();
  }
  FShowing = false;
}

void TQtTreeView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  KeepInShownLevels(Current);
  QTreeView::currentChanged(Current, Previous);
  if (FShowing || FModel.Updating())
    return;
  FSelected = TTreeItemModel::ItemOf(Current);
  if (Current.isValid())
    expand(Current);
  if (OnClick)
    OnClick();
}

TQtEdit::TQtEdit(const QString& Text, QWidget* Parent) : QLineEdit(Text, Parent) {
  setMaxLength(INT_MAX);
  setReadOnly(true);
}

void TQtEdit::SetText(const std::string& Text) {
  setText(ToQString(Text));
  setCursorPosition(0);
}

TQtListView::TQtListView(QWidget* Parent) : QTreeWidget(Parent) {
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
  header()->resizeSection(0, 100);
  header()->resizeSection(1, 350);
  header()->setStretchLastSection(true);
  header()->setSectionsClickable(true);
  connect(header(), &QHeaderView::sectionClicked, this, &TQtListView::SortBy);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setItemDelegate(new TTruncatedToolTipDelegate(this));
}

void TQtListView::EndUpdate() {
  if (FSortColumn >= 0)
    sortItems(FSortColumn, FSortOrder);
  setUpdatesEnabled(true);
}

void TQtListView::SortBy(int Column) {
  FSortOrder = Column == FSortColumn && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                         : Qt::AscendingOrder;
  FSortColumn = Column;
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(Column, FSortOrder);
  sortItems(Column, FSortOrder);
}

void TQtListView::Clear() {
  clear();
  FRows.clear();
  FColumnsUsed.clear();
}

TListItem TQtListView::AddRow() {
  FRows.push_back(new QTreeWidgetItem());
  addTopLevelItem(FRows.back());
  FColumnsUsed.push_back(1);
  return static_cast<TListItem>(FRows.size() - 1);
}

void TQtListView::SetCaption(TListItem Row, const std::string& Text) {
  FRows[Row]->setText(0, ToQString(Text));
}

void TQtListView::AddSubItem(TListItem Row, const std::string& Text) {
  FRows[Row]->setText(FColumnsUsed[Row]++, ToQString(Text));
}

// In italics and a dimmer colour, with the reason as the tool tip.
void TQtListView::MarkDefault(TListItem Row) {
  QTreeWidgetItem* Item = FRows[Row];
  QFont Italic = font();
  Italic.setItalic(true);
  // Halfway between the text and the background: set apart, still easy to read.
  const QColor Text = palette().color(QPalette::Text), Base = palette().color(QPalette::Base);
  const QColor Dimmed((Text.red() + Base.red()) / 2, (Text.green() + Base.green()) / 2,
                      (Text.blue() + Base.blue()) / 2);
  for (int Column = 0; Column < columnCount(); ++Column) {
    Item->setFont(Column, Italic);
    Item->setForeground(Column, Dimmed);
    Item->setToolTip(Column, QStringLiteral("Not specified: the default value from the DTD"));
  }
}

void TQtStatusBar::SetMessage(const std::string& Text) { showMessage(ToQString(Text)); }

}  // namespace skarvel
