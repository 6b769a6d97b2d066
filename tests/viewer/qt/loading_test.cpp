// The main window's loads: in the background with progress and cancel, the problems panel, the
// source view beside the tree, reader options and reloads that keep the tree's state.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "tests/viewer/qt/screenshot.h"
#include "tests/viewer/testdocs.h"
#include "viewer/application.h"
#include "viewer/backgroundloader.h"
#include "viewer/loadstatus.h"
#include "viewer/findbar.h"
#include "viewer/mainwindow.h"
#include "viewer/problems.h"
#include "viewer/qtwidgets.h"
#include "viewer/readeroptions.h"
#include "viewer/reloadwatcher.h"
#include "viewer/selection.h"
#include "viewer/skarvelwindow.h"
#include "viewer/sourcepane.h"
#include "xmlutils/strutils.h"
#include "xpath/xpath.h"

namespace skarvel {
namespace {

using testdocs::TScratchDir;

// Many small elements: enough refills of the reader's buffer for progress and a cancel.
std::string BigDocument(int Items) {
  std::string Text = "<?xml version=\"1.0\"?>\n<big>\n";
  for (int I = 0; I < Items; ++I)
    Text += "  <item n=\"" + std::to_string(I) + "\">text of item " + std::to_string(I) + "</item>\n";
  return Text + "</big>\n";
}

const std::string Invalid =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE r SYSTEM \"missing.dtd\" [\n"
    "<!ELEMENT r (a)>\n"
    "<!ELEMENT a EMPTY>\n"
    "]>\n"
    "<r>\n"
    "  <b/>\n"
    "</r>\n";

const std::string Shelf =
    "<shelf>\n"
    "  <!-- first -->\n"
    "  <book id=\"1\">\n"
    "    <title>Gulls</title>\n"
    "  </book>\n"
    "  <book id=\"2\">\n"
    "    <title>Terns</title>\n"
    "    <note>rare</note>\n"
    "  </book>\n"
    "</shelf>\n";

class Loading : public ::testing::Test {
protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(Scratch.Path()));
    QSettings(QStringLiteral("Skarvel"), QStringLiteral("Skarvel")).clear();
  }
  void TearDown() override {
    if (Main)
      Main->close();
  }

  void Open(const std::vector<std::string>& Args) {
    Main = std::make_unique<TSkarvelMainWindow>(Handler, Args);
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    WaitForLoad();
  }
  void WaitForLoad() {
    while (Main->Loader().Running())
      QTest::qWait(1);
  }
  void OpenFile(const std::string& FileName) {
    Main->OpenFile(QString::fromStdString(FileName));
    WaitForLoad();
  }

  TQtTreeView* Tree() const { return Main->Window().Tree(); }
  TXMLDocument* Doc() const { return Main->Window().Form().GetDoc(); }
  TDOMNode* SelectedNode() const {
    const TTreeItem Item = Tree()->GetSelected();
    return Item == tiNone ? nullptr : Tree()->GetData(Item);
  }
  TDOMNode* At(const char* Path) const {
    const TXPathValue Found = EvaluateXPath(UTF8ToUTF16(Path), Doc());
    EXPECT_EQ(Found.Nodes().size(), 1u) << Path;
    return Found.Nodes().empty() ? nullptr : Found.Nodes()[0].Node;
  }
  std::string SelectedPath() const { return Main->SelectedPath().toStdString(); }
  QString StatusMessage() const { return Main->Window().StatusBar()->currentMessage(); }
  QAction* ReaderOption(int Index) const { return Main->ReaderOptions()->Action(Index); }

  void SaveScreenshot(const char* Name) { skarvel::SaveScreenshot(*Main, Name); }

  TScratchDir Scratch;
  TExceptionHandler Handler;
  std::unique_ptr<TSkarvelMainWindow> Main;
};

TEST_F(Loading, InTheBackgroundWithProgressThenTheTree) {
  const std::string Big = Scratch.File("big.xml", BigDocument(40000));
  Open({});
  Main->OpenFile(QString::fromStdString(Big));
  // Nothing is loaded yet: the window only started the load.
  EXPECT_EQ(Doc(), nullptr);
  EXPECT_TRUE(Main->LoadStatus()->isVisible());
  // A look at the status bar while the worker is a third through: the hand-over waits behind
  // this progress report, since both run on the window's thread.
  bool Seen = false;
  auto Report = Main->Loader().OnProgress;
  Main->Loader().OnProgress = [&](int64_t Bytes, int64_t Total) {
    Report(Bytes, Total);
    if (Seen || Bytes * 3 < Total)
      return;
    Seen = true;
    EXPECT_TRUE(Main->LoadStatus()->isVisible());
    EXPECT_GT(Main->LoadStatus()->Bar()->value(), 300);
    EXPECT_EQ(Doc(), nullptr);
    SaveScreenshot("load-progress.png");
  };
  WaitForLoad();
  EXPECT_TRUE(Seen);
  EXPECT_FALSE(Main->LoadStatus()->isVisible());
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Tree()->Model().ItemCount(), 1 + 2 * 40000u);
  EXPECT_EQ(SelectedPath(), "/big");
  EXPECT_EQ(Main->RecentFiles().value(0).toStdString(), Big);
}

// The cancel is set before the worker can have read much of the file; whether it stopped the
// load or came too late, the window shows one whole document and nothing dangles.
TEST_F(Loading, CancelKeepsTheDocumentShownBefore) {
  const std::string Small = Scratch.File("small.xml", Shelf);
  const std::string Big = Scratch.File("big.xml", BigDocument(100000));
  Open({Small});
  TXMLDocument* Before = Doc();
  ASSERT_NE(Before, nullptr);
  // Escape cancels wherever the focus is, also in the find bar, whose own Escape closes it.
  for (int Way = 0; Way < 3; ++Way) {
    SCOPED_TRACE(Way == 0 ? "Cancel button" : Way == 1 ? "Escape" : "Escape in the find bar");
    Main->OpenFile(QString::fromStdString(Big));
    ASSERT_TRUE(Main->LoadStatus()->isVisible());
    if (Way == 0) {
      Main->LoadStatus()->CancelButton()->click();
    } else if (Way == 1) {
      QTest::keyClick(Tree(), Qt::Key_Escape);
    } else {
      Main->FindBar().Open();
      QTest::keyClick(Main->FindBar().Field(), Qt::Key_Escape);
      EXPECT_TRUE(Main->FindBar().isVisible());
    }
    WaitForLoad();
    EXPECT_FALSE(Main->LoadStatus()->isVisible());
    if (Doc() == Before) {
      EXPECT_EQ(StatusMessage(), "Loading cancelled");
      EXPECT_EQ(Tree()->Model().ItemCount(), 10u);
      EXPECT_EQ(Tree()->GetData(1), Before->GetDocumentElement());
    } else {
      ASSERT_NE(Doc(), nullptr);
      EXPECT_EQ(Tree()->Model().ItemCount(), 1 + 2 * 100000u);
      OpenFile(Small);
      Before = Doc();
    }
  }
  // The window goes on working with what it shows.
  SelectNode(Main->Window(), At("/shelf/book[2]/note"));
  EXPECT_EQ(SelectedPath(), "/shelf/book[2]/note");
  // "Load" on a name that is no file stops a load still running: nothing arrives after it.
  Main->OpenFile(QString::fromStdString(Big));
  const std::string Missing = Scratch.Path() + "/missing.xml";
  Main->OpenFile(QString::fromStdString(Missing));
  EXPECT_FALSE(Main->Loader().Running());
  EXPECT_FALSE(Main->LoadStatus()->isVisible());
  QApplication::processEvents();
  EXPECT_EQ(Doc(), nullptr);
  EXPECT_EQ(StatusMessage().toStdString(), "No such file: " + Missing);
}

// The error box still reports a fatal error, and the part read before it stays in the tree.
TEST_F(Loading, FatalErrorShowsItsBoxAndThePartRead) {
  Open({Scratch.File("shelf.xml", Shelf)});
  QString BoxText;
  QTimer Answer;
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      BoxText = Box->text();
      Box->button(QMessageBox::Ok)->click();
    }
  });
  Answer.start(5);
  const std::string Broken = Scratch.File("broken.xml", "<r>\n  <a/>\n  <b>\n</r>\n");
  OpenFile(Broken);
  Answer.stop();
  EXPECT_TRUE(BoxText.startsWith(QStringLiteral("In '"))) << BoxText.toStdString();
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(UTF16ToUTF8(GetNodePath(Tree()->GetData(2))), "/r/a");
  EXPECT_NE(StatusMessage().indexOf(QStringLiteral("incomplete")), -1);
  TProblemsModel* Problems = Main->Problems()->Model();
  ASSERT_EQ(Problems->rowCount(), 1);
  EXPECT_EQ(Problems->index(0, TProblemsModel::pcSeverity).data().toString(), "Fatal error");
  EXPECT_EQ(Problems->Report(0).Line, 4);
  EXPECT_TRUE(BoxText.contains(QString::fromStdString(Problems->Report(0).Message)));
  EXPECT_NE(Main->RecentFiles().value(0).toStdString(), Broken) << "a failed load is not kept";
}

TEST_F(Loading, ProblemsPanelListsTheReportsAndLeadsToTheirNodes) {
  const std::string File = Scratch.File("invalid.xml", Invalid);
  Open({File});
  TProblemsModel* Problems = Main->Problems()->Model();
  // Without validation only the warning about the DTD that could not be read.
  ASSERT_EQ(Problems->rowCount(), 1);
  EXPECT_EQ(Problems->index(0, TProblemsModel::pcSeverity).data().toString(), "Warning");
  EXPECT_EQ(Problems->index(0, TProblemsModel::pcLine).data().toInt(), 2);
  // The status line gives the warning with its place, as the error box gives a fatal error.
  EXPECT_EQ(StatusMessage().toStdString(), Problems->Report(0).Text);
  EXPECT_EQ(StatusMessage().toStdString().rfind("In 'file://" + File + "' (line 2 pos ", 0), 0u)
      << StatusMessage().toStdString();
  EXPECT_NE(StatusMessage().indexOf(QString::fromStdString(Problems->Report(0).Message)), -1);

  ReaderOption(0)->trigger();  // Validate: the file is read again
  WaitForLoad();
  ASSERT_GE(Problems->rowCount(), 3);
  int Undeclared = -1;
  for (int Row = 0; Row < Problems->rowCount(); ++Row)
    if (Problems->Report(Row).Message.find("undeclared element 'b'") != std::string::npos)
      Undeclared = Row;
  ASSERT_NE(Undeclared, -1);
  const TLoadReport& Report = Problems->Report(Undeclared);
  EXPECT_EQ(Report.Severity, esError);
  EXPECT_EQ(Report.Line, 7);
  EXPECT_EQ(Report.URI, "file://" + File);
  EXPECT_EQ(Problems->index(Undeclared, TProblemsModel::pcEntity).data().toString().toStdString(), Report.URI);

  QTreeView* View = Main->Problems()->View();
  const QRect Cell = View->visualRect(Problems->index(Undeclared, TProblemsModel::pcMessage));
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Cell.center());
  QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, Cell.center());
  EXPECT_EQ(SelectedPath(), "/r/b");
  EXPECT_LE(Main->SourceView()->FirstVisibleLine(), 7);
  SaveScreenshot("problems-panel.png");
}

TEST_F(Loading, TreeAndSourceViewFollowEachOther) {
  const std::string File = Scratch.File("shelf.xml", Shelf);
  Open({File});
  TSourcePane* Source = Main->SourceView();
  ASSERT_NE(Source->Text(), nullptr);
  EXPECT_EQ(Source->Text()->LineCount(), 11);
  // Tree to source: the source shows the selected node's line.
  SelectNode(Main->Window(), At("/shelf/book[2]/note"));
  EXPECT_LE(Source->FirstVisibleLine(), 8);
  // Source to tree: a click inside the first title's text selects that text node.
  const auto PointOf = [Source](TSourcePlace Place) {
    const int H = Source->fontMetrics().height();
    QPoint Point(0, int(Place.Line - Source->FirstVisibleLine()) * H + H / 2);
    while (Source->PlaceAt(Point).Column < Place.Column && Point.x() < Source->viewport()->width())
      Point.rx()++;
    EXPECT_EQ(Source->PlaceAt(Point), Place);
    return Point;
  };
  QTest::mouseClick(Source->viewport(), Qt::LeftButton, {}, PointOf({4, 13}));
  EXPECT_EQ(SelectedPath(), "/shelf/book[1]/title/text()");
  SaveScreenshot("source-view-window.png");
  // A new document drops the old map: clicks go to the new nodes.
  OpenFile(Scratch.File("other.xml", "<other>\n  <x/>\n</other>\n"));
  QTest::mouseClick(Source->viewport(), Qt::LeftButton, {}, PointOf({2, 4}));
  EXPECT_EQ(SelectedPath(), "/other/x");
}

TEST_F(Loading, ReaderOptionsReloadAndAreKept) {
  const std::string File = Scratch.File("shelf.xml", Shelf);
  Open({File});
  EXPECT_FALSE(ReaderOption(4)->isChecked());
  ASSERT_NE(At("/shelf/comment()"), nullptr);
  ReaderOption(4)->trigger();  // Ignore Comments
  WaitForLoad();
  EXPECT_TRUE(EvaluateXPath(u"/shelf/comment()", Doc()).Nodes().empty());
  Main->close();
  Main.reset();
  Open({File});
  EXPECT_TRUE(ReaderOption(4)->isChecked());
  EXPECT_TRUE(ReaderOption(6)->isChecked()) << "catalogs are used unless switched off";
  EXPECT_TRUE(EvaluateXPath(u"/shelf/comment()", Doc()).Nodes().empty());
}

TEST_F(Loading, ReloadKeepsExpansionAndSelection) {
  const std::string File = Scratch.File("shelf.xml", Shelf);
  Open({File});
  Tree()->collapseAll();
  SelectNode(Main->Window(), At("/shelf/book[2]/note"));
  Tree()->expand(Tree()->Model().IndexOf(1));
  const auto ExpandedPaths = [&] {
    std::vector<std::string> Paths;
    const TTreeItemModel& Model = Tree()->Model();
    for (TTreeItem Item = 1; Item <= Model.ItemCount(); ++Item)
      if (Tree()->isExpanded(Model.IndexOf(Item)))
        Paths.push_back(UTF16ToUTF8(GetNodePath(Model.GetData(Item))));
    return Paths;
  };
  const std::vector<std::string> Expanded = ExpandedPaths();
  ASSERT_FALSE(Expanded.empty());
  TXMLDocument* Before = Doc();
  QTest::keyClick(Tree(), Qt::Key_F5);
  WaitForLoad();
  EXPECT_NE(Doc(), Before);
  EXPECT_EQ(SelectedPath(), "/shelf/book[2]/note");
  EXPECT_EQ(ExpandedPaths(), Expanded);

  // A change on disk offers a reload; the choice to reload automatically is kept.
  std::ofstream(File, std::ios::trunc) << "<shelf>\n  <book id=\"1\"/>\n</shelf>\n";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->ReloadBar()->isVisible(); }));
  Before = Doc();
  Main->ReloadBar()->ReloadButton()->click();
  WaitForLoad();
  EXPECT_NE(Doc(), Before);
  EXPECT_FALSE(Main->ReloadBar()->isVisible());
  EXPECT_EQ(SelectedPath(), "/shelf") << "the gone node's selection falls back to the first";
  Main->ReloadBar()->findChild<QCheckBox*>()->click();
  EXPECT_TRUE(QSettings(QStringLiteral("Skarvel"), QStringLiteral("Skarvel")).value("reloadAutomatically").toBool());
  Main->close();
  Main.reset();
  Open({File});
  EXPECT_TRUE(Main->ReloadBar()->ReloadsAutomatically());
  Before = Doc();
  std::ofstream(File, std::ios::trunc) << "<shelf><moved/></shelf>";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Doc() != Before && !Main->Loader().Running(); }));
  EXPECT_FALSE(Main->ReloadBar()->isVisible());
  ASSERT_NE(At("/shelf/moved"), nullptr);
}

}  // namespace
}  // namespace skarvel
