// The window's components as Qt widgets.
#include "viewer/qtwidgets.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>

#include <climits>

namespace skarvel {

namespace {

QString ToQString(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

// Shows an item's text as a tool tip only when the view had to cut it short.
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
    if (sizeHint(Item, Index).width() > Shown.width())
      QToolTip::showText(Event->globalPos(), Item.text, View, Shown);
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
}

std::string TQtFileNameEdit::GetFileName() const { return FEdit->text().toStdString(); }

void TQtFileNameEdit::SetFileName(const std::string& FileName) {
  FEdit->setText(ToQString(FileName));
}

void TQtFileNameEdit::Browse() {
  const QString Chosen =
      QFileDialog::getOpenFileName(this, QString(), QFileInfo(FEdit->text()).path());
  if (!Chosen.isEmpty())
    FEdit->setText(QFileInfo(Chosen).absoluteFilePath());
}

TQtTreeView::TQtTreeView(QWidget* Parent) : QTreeView(Parent) {
  setModel(&FModel);
  setHeaderHidden(true);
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
  header()->setStretchLastSection(false);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TQtListView::Clear() {
  clear();
  FColumnsUsed.clear();
}

TListItem TQtListView::AddRow() {
  addTopLevelItem(new QTreeWidgetItem());
  FColumnsUsed.push_back(1);
  return static_cast<TListItem>(FColumnsUsed.size() - 1);
}

void TQtListView::SetCaption(TListItem Row, const std::string& Text) {
  topLevelItem(static_cast<int>(Row))->setText(0, ToQString(Text));
}

void TQtListView::AddSubItem(TListItem Row, const std::string& Text) {
  topLevelItem(static_cast<int>(Row))->setText(FColumnsUsed[Row]++, ToQString(Text));
}

}  // namespace skarvel
