// The window layout: a top panel with the file name and the "Load" button; below it the tree,
// a splitter and a panel with the selected node's name, value and attributes.
#include "viewer/skarvelwindow.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "viewer/application.h"
#include "viewer/qtwidgets.h"

namespace skarvel {

namespace {

constexpr int Spacing = 6;

QFrame* NewPanel(const char* Name, QWidget* Parent) {
  auto* Panel = new QFrame(Parent);
  Panel->setObjectName(QLatin1String(Name));
  Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return Panel;
}

// Gives the widget back so that it can be named where it is created. The names matter: the
// splitter is later found by its own.
template <typename TWidget>
TWidget* Named(TWidget* Widget, const char* Name) {
  Widget->setObjectName(QLatin1String(Name));
  return Widget;
}

// A handle drawn as a raised bar with a grip, so that it can be seen and found.
class TSplitterHandle : public QSplitterHandle {
public:
  using QSplitterHandle::QSplitterHandle;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().button());
    Painter.setPen(palette().color(QPalette::Mid));
    Painter.drawLine(rect().topRight(), rect().bottomRight());
    Painter.drawLine(rect().topLeft(), rect().bottomLeft());
    const QPoint Centre = rect().center();
    // Five dots of 2 by 2 pixels, from 10 pixels above the centre to 10 below it.
    for (int Dot = -2; Dot <= 2; ++Dot)
      Painter.fillRect(Centre.x() - 1, Centre.y() + Dot * 5 - 1, 2, 2, palette().dark());
  }
};

// A splitter that keeps its first pane's share of the width when it is resized; dragging the
// handle sets the share.
class TSplitter : public QSplitter {
public:
  TSplitter(int First, int Second, QWidget* Parent)
      : QSplitter(Qt::Horizontal, Parent), FShare(double(First) / (First + Second)) {
    // Dragging the handle emits splitterMoved, setSizes does not. The rounding in ApplyShare
    // therefore never flows back into FShare.
    connect(this, &QSplitter::splitterMoved, this, [this] { FShare = Share(); });
  }

  // The first pane's share of the width as the panes stand.
  double Share() const {
    // Before both panes are there and have a width, the sizes give no share (the sum would be a
    // zero divisor), and the stored one is returned.
    const QList<int> Sizes = sizes();
    return Sizes.size() == 2 && Sizes[0] + Sizes[1] > 0 ? double(Sizes[0]) / (Sizes[0] + Sizes[1])
                                                        : FShare;
  }
  void SetShare(double Share) {
    // The limits keep a saved or computed share from squeezing either pane to nothing. While the
    // splitter is hidden only the number is kept, and the next resize event applies it.
    FShare = std::clamp(Share, 0.05, 0.95);
    if (isVisible())
      ApplyShare();
  }

protected:
  QSplitterHandle* createHandle() override { return new TSplitterHandle(orientation(), this); }
  void resizeEvent(QResizeEvent* Event) override {
    // The base class spreads the new width by its own rules first; ApplyShare then replaces that
    // result, so the order matters.
    QSplitter::resizeEvent(Event);
    ApplyShare();
  }

private:
  // With a width of 939 and a handle of 5, Room is 934; a share of 457/934 gives panes of 457 and
  // 477. The second pane takes the remainder, so rounding loses no pixel. Minimum widths may make
  // the splitter settle on other sizes, but FShare keeps the wanted share for when there is room
  // again.
  void ApplyShare() {
    const int Room = width() - handleWidth();
    const int First = qRound(Room * FShare);
    setSizes({First, Room - First});
  }

  double FShare;
};

}  // namespace

// The lambda holds Load by reference and moves it into the form. That works because the
// constructor delegated to calls MakeForm before it returns, while Load still exists; MakeForm
// must not be stored for later.
TSkarvelWindow::TSkarvelWindow(TExceptionHandler& Handler, TSkarvelForm::TLoadProc Load,
                               const std::vector<std::string>& Args, QWidget* Parent)
    : TSkarvelWindow(
          Handler,
          [&Load](const TSkarvelWidgets& W) { return std::make_unique<TSkarvelForm>(W, std::move(Load)); },
          Args, Parent) {}

TSkarvelWindow::TSkarvelWindow(TExceptionHandler& Handler, TSkarvelForm::TStartLoadProc StartLoad,
                               const std::vector<std::string>& Args, QWidget* Parent)
    : TSkarvelWindow(
          Handler,
          [&StartLoad](const TSkarvelWidgets& W) {
            return std::make_unique<TSkarvelForm>(W, std::move(StartLoad));
          },
          Args, Parent) {}

TSkarvelWindow::TSkarvelWindow(TExceptionHandler& Handler, const TMakeForm& MakeForm,
                               const std::vector<std::string>& Args, QWidget* Parent)
    : QWidget(Parent), FHandler(Handler) {
  setObjectName(QStringLiteral("SkarvelForm"));
  setWindowTitle(QStringLiteral("Skarvel 1.0"));
  setWindowIcon(ApplicationIcon());
  BuildLayout();
  resize(939, 690);
  // The screen's centre minus half the window's size puts the window in the middle: a centre of
  // (960, 540) less (469, 344) gives (491, 196).
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - rect().center());

  // The form keeps references to these widgets, so BuildLayout must have created them all by now.
  FForm = MakeForm(TSkarvelWidgets{*FileNameEdit1, *TreeView1, *Edit1, *Edit2, *ListView1, *StatusBar1});
  connect(BitBtn1, &QPushButton::clicked, this, &TSkarvelWindow::RunLoad);
  FileNameEdit1->OnAccept = [this] { RunLoad(); };
  TreeView1->OnClick = [this] { FHandler.Run([this] { FForm->TreeView1Click(); }); };
  // Comes last, since it may load the file named in Args at once. Without one it still runs the
  // tree's click handler, which clears the placeholder texts of the two edits.
  FHandler.Run([this, &Args] { FForm->FormCreate(Args); });
}

// The form is destroyed with the window's members, before the QWidget base deletes the child
// widgets it refers to.
TSkarvelWindow::~TSkarvelWindow() = default;

QStatusBar* TSkarvelWindow::StatusBar() const { return StatusBar1; }

void TSkarvelWindow::RunLoad() {
  FHandler.Run([this] { FForm->BitBtn1Click(); });
}

void TSkarvelWindow::LoadFinished(TXMLDocument* Doc, const std::vector<std::string>& Warnings,
                                  const std::string& Failure) {
  // The form throws Failure as an exception after it has filled the tree, so this call too goes
  // through the handler.
  FHandler.Run([&] { FForm->LoadFinished(Doc, Warnings, Failure); });
}

void TSkarvelWindow::BuildLayout() {
  QFrame* Panel1 = NewPanel("Panel1", this);
  auto* Label1 = Named(new QLabel(QStringLiteral("File name"), Panel1), "Label1");
  FileNameEdit1 = Named(new TQtFileNameEdit(Panel1), "FileNameEdit1");
  BitBtn1 = Named(new QPushButton(QIcon(QStringLiteral(":/skarvel/folder-open.png")),
                                  QStringLiteral("Load"), Panel1),
                  "BitBtn1");
  BitBtn1->setIconSize(QSize(18, 18));
  BitBtn1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* Top = new QGridLayout(Panel1);
  Top->setContentsMargins(Spacing, Spacing, Spacing, Spacing);
  Top->setVerticalSpacing(Spacing);
  Top->setHorizontalSpacing(Spacing);
  Top->addWidget(Label1, 0, 0, 1, 2);
  auto* EditRow = new QHBoxLayout();
  EditRow->addSpacing(Spacing);
  EditRow->addWidget(FileNameEdit1, 1, Qt::AlignTop);
  Top->addLayout(EditRow, 1, 0);
  Top->addWidget(BitBtn1, 1, 1, Qt::AlignTop);
  Top->setColumnStretch(0, 1);

  // Created without a parent: adding it to the splitter below makes the splitter its owner.
  // Panel2's layout does the same for the widgets added to it.
  TreeView1 = Named(new TQtTreeView(), "TreeView1");
  TreeView1->setMinimumWidth(100);

  QFrame* Panel2 = NewPanel("Panel2", nullptr);
  Panel2->setMinimumWidth(150);
  Edit1 = Named(new TQtEdit(QStringLiteral("Edit1")), "Edit1");
  Edit2 = Named(new TQtEdit(QStringLiteral("Edit2")), "Edit2");
  ListView1 = Named(new TQtListView(), "ListView1");
  auto* Details = new QVBoxLayout(Panel2);
  Details->setContentsMargins(Spacing, Spacing, Spacing, Spacing);
  Details->setSpacing(Spacing);
  Details->addWidget(Named(new QLabel(QStringLiteral("Node name")), "Label2"));
  Details->addWidget(Edit1);
  Details->addWidget(Named(new QLabel(QStringLiteral("Node value")), "Label3"));
  Details->addWidget(Edit2);
  Details->addWidget(ListView1, 1);

  // The starting widths for a window 939 wide: 457 for the tree, 5 for the handle and 477 for the
  // details. Only their ratio is kept.
  auto* Splitter1 = Named(new TSplitter(457, 939 - 457 - 5, this), "Splitter1");
  Splitter1->setHandleWidth(5);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(TreeView1);
  Splitter1->addWidget(Panel2);

  StatusBar1 = Named(new TQtStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  auto* Window = new QVBoxLayout(this);
  Window->setContentsMargins(0, 0, 0, 0);
  Window->setSpacing(0);
  Window->addWidget(Panel1);
  Window->addWidget(Splitter1, 1);
  Window->addWidget(StatusBar1);

  // Tab order: the tree, the top panel (button, then file name), the details panel (list, then
  // the two edits).
  FTabOrder = {TreeView1, BitBtn1, FileNameEdit1->Edit(), FileNameEdit1->BrowseButton(),
               ListView1, Edit1, Edit2};
  for (std::size_t I = 0; I + 1 < FTabOrder.size(); ++I)
    setTabOrder(FTabOrder[I], FTabOrder[I + 1]);
  BitBtn1->setFocus();
}

// Qt's own focus chain loses the tree once the focus has left it: the order is kept here.
bool TSkarvelWindow::focusNextPrevChild(bool Next) {
  QWidget* Focus = QApplication::focusWidget();
  const auto Count = static_cast<int>(FTabOrder.size());
  int At = 0;
  // The focus may sit on a child of an entry, such as a part of the list view; it then counts as
  // being at that entry.
  while (At < Count && FTabOrder[At] != Focus && !FTabOrder[At]->isAncestorOf(Focus))
    ++At;
  // Also taken when no widget has the focus: Qt's own order decides.
  if (At == Count)
    return QWidget::focusNextPrevChild(Next);
  for (int Step = 1; Step < Count; ++Step) {
    // Count - Step walks backwards without a negative operand for the remainder: from entry 0 of
    // 7, the first step back is (0 + 6) % 7 = 6, the last entry. Hidden and disabled entries are
    // passed over, and the starting one is not tried again.
    QWidget* Candidate = FTabOrder[(At + (Next ? Step : Count - Step)) % Count];
    if (Candidate->isVisible() && Candidate->isEnabled()) {
      Candidate->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

double TSkarvelWindow::SplitterShare() const {
  // TSplitter is local to this file and has no meta-object of its own, so the search is for a
  // QSplitter with the name set in BuildLayout, and the cast leads to the subclass. Another name
  // or type there would break this and SetSplitterShare.
  return dynamic_cast<const TSplitter&>(*findChild<QSplitter*>(QStringLiteral("Splitter1"))).Share();
}

void TSkarvelWindow::SetSplitterShare(double Share) {
  dynamic_cast<TSplitter&>(*findChild<QSplitter*>(QStringLiteral("Splitter1"))).SetShare(Share);
}

void TSkarvelWindow::SelectItem(TTreeItem Item) {
  // The form's handler reads the selection from the tree, so it is set first. OnClick reports the
  // user's changes only, hence the direct call.
  TreeView1->SetSelected(Item);
  FHandler.Run([this] { FForm->TreeView1Click(); });
}

void TSkarvelWindow::closeEvent(QCloseEvent* Event) {
  // Empties the views and deletes the document, while the widgets live on until the window is
  // destroyed.
  FHandler.Run([this] { FForm->FormClose(); });
  QWidget::closeEvent(Event);
}

}  // namespace skarvel
