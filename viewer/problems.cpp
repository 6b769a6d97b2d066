// The problems model and its dock.
#include "viewer/problems.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

namespace skarvel {

QString SeverityText(TErrorSeverity Severity) {
  switch (Severity) {
    case esFatal: return QStringLiteral("Fatal error");
    case esError: return QStringLiteral("Error");
    default: return QStringLiteral("Warning");
  }
}

void TProblemsModel::SetReports(std::vector<TLoadReport> Reports) {
  // The list is swapped inside a reset so that attached views drop their indexes, which could
  // point past the end of a shorter list.
  beginResetModel();
  FReports = std::move(Reports);
  endResetModel();
}

int TProblemsModel::rowCount(const QModelIndex& Parent) const {
  // Reports have no children, so a valid parent gets zero rows; otherwise the tree view would find
  // the whole list again under each row.
  return Parent.isValid() ? 0 : int(FReports.size());
}

int TProblemsModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : pcCount; }

QVariant TProblemsModel::data(const QModelIndex& Index, int Role) const {
  // Report makes no such check: its callers must pass a row within the list.
  if (!Index.isValid() || size_t(Index.row()) >= FReports.size())
    return {};
  const TLoadReport& R = FReports[size_t(Index.row())];
  if (Role == Qt::DisplayRole || Role == Qt::ToolTipRole) {
    switch (Index.column()) {
      case pcSeverity: return SeverityText(R.Severity);
      case pcMessage: return QString::fromStdString(R.Message);
      case pcEntity: return QString::fromStdString(R.URI);
      // A position of zero or less leaves the cell blank.
      case pcLine: return R.Line > 0 ? QVariant(R.Line) : QVariant();
      case pcColumn: return R.Column > 0 ? QVariant(R.Column) : QVariant();
      default: return {};
    }
  }
  if (Role == Qt::DecorationRole && Index.column() == pcSeverity) {
    QStyle::StandardPixmap Icon = R.Severity == esFatal   ? QStyle::SP_MessageBoxCritical
                                  : R.Severity == esError ? QStyle::SP_MessageBoxWarning
                                                          : QStyle::SP_MessageBoxInformation;
    return QIcon(QApplication::style()->standardIcon(Icon));
  }
  return {};
}

QVariant TProblemsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
    return {};
  // Titles follow the order of TColumn, so a new column needs an entry here and a case in data.
  static const char* const Titles[pcCount] = {"Severity", "Message", "Entity", "Line", "Column"};
  return Section >= 0 && Section < pcCount ? QString::fromLatin1(Titles[Section]) : QVariant();
}

TProblemsPanel::TProblemsPanel(QWidget* Parent)
    : QDockWidget(QStringLiteral("Problems"), Parent), FModel(new TProblemsModel(this)), FView(new QTreeView(this)) {
  setObjectName(QStringLiteral("ProblemsPanel"));
  FView->setModel(FModel);
  FView->setRootIsDecorated(false);
  FView->setUniformRowHeights(true);
  FView->setAlternatingRowColors(true);
  FView->header()->setStretchLastSection(false);
  // Needs the model set first, since the header has no sections before that. Message takes the
  // width the other columns leave.
  FView->header()->setSectionResizeMode(TProblemsModel::pcMessage, QHeaderView::Stretch);
  setWidget(FView);
  connect(FView, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
    // No sorting proxy sits between view and model, so the view's row is the report's position.
    // The handler gets a reference into the model's list, which the next SetReports invalidates.
    if (Index.isValid() && OnActivated)
      OnActivated(FModel->Report(Index.row()));
  });
}

void TProblemsPanel::SetReports(std::vector<TLoadReport> Reports) {
  FModel->SetReports(std::move(Reports));
  // These widths are fitted once per list, not kept up by the header; the message column is left
  // out because it stretches.
  for (int C = 0; C < TProblemsModel::pcCount; ++C)
    if (C != TProblemsModel::pcMessage)
      FView->resizeColumnToContents(C);
}

}  // namespace skarvel
