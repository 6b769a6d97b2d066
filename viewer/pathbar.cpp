// The Go to Path field, the worker that evaluates its expressions and the list of results.
#include "viewer/pathbar.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "dom/dom.h"
#include "viewer/preview.h"
#include "viewer/qtstrings.h"
#include "viewer/qtwidgets.h"
#include "viewer/selection.h"
#include "viewer/skarvelwindow.h"

namespace skarvel {

// The nodes of a result, a row each: the node's path and a preview of its content, made only
// for the rows shown, so that a million results cost little more than their list.
class TResultListModel : public QAbstractListModel {
public:
  using QAbstractListModel::QAbstractListModel;

  void SetNodes(TXPathNodeSet Nodes) {
    // The whole list is replaced, so views drop their indexes and current row. The path builder
    // starts afresh with it and carries nothing over from earlier nodes.
    beginResetModel();
    FNodes = std::move(Nodes);
    FPaths = TNodePathBuilder();
    endResetModel();
  }
  const TXPathNodeSet& Nodes() const { return FNodes; }

  int rowCount(const QModelIndex& Parent = {}) const override {
    // A flat list: a row has no children of its own.
    return Parent.isValid() ? 0 : int(FNodes.size());
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid() || size_t(Index.row()) >= FNodes.size())
      return {};
    const TXPathNode& N = FNodes[size_t(Index.row())];
    const DOMString Preview = N.IsNamespace() ? XNamespaceURI(N) : NodePreview(N.Node);
    QString Row = ToQString(XPathNodePath(FPaths, N));
    if (!Preview.empty())
      Row += QStringLiteral("    ") + ToQString(Preview);
    return Row;
  }

private:
  TXPathNodeSet FNodes;
  // Mutable because data() is const yet hands the builder on for the rows it is asked for.
  mutable TNodePathBuilder FPaths;
};

namespace {

constexpr int MaxShownValue = 200;  // characters of a string result shown beside the field

}  // namespace

TPathBar::TPathBar(TSkarvelWindow& Window, QWidget* Parent)
    : QWidget(Parent), FWindow(Window), FField(new QLineEdit(this)), FMessage(new QLabel(this)),
      FResults(new QListView(this)), FModel(new TResultListModel(this)) {
  setObjectName(QStringLiteral("PathBar"));
  FField->setObjectName(QStringLiteral("PathField"));
  FField->setPlaceholderText(QStringLiteral("/catalog/book[2]/title, or an XPath expression"));
  FField->setToolTip(QStringLiteral("A node path or any XPath 1.0 expression, evaluated with the "
                                    "document as context node; the document's prefixes are bound"));
  FMessage->setObjectName(QStringLiteral("PathMessage"));
  FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FResults->setObjectName(QStringLiteral("PathResults"));
  FResults->setModel(FModel);
  // Lets the view measure one row for all; otherwise laying out a long list would ask for the text
  // of every row.
  FResults->setUniformItemSizes(true);
  FResults->setMaximumHeight(160);
  FResults->hide();
  auto* Close = new QToolButton(this);
  Close->setText(QStringLiteral("\u00d7"));
  Close->setToolTip(QStringLiteral("Close (Escape)"));
  Close->setAutoRaise(true);
  auto* Row = new QHBoxLayout();
  Row->addWidget(new QLabel(QStringLiteral("Go to path:"), this));
  Row->addWidget(FField, 1);
  Row->addWidget(FMessage);
  Row->addWidget(Close);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(6, 3, 6, 3);
  Layout->addLayout(Row);
  Layout->addWidget(FResults);
  connect(FField, &QLineEdit::returnPressed, this, &TPathBar::Go);
  // textEdited fires for typing only, so text set by Open leaves the message standing.
  connect(FField, &QLineEdit::textEdited, FMessage, &QLabel::clear);
  connect(Close, &QToolButton::clicked, this, &TPathBar::Close);
  // Connected after setModel, which gives the view a new selection model. Clicks, the arrow keys
  // and ShowResult all arrive here; a model reset may leave no current row, hence the check.
  connect(FResults->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Index) {
            if (Index.isValid())
              SelectResult(Index.row());
          });
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TPathBar::Close,
                Qt::WidgetWithChildrenShortcut);
  // Up and Down in the field walk the results, as in a list of completions.
  for (const auto& [Key, Step] : {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_Up, -1}}) {
    auto* Walk = new QShortcut(QKeySequence(Key), FField);
    Walk->setContext(Qt::WidgetShortcut);
    connect(Walk, &QShortcut::activated, this, [this, Step = Step] {
      // Without a current row, row() is -1: Down then goes to row 0, while Up gives -2 and is
      // ignored. At either end of the list the step is ignored as well.
      const int Row = FResults->currentIndex().row() + Step;
      if (Row >= 0 && Row < FModel->rowCount())
        FResults->setCurrentIndex(FModel->index(Row));
    });
  }
  hide();
}

// Destroying a std::thread that is still joinable ends the program, and the worker writes to
// members of the bar, so it is cancelled and waited for here.
TPathBar::~TPathBar() {
  if (FWorker.joinable()) {
    FCancel = true;
    FWorker.join();
  }
}

void TPathBar::Open(const QString& CurrentPath) {
  show();
  // While a query runs the field keeps the expression being evaluated.
  if (!CurrentPath.isEmpty() && !Running())
    FField->setText(CurrentPath);
  FField->setFocus(Qt::ShortcutFocusReason);
  FField->selectAll();
}

void TPathBar::Close() {
  if (Running()) {
    // The first Escape only asks the worker to stop; the bar stays open, Finished reports the
    // outcome, and a further Escape closes it.
    FCancel = true;
    return;
  }
  hide();
  FWindow.Tree()->setFocus(Qt::ShortcutFocusReason);
}

// Parses on the calling thread, evaluates on a worker and returns at once. The outcome comes back
// through Finished, queued to the bar's own thread.
void TPathBar::Go() {
  TDOMDocument* Doc = FWindow.Form().GetDoc();
  const QString Typed = FField->text();
  const DOMString Text = ToDOMString(Typed.trimmed());
  if (Running() || !Doc || Text.empty())
    return;
  FModel->SetNodes({});
  FResults->hide();
  // Paths and queries alike: a node path is an XPath expression that selects its node.
  std::shared_ptr<const TXPathExpression> Expr;
  // A syntax error is shown before the busy state is set or a thread started, so there is nothing
  // to undo.
  try {
    Expr = std::make_shared<const TXPathExpression>(Text, XPathNamespacesInScope(Doc));
  } catch (const EXPathError& E) {
    ShowError(E.what(), E.Position);
    return;
  }
  // Reset before the thread starts: a flag left over from an earlier cancel would stop the new
  // query too. From here until the join, FValue and the error fields belong to the worker.
  FCancel = false;
  FValue.reset();
  FError.clear();
  FErrorPosition = 0;
  const uint64_t Query = ++FQuery;
  FMessage->setText(QStringLiteral("Evaluating\u2026 (Escape cancels)"));
  FField->setReadOnly(true);
  if (OnBusy)
    OnBusy(true);
  // The lambda shares ownership of the expression but holds the document by plain pointer, so the
  // document must outlive the worker. Forget is the way to end a query before that.
  FWorker = std::thread([this, Expr, Doc, Query] {
    // An exception leaving a thread's function would end the program, so failures are kept as text
    // for Finished to show.
    try {
      FValue = std::make_unique<TXPathValue>(Expr->Evaluate(Doc, {}, &FCancel));
    } catch (const EXPathCancelled&) {
      FError = "Cancelled";
    } catch (const EXPathError& E) {
      FError = E.what();
      FErrorPosition = E.Position;
    } catch (const std::exception& E) {
      FError = E.what();
    }
    // Dropped by Qt if the bar is gone by then, and by Finished if the query was forgotten.
    QMetaObject::invokeMethod(this, [this, Query] { Finished(Query); }, Qt::QueuedConnection);
  });
}

void TPathBar::Finished(uint64_t Query) {
  // If query 3 has posted its call and Forget then raises FQuery to 4, the late call is ignored
  // here, even when a newer worker is running.
  if (Query != FQuery || !FWorker.joinable())
    return;
  // Posting this call was the worker's last step, so the wait is short. Only after the join may
  // FValue and the error fields be read.
  FWorker.join();
  FField->setReadOnly(false);
  if (OnBusy)
    OnBusy(false);
  // No value means the worker stored an error or was cancelled.
  if (FValue) {
    ShowResult(std::move(*FValue));
    FValue.reset();
  } else {
    ShowError(FError, FErrorPosition);
  }
}

void TPathBar::ShowError(const std::string& Message, uint32_t Position) {
  FMessage->setText(QString::fromStdString(Message));
  // Zero stands for an error without a place; the cursor then stays where it is.
  if (Position == 0)
    return;
  // Positions count in the trimmed text.
  const QString Typed = FField->text();
  // Go trims the text before parsing, so leading spaces are added back: with two of them, position
  // 3 puts the cursor at 2 + 3 - 1 = 4, just before the third character of the trimmed text.
  qsizetype Lead = 0;
  while (Lead < Typed.size() && Typed[Lead].isSpace())
    ++Lead;
  FField->setCursorPosition(int(Lead + Position - 1));
}

void TPathBar::ShowResult(TXPathValue Value) {
  if (Value.Kind() != xvNodeSet) {
    QString Shown = ToQString(Value.AsString());
    if (Shown.size() > MaxShownValue)
      Shown = Shown.left(MaxShownValue) + QStringLiteral("\u2026");
    FMessage->setText(QStringLiteral("= ") + Shown);
    return;
  }
  // Counted before the nodes are moved into the model.
  const size_t Count = Value.Nodes().size();
  if (Count == 0) {
    FMessage->setText(QStringLiteral("No node matches"));
    return;
  }
  FMessage->setText(Count == 1 ? QStringLiteral("1 node") : QStringLiteral("%L1 nodes").arg(Count));
  FModel->SetNodes(std::move(Value.Nodes()));
  FResults->setVisible(Count > 1);
  // Making the first row current selects its node through currentChanged. This holds for a single
  // result too, whose list stays hidden.
  FResults->setCurrentIndex(FModel->index(0));
}

void TPathBar::SelectResult(int Row) {
  const TXPathNode& N = FModel->Nodes()[size_t(Row)];
  // For a namespace node its owner is selected instead.
  SelectNode(FWindow, N.IsNamespace() ? N.Owner : N.Node);
}

void TPathBar::Forget() {
  // Raised first, so that a Finished call already queued is ignored. What that call would have
  // done, joining the worker, unlocking the field and ending the busy state, is therefore done
  // below.
  ++FQuery;
  if (FWorker.joinable()) {
    FCancel = true;
    FWorker.join();
    FField->setReadOnly(false);
    if (OnBusy)
      OnBusy(false);
  }
  // A value or a list row may refer to nodes of the document, so both are dropped.
  FValue.reset();
  FMessage->clear();
  FModel->SetNodes({});
  FResults->hide();
}

}  // namespace skarvel
