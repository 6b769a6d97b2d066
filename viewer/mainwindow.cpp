// The main window around the viewer window.
#include "viewer/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "dom/dom.h"
#include "uriparser/filenames.h"
#include "viewer/application.h"
#include "viewer/backgroundloader.h"
#include "viewer/findbar.h"
#include "viewer/loadstatus.h"
#include "viewer/nodedelegate.h"
#include "viewer/pathbar.h"
#include "viewer/problems.h"
#include "viewer/qtstrings.h"
#include "viewer/qtwidgets.h"
#include "viewer/reloadwatcher.h"
#include "viewer/selection.h"
#include "viewer/skarvelwindow.h"
#include "viewer/sourcepane.h"
#include "viewer/treestate.h"
#include "viewer/valueview.h"

namespace skarvel {

namespace {

// Every caller opens its own object on the same store; Qt lets objects in one process see each
// other's changes at once, so none has to be kept or passed around.
QSettings Settings() { return QSettings(QStringLiteral("Skarvel"), QStringLiteral("Skarvel")); }

// The encoding a file is read in: its byte-order mark's, else the declared one, else UTF-8.
QString EncodingOf(const QString& FileName, const DOMString& Declared) {
  QFile File(FileName);
  if (File.open(QIODevice::ReadOnly)) {
    // Two bytes are enough to tell the two UTF-16 marks apart. A file that cannot be opened, or
    // starts otherwise, is described by its declaration.
    const QByteArray Start = File.read(2);
    if (Start == QByteArray("\xff\xfe", 2))
      return QStringLiteral("UTF-16LE");
    if (Start == QByteArray("\xfe\xff", 2))
      return QStringLiteral("UTF-16BE");
  }
  return Declared.empty() ? QStringLiteral("UTF-8") : ToQString(Declared);
}

QAction* NewAction(QObject* Parent, const char* Name, const QString& Text,
                   const QList<QKeySequence>& Keys = {}) {
  // Parent owns the action, and also decides whether findChildren on the main window reaches it,
  // which SetBusy depends on.
  auto* Action = new QAction(Text, Parent);
  Action->setObjectName(QLatin1String(Name));
  Action->setShortcuts(Keys);
  return Action;
}

QDockWidget* NewDock(QMainWindow* Window, const char* Name, const QString& Title, QWidget* Content,
                     Qt::DockWidgetArea Area) {
  auto* Dock = new QDockWidget(Title, Window);
  // saveState and restoreState know a dock by its object name, so changing the name loses its
  // saved place; BuildActions also looks up the source dock by it.
  Dock->setObjectName(QLatin1String(Name));
  Dock->setWidget(Content);
  Window->addDockWidget(Area, Dock);
  return Dock;
}

// The nodes of the tree's expanded items, in item order.
std::vector<TDOMNode*> ExpandedNodes(TQtTreeView& Tree) {
  const TTreeItemModel& Model = Tree.Model();
  std::vector<TDOMNode*> Nodes;
  // Items are numbered from 1 up to and including ItemCount: a tree of three has items 1, 2 and 3.
  for (TTreeItem Item = 1; Item <= Model.ItemCount(); ++Item)
    if (Tree.isExpanded(Model.IndexOf(Item)))
      Nodes.push_back(Model.GetData(Item));
  return Nodes;
}

// Expands the items of the kept nodes that the new document still has, and selects the kept
// selection there.
void RestoreTree(TSkarvelWindow& Window, const TTreeState& State) {
  // The kept state is first turned into nodes of the new document; the items come after that, as
  // their numbers belong to the new model.
  const TRestoredTree Restored = RestoreTreeState(Window.Form().GetDoc(), State);
  TQtTreeView& Tree = *Window.Tree();
  const TTreeItemModel& Model = Tree.Model();
  // Built in one pass over the model, so that finding the item of each restored node does not scan
  // the whole tree again.
  std::unordered_map<const TDOMNode*, TTreeItem> ItemOf;
  for (TTreeItem Item = 1; Item <= Model.ItemCount(); ++Item)
    ItemOf.emplace(Model.GetData(Item), Item);
  // A node that has no item in the tree is passed over.
  for (TDOMNode* Node : Restored.Expanded)
    if (auto Found = ItemOf.find(Node); Found != ItemOf.end())
      Tree.expand(Model.IndexOf(Found->second));
  if (Restored.Selected) {
    auto Found = ItemOf.find(Restored.Selected);
    SelectNode(Window, Restored.Selected, nullptr, Found == ItemOf.end() ? tiNone : Found->second);
  }
}

const QString AutoReloadKey = QStringLiteral("reloadAutomatically");

}  // namespace

TSkarvelMainWindow::TSkarvelMainWindow(TExceptionHandler& Handler, const std::vector<std::string>& Args,
                                       QWidget* Parent)
    : QMainWindow(Parent) {
  setObjectName(QStringLiteral("SkarvelMainWindow"));
  setAcceptDrops(true);
  QSettings Saved = Settings();
  FRecent = Saved.value(QStringLiteral("recentFiles")).toStringList();
  FReaderOptions = LoadReaderOptions(Saved);
  FPathLabel = new QLabel();
  FPathLabel->setObjectName(QStringLiteral("PathLabel"));
  FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A node thousands of levels down has a path wider than any screen: the label takes the
  // room the status bar has, and cuts what does not fit, instead of widening the window.
  FPathLabel->setMinimumWidth(1);
  FFileInfo = new QLabel();
  FFileInfo->setObjectName(QStringLiteral("FileInfoLabel"));

  // The loading pieces come first: the viewer window starts the command line's file at once.
  FLoader = new TBackgroundLoader(this);
  // FLoadStatus is read when the callback runs, not here, so the widget may be made a few lines
  // further down. It must exist before the viewer window, whose constructor can already reach
  // StartLoad.
  FLoader->OnProgress = [this](int64_t Bytes, int64_t Total) { FLoadStatus->SetProgress(Bytes, Total); };
  FLoader->OnFinished = [this, &Handler](std::shared_ptr<TLoadOutcome> Outcome) {
    Handler.Run([&] { LoadFinished(Outcome); });
  };
  FLoadStatus = new TLoadStatus(this);
  FLoadStatus->setObjectName(QStringLiteral("LoadStatus"));
  FLoadStatus->hide();
  FLoadStatus->OnCancel = [this] { CancelLoad(); };
  FCancelLoad = NewAction(this, "actionCancelLoad", QStringLiteral("&Cancel Loading"), {Qt::Key_Escape});
  FCancelLoad->setEnabled(false);
  connect(FCancelLoad, &QAction::triggered, this, &TSkarvelMainWindow::CancelLoad);
  // Added to the window itself, so Escape works as soon as a load starts, before BuildActions puts
  // the action in a menu.
  addAction(FCancelLoad);
  // The viewer window does not load by itself: it hands the file name to StartLoad, and gets the
  // document back through its own LoadFinished.
  FWindow = new TSkarvelWindow(
      Handler, [this](const std::string& FileName) { StartLoad(FileName); }, Args, nullptr);
  FFindBar = new TFindBar(*FWindow);
  FPathBar = new TPathBar(*FWindow);
  FWatcher = new TReloadWatcher(this);
  FWatcher->OnChanged = [this] { FileChanged(); };
  FReloadBar = new TReloadBar();
  FReloadBar->setObjectName(QStringLiteral("ReloadBar"));
  FReloadBar->hide();
  // Set before OnAutomaticChanged is assigned, so restoring the saved choice cannot write it back.
  FReloadBar->SetReloadsAutomatically(Saved.value(AutoReloadKey, false).toBool());
  FReloadBar->OnReload = [this] { Reload(); };
  FReloadBar->OnAutomaticChanged = [](bool On) { Settings().setValue(AutoReloadKey, On); };
  auto* Centre = new QWidget(this);
  auto* Layout = new QVBoxLayout(Centre);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(FReloadBar);
  // The stretch factor gives the viewer window the spare height; the bars keep to what they need.
  Layout->addWidget(FWindow, 1);
  Layout->addWidget(FFindBar);
  Layout->addWidget(FPathBar);
  setCentralWidget(Centre);
  setWindowTitle(FWindow->windowTitle());
  setWindowIcon(FWindow->windowIcon());

  FValueView = new TValueView();
  QDockWidget* Dock = NewDock(this, "ValueDock", QStringLiteral("Value"), FValueView, Qt::BottomDockWidgetArea);
  FProblems = new TProblemsPanel(this);
  addDockWidget(Qt::BottomDockWidgetArea, FProblems);
  FProblems->OnActivated = [this](const TLoadReport& Report) { ShowProblem(Report); };
  FSourceView = new TSourcePane();
  FSourceView->setObjectName(QStringLiteral("SourceView"));
  NewDock(this, "SourceDock", QStringLiteral("Source"), FSourceView, Qt::RightDockWidgetArea);
  FSourceView->OnNodeClicked = [this](TDOMNode* Node) { SelectNode(*FWindow, Node); };

  // The viewer window's status bar goes to the bottom edge, below the value view.
  QStatusBar* Status = FWindow->StatusBar();
  // The main window takes ownership of the status bar here, and the labels made without a parent
  // get one when they are added to it.
  setStatusBar(Status);
  Status->addPermanentWidget(FLoadStatus);
  Status->addPermanentWidget(FPathLabel);
  Status->addPermanentWidget(FFileInfo);

  // Must come after the bars, the problems panel and the source dock: the actions connect to them,
  // and the View menu takes the docks' toggle actions without a null check.
  BuildActions();
  TQtTreeView* Tree = FWindow->Tree();
  // Either a new tree row or a new attribute row changes what is selected, so both signals lead to
  // ShowSelection, which reads the state afresh.
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TSkarvelMainWindow::ShowSelection);
  connect(FWindow->AttributeList(), &QTreeWidget::currentItemChanged, this,
          &TSkarvelMainWindow::ShowSelection);
  // Runs while the old model is still in place: the source pane, the path bar and the value view
  // have to let go of its nodes before they are replaced. The modelReset handler below fills the
  // displays again.
  connect(&Tree->Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    FSourceView->Forget();
    FPathBar->Forget();
    FValueView->ShowNode(nullptr);
  });
  FPathBar->OnBusy = [this](bool Busy) { SetBusy(Busy); };
  connect(&Tree->Model(), &QAbstractItemModel::modelReset, this, [this] {
    ShowFileInfo();
    ShowSelection();
  });
  Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* Rows = new TNodeDelegate(Tree);
  Tree->setItemDelegate(Rows);
  // The viewport is repainted as a whole, since both the row marked before and the new one change
  // their look.
  FFindBar->OnMatchShown = [Rows, Tree](TTreeItem Item) {
    Rows->SetMarked(Item);
    Tree->viewport()->update();
  };

  // The viewer window keeps its own size; the bars and the value view come on top of it.
  constexpr int ValueHeight = 140;
  // A viewer window of 800 by 600 gives a main window of 800 by 740 for now; what the bars and
  // menus take is not known until showEvent.
  resizeDocks({Dock}, {ValueHeight}, Qt::Vertical);
  resize(FWindow->width(), FWindow->height() + ValueHeight);
  // An invalid size means that the saved geometry was restored and showEvent has nothing to
  // adjust. Otherwise the size is kept for the first show.
  FSizeWanted = restoreGeometry(Saved.value(QStringLiteral("geometry")).toByteArray())
                    ? QSize()
                    : FWindow->size();
  // Docks and toolbars are matched by object name, so all of them must have been made by now. With
  // nothing saved, the arrangement built above stays.
  restoreState(Saved.value(QStringLiteral("state")).toByteArray());
  // A key that was never saved gives an invalid value, and the splitter then keeps the viewer
  // window's own division.
  if (const QVariant Share = Saved.value(QStringLiteral("splitterShare")); Share.isValid())
    FWindow->SetSplitterShare(Share.toDouble());
  if (const int Size = Saved.value(QStringLiteral("fontSize"), 0).toInt(); Size > 0) {
    QFont Font = FWindow->font();
    Font.setPointSize(Size);
    FWindow->setFont(Font);
  }
  // The start-up file was loaded before anything here was listening.
  ShowFileInfo();
  ShowSelection();
}

TSkarvelMainWindow::~TSkarvelMainWindow() = default;

void TSkarvelMainWindow::BuildActions() {
  QStyle* Look = style();
  QAction* Open = NewAction(this, "actionOpen", QStringLiteral("&Open..."), {QKeySequence::Open});
  Open->setIcon(Look->standardIcon(QStyle::SP_DialogOpenButton));
  connect(Open, &QAction::triggered, this, &TSkarvelMainWindow::OpenDialog);
  // Inside this method the local actions hide the methods of the same name, which is why the
  // connections name them with the class.
  QAction* Reload = NewAction(this, "actionReload", QStringLiteral("&Reload"), {Qt::Key_F5});
  Reload->setIcon(Look->standardIcon(QStyle::SP_BrowserReload));
  connect(Reload, &QAction::triggered, this, &TSkarvelMainWindow::Reload);
  QAction* Quit = NewAction(this, "actionQuit", QStringLiteral("&Quit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)});
  connect(Quit, &QAction::triggered, this, &QWidget::close);

  QAction* Copy = NewAction(this, "actionCopy", QStringLiteral("&Copy"), {QKeySequence::Copy});
  Copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
  connect(Copy, &QAction::triggered, this, &TSkarvelMainWindow::Copy);
  QAction* CopyPath = NewAction(this, "actionCopyPath", QStringLiteral("Copy &Path"),
                                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
  connect(CopyPath, &QAction::triggered, this, &TSkarvelMainWindow::CopyPath);
  QAction* CopyValue = NewAction(this, "actionCopyValue", QStringLiteral("Copy &Value"));
  connect(CopyValue, &QAction::triggered, this, &TSkarvelMainWindow::CopyValue);
  QAction* Find = NewAction(this, "actionFind", QStringLiteral("&Find..."), {QKeySequence::Find});
  Find->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
  connect(Find, &QAction::triggered, FFindBar, &TFindBar::Open);
  QAction* FindNext = NewAction(this, "actionFindNext", QStringLiteral("Find &Next"), {Qt::Key_F3});
  connect(FindNext, &QAction::triggered, FFindBar, &TFindBar::FindNext);
  QAction* FindPrevious = NewAction(this, "actionFindPrevious", QStringLiteral("Find Pre&vious"),
                                    {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
  connect(FindPrevious, &QAction::triggered, FFindBar, &TFindBar::FindPrevious);
  QAction* GoToPath = NewAction(this, "actionGoToPath", QStringLiteral("&Go to Path..."),
                                {QKeySequence(Qt::CTRL | Qt::Key_L)});
  connect(GoToPath, &QAction::triggered, this, [this] { FPathBar->Open(SelectedPath()); });

  TQtTreeView* Tree = FWindow->Tree();
  // "*" is a key like any other in the text fields: it expands only in the tree.
  QAction* ExpandBelow = NewAction(Tree, "actionExpandAllBelow", QStringLiteral("&Expand All Below"),
                                   {QKeySequence(Qt::Key_Asterisk)});
  // The default context would take the asterisk throughout the window, including while a pattern
  // or path is being typed.
  ExpandBelow->setShortcutContext(Qt::WidgetShortcut);
  connect(ExpandBelow, &QAction::triggered, this, [Tree] { Tree->ExpandAllBelow(Tree->currentIndex()); });
  QAction* CollapseAll = NewAction(this, "actionCollapseAll", QStringLiteral("&Collapse All"));
  connect(CollapseAll, &QAction::triggered, Tree, &QTreeView::collapseAll);
  QAction* Larger = NewAction(this, "actionLargerFont", QStringLiteral("&Larger Font"),
                              {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
  connect(Larger, &QAction::triggered, this, [this] { ChangeFontSize(1); });
  QAction* Smaller = NewAction(this, "actionSmallerFont", QStringLiteral("&Smaller Font"),
                               {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
  connect(Smaller, &QAction::triggered, this, [this] { ChangeFontSize(-1); });
  QAction* About = NewAction(this, "actionAbout", QStringLiteral("&About Skarvel"));
  connect(About, &QAction::triggered, this, &TSkarvelMainWindow::About);

  QMenu* File = menuBar()->addMenu(QStringLiteral("&File"));
  File->addAction(Open);
  FRecentMenu = File->addMenu(QStringLiteral("Open &Recent"));
  FRecentMenu->setObjectName(QStringLiteral("menuRecent"));
  // Needs FRecentMenu to be set, and fills it from the list read in the constructor; later calls
  // come from AddRecent.
  FillRecentMenu();
  File->addAction(Reload);
  File->addAction(FCancelLoad);
  File->addSeparator();
  File->addAction(Quit);
  QMenu* Edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  Edit->addActions({Copy, CopyPath, CopyValue});
  Edit->addSeparator();
  Edit->addActions({Find, FindNext, FindPrevious, GoToPath});
  QMenu* View = menuBar()->addMenu(QStringLiteral("&View"));
  View->addActions({ExpandBelow, CollapseAll});
  View->addSeparator();
  View->addActions({Larger, Smaller});
  View->addSeparator();
  FReaderMenu = new TReaderOptionsMenu(View);
  FReaderMenu->setObjectName(QStringLiteral("menuReaderOptions"));
  // The options go in before OnChanged is set, so filling the menu cannot cause a save and a
  // reload.
  FReaderMenu->SetOptions(FReaderOptions);
  FReaderMenu->OnChanged = [this](const TViewerReaderOptions& Options) { ChangeReaderOptions(Options); };
  View->addMenu(FReaderMenu);
  View->addAction(FProblems->toggleViewAction());
  View->addAction(findChild<QDockWidget*>(QStringLiteral("SourceDock"))->toggleViewAction());
  menuBar()->addMenu(QStringLiteral("&Help"))->addAction(About);

  QToolBar* Tools = addToolBar(QStringLiteral("Main"));
  Tools->setObjectName(QStringLiteral("MainToolBar"));
  Tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Tools->addActions({Open, Reload});
  Tools->addSeparator();
  Tools->addActions({Copy, Find, GoToPath});

  // The tree's context menu.
  auto* CopyValueHere = NewAction(Tree, "treeCopyValue", QStringLiteral("Copy value"));
  connect(CopyValueHere, &QAction::triggered, this, &TSkarvelMainWindow::CopyValue);
  auto* CopyPathHere = NewAction(Tree, "treeCopyPath", QStringLiteral("Copy path"));
  connect(CopyPathHere, &QAction::triggered, this, &TSkarvelMainWindow::CopyPath);
  // The tree's context menu policy builds the menu from this list, in this order. Copy and
  // ExpandBelow are the same objects as in the menu bar, so disabling one disables it in both
  // places.
  Tree->addActions({Copy, CopyValueHere, CopyPathHere, ExpandBelow});
}

void TSkarvelMainWindow::OpenFile(const QString& FileName) {
  // Takes the same way as a name typed into the field, so the viewer window sees every load. A
  // click on a disabled button does nothing, so no load begins this way while SetBusy has the
  // window disabled.
  FWindow->FileNameEdit()->SetFileName(FileName.toStdString());
  FWindow->LoadButton()->click();
}

void TSkarvelMainWindow::OpenDialog() {
  const QString Chosen = QFileDialog::getOpenFileName(
      this, QStringLiteral("Open"), QFileInfo(FLoadedFile).path(),
      QStringLiteral("XML files (*.xml *.xsd *.xsl *.xslt *.svg *.rss *.atom *.xhtml *.dtd);;All files (*)"));
  if (!Chosen.isEmpty())
    OpenFile(QFileInfo(Chosen).absoluteFilePath());
}

void TSkarvelMainWindow::Reload() {
  // LoadFinished sets the name for a failed load too, so F5 can try such a file again; before any
  // load has ended there is nothing to do.
  if (!FLoadedFile.isEmpty())
    OpenFile(FLoadedFile);
}

void TSkarvelMainWindow::StartLoad(const std::string& FileName) {
  // An empty name means there is nothing to load: a load under way is stopped and its progress
  // display goes at once.
  if (FileName.empty()) {
    FLoader->Stop();
    ShowLoading(false);
    return;
  }
  TDOMParseOptions Options;
  Options.RecordPositions = true;
  // The options are copied for this one load; a later change in the menu has no effect on it,
  // which is why ChangeReaderOptions loads again.
  FReaderOptions.ApplyTo(Options);
  // ShowFileInfo reads this clock once the new model is in place, so the time shown covers
  // building the tree as well as reading the file.
  FLoadClock.start();
  FLoader->Start(FileName, Options);
  // A file that is missing or empty has size 0, which SetProgress shows as a busy bar.
  FLoadStatus->SetProgress(0, QFileInfo(QString::fromStdString(FileName)).size());
  ShowLoading(true);
}

// Only asks the loader to stop. The progress display is taken down when LoadFinished receives the
// outcome marked as cancelled.
void TSkarvelMainWindow::CancelLoad() { FLoader->Cancel(); }

// Also reached from the viewer window's constructor, before either bar exists, hence the null
// check in the loop.
void TSkarvelMainWindow::ShowLoading(bool Loading) {
  FLoadStatus->setVisible(Loading);
  FCancelLoad->setEnabled(Loading);
  // While a load runs, Escape cancels it wherever the focus is: the bars' own Escape, which
  // would make the key ambiguous (and Qt then fires neither), waits.
  for (QWidget* Bar : {static_cast<QWidget*>(FFindBar), static_cast<QWidget*>(FPathBar)})
    for (QShortcut* Shortcut : Bar ? Bar->findChildren<QShortcut*>() : QList<QShortcut*>())
      if (Shortcut->key() == QKeySequence(Qt::Key_Escape))
        Shortcut->setEnabled(!Loading);
}

// The window takes the new document only now; until here the old one was shown and usable.
void TSkarvelMainWindow::LoadFinished(const std::shared_ptr<TLoadOutcome>& Outcome) {
  ShowLoading(false);
  // Nothing has been touched at this point, so a cancelled load leaves the old document, its file
  // name and its problem reports as they were.
  if (Outcome->Cancelled) {
    FWindow->StatusBar()->showMessage(QStringLiteral("Loading cancelled"));
    return;
  }
  const QString FileName = QString::fromStdString(Outcome->FileName);
  // Loading the file shown again keeps what was open and selected in it.
  std::optional<TTreeState> Kept;
  // Captured while the old document and its items still exist, and before FLoadedFile is
  // overwritten, since the comparison needs the old name.
  if (FileName == FLoadedFile && FWindow->Form().GetDoc())
    Kept = CaptureTreeState(ExpandedNodes(*FWindow->Tree()), SelectedNode(false));
  // Set before the viewer window takes the document: the resulting model reset calls ShowFileInfo,
  // which reads the size and encoding from this file.
  FLoadedFile = FileName;
  FProblems->SetReports(Outcome->Reports);
  // The status line names a warning as the error box names a fatal error: where it is first.
  std::vector<std::string> Warnings;
  for (const TLoadReport& Report : Outcome->Reports)
    if (Report.Severity == esWarning)
      Warnings.push_back(Report.Text);
  FReloadBar->hide();
  FWatcher->Watch(FileName);
  if (!Outcome->Failed)
    AddRecent(FileName);
  // release() gives up the outcome's ownership, so Outcome->Doc is empty from here on and the
  // document has to be reached through the form.
  FWindow->LoadFinished(Outcome->Doc.release(), Warnings, Outcome->Failed ? Outcome->ErrorText : "");
  if (!FWindow->Form().GetDoc())
    return;
  // Comes before the tree is restored, because selecting a node there makes ShowSelection ask the
  // source pane to show it.
  FSourceView->Show(Outcome->FileName, FWindow->Form().GetDoc());
  if (Kept)
    RestoreTree(*FWindow, *Kept);
  ShowSelection();
}

// Only places in the document's own text are in the source view; a report about another entity
// (the DTD, say) has none there.
void TSkarvelMainWindow::ShowProblem(const TLoadReport& Report) {
  // A report without a URI is taken to be about the document itself; without a line, or without
  // text in the pane, there is no place to show.
  if (!FSourceView->Text() || Report.Line <= 0 ||
      (!Report.URI.empty() && Report.URI != FilenameToURI(FLoadedFile.toStdString())))
    return;
  const TSourcePlace Place{Report.Line, std::max(Report.Column, 1)};
  // The order matters: selecting a node moves the source pane to the whole node, and ShowRange
  // then narrows it to the reported character.
  if (TDOMNode* Node = FSourceView->NodeAt(Place))
    SelectNode(*FWindow, Node);
  FSourceView->ShowRange(Place, {Place.Line, Place.Column + 1});
}

void TSkarvelMainWindow::FileChanged() {
  // Without automatic reloading the bar stays up until a load that was not cancelled ends, as
  // LoadFinished hides it.
  if (FReloadBar->ReloadsAutomatically())
    Reload();
  else
    FReloadBar->show();
}

void TSkarvelMainWindow::ChangeReaderOptions(const TViewerReaderOptions& Options) {
  // Stored before Reload, because StartLoad takes its options from FReaderOptions.
  FReaderOptions = Options;
  QSettings Saved = Settings();
  SaveReaderOptions(Saved, Options);
  Reload();
}

void TSkarvelMainWindow::AddRecent(const QString& FileName) {
  const QString Absolute = QFileInfo(FileName).absoluteFilePath();
  // Removing before prepending moves a file opened again to the front instead of listing it twice.
  // The absolute path makes the same file compare equal whatever directory it was named from.
  FRecent.removeAll(Absolute);
  FRecent.prepend(Absolute);
  while (FRecent.size() > MaxRecentFiles)
    FRecent.removeLast();
  Settings().setValue(QStringLiteral("recentFiles"), FRecent);
  FillRecentMenu();
}

void TSkarvelMainWindow::FillRecentMenu() {
  // There is no menu until BuildActions has made it, and that fills it from FRecent.
  if (!FRecentMenu)
    return;
  FRecentMenu->clear();
  for (const QString& FileName : FRecent) {
    QAction* Action = FRecentMenu->addAction(FileName);
    // The name is captured by value, as FRecent is reordered by later loads while the action lives
    // on.
    connect(Action, &QAction::triggered, this, [this, FileName] { OpenFile(FileName); });
  }
  FRecentMenu->setEnabled(!FRecent.isEmpty());
}

TDOMNode* TSkarvelMainWindow::SelectedNode(bool AttributeRow) const {
  TQtTreeView* Tree = FWindow->Tree();
  const TTreeItem Item = Tree->GetSelected();
  TDOMNode* Node = Item == tiNone ? nullptr : Tree->GetData(Item);
  const QTreeWidgetItem* Row = FWindow->AttributeList()->currentItem();
  // The attribute list counts only for an element and only when the caller asks for it; otherwise
  // the tree's node is the answer, or null with nothing selected.
  if (!Node || !Row || !AttributeRow || Node->GetNodeType() != ELEMENT_NODE)
    return Node;
  // The rows are the attributes of the selected element, which are nodes by now.
  TDOMNamedNodeMap* Attrs = Node->GetAttributes();
  // The row's first column is the attribute's name. If the element has no attribute of that name,
  // the element itself is returned.
  TDOMNode* Attr = Attrs ? Attrs->GetNamedItem(ToDOMString(Row->text(0))) : nullptr;
  return Attr ? Attr : Node;
}

TDOMNode* TSkarvelMainWindow::CopiedNode() const {
  // A current row alone is not enough, as it remains when the focus moves back to the tree; the
  // focus tells which of the two the user means.
  return SelectedNode(FWindow->AttributeList()->hasFocus());
}

void TSkarvelMainWindow::Copy() {
  // In a text field Copy copies its selected text; read-only fields leave the key to us.
  QWidget* Focus = QApplication::focusWidget();
  // Returns even when the field has no selection, so that a copy in a text field never puts a
  // node's XML on the clipboard.
  if (auto* Field = qobject_cast<QLineEdit*>(Focus)) {
    Field->copy();
    return;
  }
  if (auto* Text = qobject_cast<QPlainTextEdit*>(Focus)) {
    Text->copy();
    return;
  }
  if (TDOMNode* Node = CopiedNode())
    QGuiApplication::clipboard()->setText(ToQString(WriteNodeXML(Node)));
}

void TSkarvelMainWindow::CopyValue() {
  if (TDOMNode* Node = CopiedNode())
    QGuiApplication::clipboard()->setText(ToQString(Node->GetNodeValue()));
}

void TSkarvelMainWindow::CopyPath() {
  const QString Path = SelectedPath();
  // With nothing selected the clipboard keeps its contents.
  if (!Path.isEmpty())
    QGuiApplication::clipboard()->setText(Path);
}

QString TSkarvelMainWindow::SelectedPath() const {
  TQtTreeView* Tree = FWindow->Tree();
  const TTreeItem Item = Tree->GetSelected();
  TDOMNode* Node = Item == tiNone ? nullptr : Tree->GetData(Item);
  if (!Node)
    return QString();
  QString Path = ToQString(GetNodePath(Node));
  const QTreeWidgetItem* Row = FWindow->AttributeList()->currentItem();
  // For an element whose path is /a/b and a current row "id" the result is /a/b/@id. Unlike
  // CopiedNode, this does not look at the focus.
  if (Row && Node->GetNodeType() == ELEMENT_NODE)
    Path += QStringLiteral("/@") + Row->text(0);
  return Path;
}

void TSkarvelMainWindow::ShowSelection() {
  FPathLabel->setText(SelectedPath());
  // The value view follows the attribute row, but the source pane gets the tree's node, so
  // choosing an attribute keeps its element shown there.
  FValueView->ShowNode(SelectedNode(true));
  FSourceView->ShowNode(SelectedNode(false));
}

void TSkarvelMainWindow::ShowFileInfo() {
  TXMLDocument* Doc = FWindow->Form().GetDoc();
  const size_t Nodes = FWindow->Tree()->Model().ItemCount();
  // Also covers a model without items, for which the counts and times would say nothing.
  if (!Doc || Nodes == 0) {
    FFileInfo->clear();
    return;
  }
  const QLocale Here;
  QStringList Parts;
  // The size is read from the disk now and is not remembered from the load.
  Parts << Here.formattedDataSize(QFileInfo(FLoadedFile).size())
        << QStringLiteral("%1 nodes").arg(Here.toString(qulonglong(Nodes)))
        << QStringLiteral("loaded in %1 ms").arg(FLoadClock.isValid() ? FLoadClock.elapsed() : 0)
        << EncodingOf(FLoadedFile, Doc->FXMLEncoding)
        << QStringLiteral("XML %1").arg(Doc->FXMLVersion == xmlVersion11 ? QStringLiteral("1.1") : QStringLiteral("1.0"))
        << (Doc->GetXMLStandalone() ? QStringLiteral("standalone") : QStringLiteral("not standalone"))
        << (Doc->GetDocType() ? QStringLiteral("DTD") : QStringLiteral("no DTD"));
  FFileInfo->setText(Parts.join(QStringLiteral(" \u00b7 ")));
}

void TSkarvelMainWindow::ChangeFontSize(int Steps) {
  QFont Font = FWindow->font();
  // Kept between 6 and 48 points: 10 becomes 11 with one step up, while 48 stays 48. The limited
  // value is what gets saved.
  Font.setPointSize(std::clamp(Font.pointSize() + Steps, 6, 48));
  FWindow->setFont(Font);
  Settings().setValue(QStringLiteral("fontSize"), Font.pointSize());
}

void TSkarvelMainWindow::About() {
  QMessageBox::about(this, QStringLiteral("About Skarvel"),
                     QStringLiteral("<b>Skarvel %1</b><p>An XML viewer with its own XML processor.</p>"
                                    "<p>Built with Qt %2, running on Qt %3.</p>")
                         .arg(QStringLiteral(SKARVEL_VERSION), QStringLiteral(QT_VERSION_STR),
                              QString::fromLatin1(qVersion())));
}

void TSkarvelMainWindow::SaveSettings() {
  QSettings Saved = Settings();
  // The keys must stay the same as those the constructor reads.
  Saved.setValue(QStringLiteral("geometry"), saveGeometry());
  Saved.setValue(QStringLiteral("state"), saveState());
  Saved.setValue(QStringLiteral("splitterShare"), FWindow->SplitterShare());
}

void TSkarvelMainWindow::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Laid out now: what the bars take is known, and the window grows by it.
  if (FSizeWanted.isValid()) {
    // Adds what the viewer window lacks. If 800 by 600 is wanted and it got 800 by 540 in a main
    // window of 800 by 740, the main window becomes 800 by 800.
    resize(size() + FSizeWanted - FWindow->size());
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
      move(Screen->availableGeometry().center() - rect().center());
    // Made invalid so that hiding and showing the window again does not resize or move it.
    FSizeWanted = QSize();
  }
}

// While a query runs on its worker the document is the worker's: everything that would read it
// (the window and its tree's previews, the find bar, the actions and their keys, dropped files)
// waits until it ends.
void TSkarvelMainWindow::SetBusy(bool Busy) {
  if (Busy) {
    // The find bar's search steps run on this thread and read the document, so they must end
    // before the query goes on.
    FFindBar->Forget();
    // A load may still be cancelled: it does not touch the document being queried.
    for (QAction* Action : findChildren<QAction*>())
      if (Action->isEnabled() && Action != FCancelLoad) {
        // Only actions enabled at this moment are recorded, so those disabled for another reason
        // stay so afterwards. A second busy call finds none of them enabled and records nothing
        // twice.
        Action->setEnabled(false);
        FPausedActions.push_back(Action);
      }
  } else {
    for (QAction* Action : FPausedActions)
      Action->setEnabled(true);
    FPausedActions.clear();
  }
  // Disabling the window stops input but not painting, so the previews, which read node data, are
  // switched off separately.
  FWindow->Tree()->Model().SetPreviewsShown(!Busy);
  FWindow->setEnabled(!Busy);
  FFindBar->setEnabled(!Busy);
  setAcceptDrops(!Busy);
}

void TSkarvelMainWindow::closeEvent(QCloseEvent* Event) {
  // Saved first, while the window and its splitter are still laid out as the user left them.
  SaveSettings();
  FLoader->Cancel();
  // Both bars drop their work on the document before the viewer window's close releases it.
  FPathBar->Forget();
  FFindBar->Forget();
  FWindow->close();  // the viewer window's own close releases the document
  QMainWindow::closeEvent(Event);
}

void TSkarvelMainWindow::dragEnterEvent(QDragEnterEvent* Event) {
  const QMimeData* Data = Event->mimeData();
  // Only the first address is looked at, here and in dropEvent, so what is accepted while dragging
  // is what the drop will open.
  if (Data->hasUrls() && !Data->urls().isEmpty() && Data->urls().first().isLocalFile())
    Event->acceptProposedAction();
}

void TSkarvelMainWindow::dropEvent(QDropEvent* Event) {
  const QList<QUrl> Urls = Event->mimeData()->urls();
  // Checked again, because the drop brings its own data and toLocalFile needs a local address.
  if (Urls.isEmpty() || !Urls.first().isLocalFile())
    return;
  Event->acceptProposedAction();
  OpenFile(Urls.first().toLocalFile());
}

}  // namespace skarvel
