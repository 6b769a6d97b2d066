// The Go to Path field: a node path, or any XPath 1.0 expression, typed in and Enter evaluates
// it on a worker thread; one node is selected, several are listed to pick from, any other value
// is shown.
#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "xpath/xpath.h"

class QLabel;
class QLineEdit;
class QListView;

namespace skarvel {

class TSkarvelWindow;
class TResultListModel;

class TPathBar : public QWidget {
public:
  explicit TPathBar(TSkarvelWindow& Window, QWidget* Parent = nullptr);
  ~TPathBar() override;

  // Shows the field, holding the path of the selection, with the focus in it.
  void Open(const QString& CurrentPath);
  // Cancels a running query, or hides the bar.
  void Close();
  // Evaluates the field's expression against the document.
  void Go();
  // Drops the results and stops a running query: the document they come from is going.
  void Forget();
  bool Running() const { return FWorker.joinable(); }

  // Told when a query starts and ends: meanwhile the document belongs to the worker, and
  // nothing else may read it.
  std::function<void(bool Busy)> OnBusy;

  QLineEdit* Field() const { return FField; }
  QListView* Results() const { return FResults; }

private:
  void Finished(uint64_t Query);
  void ShowResult(TXPathValue Value);
  void ShowError(const std::string& Message, uint32_t Position);
  void SelectResult(int Row);

  TSkarvelWindow& FWindow;
  QLineEdit* FField;
  QLabel* FMessage;
  QListView* FResults;
  TResultListModel* FModel;
  // The running query: the worker writes the outcome, Finished reads it after the join.
  std::thread FWorker;
  uint64_t FQuery = 0;  // counts the queries started and forgotten: a late report is ignored
  std::atomic<bool> FCancel{false};
  std::unique_ptr<TXPathValue> FValue;
  std::string FError;
  uint32_t FErrorPosition = 0;
};

}  // namespace skarvel
