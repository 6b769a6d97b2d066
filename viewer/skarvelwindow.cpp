// The window layout: a top panel with the file name and the "Load" button; below it the tree,
// a splitter and a panel with the selected node's name, value and attributes.
#include "viewer/skarvelwindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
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

template <typename TWidget>
TWidget* Named(TWidget* Widget, const char* Name) {
  Widget->setObjectName(QLatin1String(Name));
  return Widget;
}

}  // namespace

TSkarvelWindow::TSkarvelWindow(TExceptionHandler& Handler, TSkarvelForm::TLoadProc Load,
                               const std::vector<std::string>& Args, QWidget* Parent)
    : QWidget(Parent), FHandler(Handler) {
  setObjectName(QStringLiteral("SkarvelForm"));
  setWindowTitle(QStringLiteral("Skarvel 1.0"));
  setWindowIcon(ApplicationIcon());
  BuildLayout();
  resize(939, 690);
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - rect().center());

  FForm = std::make_unique<TSkarvelForm>(
      TSkarvelWidgets{*FileNameEdit1, *TreeView1, *Edit1, *Edit2, *ListView1}, std::move(Load));
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { FHandler.Run([this] { FForm->BitBtn1Click(); }); });
  TreeView1->OnClick = [this] { FHandler.Run([this] { FForm->TreeView1Click(); }); };
  FHandler.Run([this, &Args] { FForm->FormCreate(Args); });
}

TSkarvelWindow::~TSkarvelWindow() = default;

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

  TreeView1 = Named(new TQtTreeView(), "TreeView1");

  QFrame* Panel2 = NewPanel("Panel2", nullptr);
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

  auto* Splitter1 = Named(new QSplitter(Qt::Horizontal, this), "Splitter1");
  Splitter1->setHandleWidth(5);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(TreeView1);
  Splitter1->addWidget(Panel2);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({457, 939 - 457 - 5});

  auto* Window = new QVBoxLayout(this);
  Window->setContentsMargins(0, 0, 0, 0);
  Window->setSpacing(0);
  Window->addWidget(Panel1);
  Window->addWidget(Splitter1, 1);
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  Window->addWidget(StatusBar1);

  // Tab order: the tree, the top panel (button, then file name), the details panel (list, then
  // the two edits).
  QWidget* Chain[] = {TreeView1, BitBtn1, FileNameEdit1->Edit(), FileNameEdit1->BrowseButton(),
                      ListView1, Edit1, Edit2};
  for (std::size_t I = 0; I + 1 < std::size(Chain); ++I)
    setTabOrder(Chain[I], Chain[I + 1]);
  BitBtn1->setFocus();
}

void TSkarvelWindow::SelectItem(TTreeItem Item) {
  TreeView1->SetSelected(Item);
  FHandler.Run([this] { FForm->TreeView1Click(); });
}

void TSkarvelWindow::closeEvent(QCloseEvent* Event) {
  FHandler.Run([this] { FForm->FormClose(); });
  QWidget::closeEvent(Event);
}

}  // namespace skarvel
