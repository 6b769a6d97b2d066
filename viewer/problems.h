// The problems panel: every report of the last load (the fatal error, validity errors and
// warnings) in a list with its severity, message, entity, line and column; a double click on
// one tells where it points.
#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>

#include <functional>
#include <vector>

#include "viewer/backgroundloader.h"

class QTreeView;

namespace skarvel {

class TProblemsModel : public QAbstractTableModel {
public:
  enum TColumn { pcSeverity, pcMessage, pcEntity, pcLine, pcColumn, pcCount };
  using QAbstractTableModel::QAbstractTableModel;

  void SetReports(std::vector<TLoadReport> Reports);
  const TLoadReport& Report(int Row) const { return FReports[size_t(Row)]; }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
  std::vector<TLoadReport> FReports;
};

// "Fatal error", "Error" or "Warning".
QString SeverityText(TErrorSeverity Severity);

class TProblemsPanel : public QDockWidget {
public:
  explicit TProblemsPanel(QWidget* Parent = nullptr);
  void SetReports(std::vector<TLoadReport> Reports);
  TProblemsModel* Model() const { return FModel; }
  QTreeView* View() const { return FView; }

  // A report was double-clicked.
  std::function<void(const TLoadReport&)> OnActivated;

private:
  TProblemsModel* FModel;
  QTreeView* FView;
};

}  // namespace skarvel
