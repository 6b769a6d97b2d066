// The workflow pieces of the viewer under Qt: the source view, the background loader, the
// problems panel, the reload watcher and the load status, each on its own, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <fstream>
#include <memory>

#include "tests/viewer/qt/screenshot.h"
#include "viewer/backgroundloader.h"
#include "viewer/loadstatus.h"
#include "viewer/nodelocator.h"
#include "viewer/problems.h"
#include "viewer/readeroptions.h"
#include "viewer/reloadwatcher.h"
#include "viewer/sourceview.h"
#include "xmlutils/strutils.h"
#include "xpath/xpath.h"

namespace skarvel {
namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete on disk when the path is returned. Binary mode keeps every "\n" as one byte, which
// lets tests compare byte counts with the string's size.
std::string WriteFile(const QTemporaryDir& Dir, const std::string& Name, const std::string& Bytes) {
  std::string Path = Dir.filePath(QString::fromStdString(Name)).toStdString();
  std::ofstream(Path, std::ios::binary) << Bytes;
  return Path;
}

// Runs the event loop until Done holds (each round waits for events, not for a time).
template <class F>
bool WaitFor(F Done) {
  // The condition is checked before the first wait, so one that already holds costs nothing. 2000
  // rounds of 5 ms bound the wait at roughly ten seconds, and a callback that never comes fails
  // the test instead of hanging it.
  for (int I = 0; I < 2000 && !Done(); ++I)
    QTest::qWait(5);
  // Asked once more so that a condition met during the last round still counts. Done can therefore
  // run many times and must not change what it checks.
  return Done();
}

const std::string Sample =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE catalog [\n"
    "  <!ENTITY pub \"Skarvel Press\">\n"
    "]>\n"
    "<catalog>\n"
    "  <!-- two books -->\n"
    "  <book id=\"b1\" lang='en'>\n"
    "    <title>Sailing &amp; Seabirds</title>\n"
    "    <publisher>&pub;</publisher>\n"
    "    <note><![CDATA[<fragile> & rare]]></note>\n"
    "  </book>\n"
    "  <?render mode=\"compact\"?>\n"
    "  <book id=\"b2\">\n"
    "    <title>Cormorants</title>\n"
    "  </book>\n"
    "</catalog>\n";

TEST(SourceViewQt, PaintsScrollsHighlightsAndReportsClicks) {
  auto Text = std::make_shared<TSourceText>();
  std::string Long = Sample;
  for (int I = 0; I < 300; ++I)
    Long.insert(Long.size() - 11, "  <item n=\"" + std::to_string(I) + "\">x</item>\n");
  Text->LoadBytes(Long);
  TSourceView View;
  View.resize(640, 360);
  View.SetText(Text);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  // With the range counted in lines, a maximum above 280 leaves at most 35 of the 316 lines for
  // one page.
  EXPECT_GT(View.verticalScrollBar()->maximum(), 280);

  // A place far down is scrolled into view.
  View.ShowRange({200, 3}, {200, 16});
  int64_t Top = View.FirstVisibleLine();
  EXPECT_LE(Top, 200);
  EXPECT_GT(Top + View.verticalScrollBar()->pageStep(), 200);

  // A click reports the place under the mouse: the line on screen and the column.
  std::vector<TSourcePlace> Clicked;
  View.OnPlaceClicked = [&](TSourcePlace P) { Clicked.push_back(P); };
  const int H = View.fontMetrics().height();
  // Row 0 shows line Top, so the middle of the third row, 2 * H + H / 2, belongs to line Top + 2.
  // At x = 0 the column is reported as 1.
  EXPECT_EQ(View.PlaceAt(QPoint(0, 2 * H + H / 2)), (TSourcePlace{Top + 2, 1}));  // in the gutter
  QPoint Fourth(0, 2 * H + H / 2);
  // Moving right one pixel at a time finds column 4 without knowing the gutter's width or the
  // font's advance. The row must have a column 4 for the loop to end; the item lines on screen
  // here are long enough.
  while (View.PlaceAt(Fourth).Column < 4)
    Fourth.rx()++;
  TSourcePlace Expected{Top + 2, 4};
  // Mouse events of a scroll area arrive at its viewport, and the point found through PlaceAt is
  // in viewport coordinates too.
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, Fourth);
  ASSERT_EQ(Clicked.size(), 1u);
  EXPECT_EQ(Clicked[0], Expected);

  // The screenshot shows the sample from its start with the book element highlighted.
  Text->LoadBytes(Sample);
  // The same text object now holds 16 lines instead of 316, so it is handed to the view again
  // before a range in it is shown.
  View.SetText(Text);
  View.ShowRange({7, 3}, {7, 28});
  SaveScreenshot(View, "source-view.png");
}

// The tree-to-source and source-to-tree steps the window makes, through the view.
TEST(SourceViewQt, SelectingBetweenTreeAndSource) {
  auto Text = std::make_shared<TSourceText>();
  Text->LoadBytes(Sample);
  TDOMParser Parser;
  // Must be set before parsing, since the locator later needs the places of the nodes. The locator
  // gets the document and the source text, and both must come from the same bytes for the places
  // to agree.
  Parser.Options.RecordPositions = true;
  TMemoryStream Stream(Sample);
  TXMLDocument* Raw = nullptr;
  Parser.ParseStream(Stream, "file:///sample.xml", Raw);
  // Takes ownership of the document the parser returned through the raw pointer. It is declared
  // before the locator and so outlives it.
  std::unique_ptr<TXMLDocument> Doc(Raw);
  TNodeLocator Locator(Doc.get(), *Text);
  TSourceView View;
  View.resize(500, 200);
  View.SetText(Text);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  TDOMNode* Selected = nullptr;
  View.OnPlaceClicked = [&](TSourcePlace P) { Selected = Locator.NodeAt(P); };
  // Tree to source: the second book's title.
  const TXPathValue Titles = EvaluateXPath(u"/catalog/book[2]/title", Doc.get());
  ASSERT_EQ(Titles.Nodes().size(), 1u);
  TDOMNode* Title = Titles.Nodes()[0].Node;
  TSourcePlace Start, End;
  ASSERT_TRUE(Locator.Extent(Title, Start, End));
  View.ShowRange(Start, End);
  EXPECT_EQ(Start, (TSourcePlace{14, 5}));
  // Source to tree: a click on the line of the first book's publisher, inside its text.
  const int H = View.fontMetrics().height();
  QPoint At(0, int(9 - View.FirstVisibleLine()) * H + H / 2);
  while (View.PlaceAt(At).Column < 17)
    At.rx()++;
  ASSERT_EQ(View.PlaceAt(At), (TSourcePlace{9, 17}));
  QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, At);
  ASSERT_NE(Selected, nullptr);
  EXPECT_EQ(UTF16ToUTF8(Selected->GetNodeName()), "pub");  // the entity reference
}

TEST(BackgroundLoaderQt, HandsOverTheDocumentWithProgressAndReports) {
  QTemporaryDir Dir;
  std::string Doc = "<!DOCTYPE r [<!ELEMENT r (a*)><!ELEMENT a EMPTY>]>\n<r>";
  for (int I = 0; I < 4000; ++I)
    Doc += I == 100 ? "<b/>" : "<a/>\n";
  Doc += "</r>";
  std::string Path = WriteFile(Dir, "v.xml", Doc);
  TBackgroundLoader Loader;
  std::vector<int64_t> Progress;
  std::shared_ptr<TLoadOutcome> Got;
  Loader.OnProgress = [&](int64_t Bytes, int64_t Total) {
    EXPECT_EQ(Total, int64_t(Doc.size()));
    Progress.push_back(Bytes);
  };
  Loader.OnFinished = [&](std::shared_ptr<TLoadOutcome> O) { Got = std::move(O); };
  TDOMParseOptions Options;
  // The b is only a validity error: it is reported with esError, yet the load does not count as
  // failed and the whole document is delivered.
  Options.Validate = true;
  Loader.Start(Path, Options);
  ASSERT_TRUE(WaitFor([&] { return Got != nullptr; }));
  EXPECT_FALSE(Loader.Running());
  EXPECT_FALSE(Got->Failed);
  EXPECT_FALSE(Got->Cancelled);
  ASSERT_NE(Got->Doc, nullptr);
  // 3999 a elements and one b; the newlines between them add no child nodes.
  EXPECT_EQ(Got->Doc->GetDocumentElement()->GetChildNodes()->GetCount(), 4000u);
  ASSERT_FALSE(Progress.empty());
  EXPECT_EQ(Progress.back(), int64_t(Doc.size()));
  ASSERT_GE(Got->Reports.size(), 1u);
  EXPECT_EQ(Got->Reports[0].Severity, esError);
  EXPECT_EQ(Got->Reports[0].Line, 102);  // the b among the a
  EXPECT_EQ(Got->Reports[0].URI, "file://" + Path);
}

TEST(BackgroundLoaderQt, CancelStopsTheLoadAndAFatalErrorKeepsThePartialDocument) {
  QTemporaryDir Dir;
  std::string Big = "<r>";
  // About 20 MB keeps the load busy long enough for Cancel, called right after Start, to find it
  // running. A cancelled load still calls OnFinished, with Cancelled set.
  while (Big.size() < 20000000)
    Big += "<record id='1'>some text</record>\n";
  std::string BigPath = WriteFile(Dir, "big.xml", Big + "</r>");
  TBackgroundLoader Loader;
  std::shared_ptr<TLoadOutcome> Got;
  Loader.OnFinished = [&](std::shared_ptr<TLoadOutcome> O) { Got = std::move(O); };
  Loader.Start(BigPath, {});
  Loader.Cancel();
  ASSERT_TRUE(WaitFor([&] { return Got != nullptr; }));
  EXPECT_TRUE(Got->Cancelled);
  EXPECT_TRUE(Got->Reports.empty());

  // Without the reset the next wait would end at once on the outcome of the cancelled load.
  Got.reset();
  std::string BadPath = WriteFile(Dir, "bad.xml", "<r>\n<a>kept</a>\n<b></c>\n</r>");
  Loader.Start(BadPath, {});
  ASSERT_TRUE(WaitFor([&] { return Got != nullptr; }));
  EXPECT_TRUE(Got->Failed);
  ASSERT_NE(Got->Doc, nullptr);
  EXPECT_EQ(Got->Doc->GetDocumentElement()->GetChildNodes()->GetCount(), 2u);
  ASSERT_EQ(Got->Reports.size(), 1u);
  EXPECT_EQ(Got->Reports[0].Severity, esFatal);
  EXPECT_EQ(Got->Reports[0].Line, 3);
  EXPECT_NE(Got->ErrorText.find("Unmatching element end tag"), std::string::npos);

  // A load started over a running one replaces it: only the second is handed over.
  std::vector<std::string> Finished;
  Loader.OnFinished = [&](std::shared_ptr<TLoadOutcome> O) { Finished.push_back(O->FileName); };
  Loader.Start(BigPath, {});
  Loader.Start(BadPath, {});
  ASSERT_TRUE(WaitFor([&] { return !Finished.empty(); }));
  // The extra wait gives an outcome of the replaced load time to arrive, which would then make the
  // list longer than one.
  QTest::qWait(20);
  EXPECT_EQ(Finished, std::vector<std::string>{BadPath});
}

TEST(ProblemsPanelQt, ListsEveryReportAndTellsWhereADoubleClickPoints) {
  QTemporaryDir Dir;
  std::string Path = WriteFile(Dir, "p.xml",
                               "<!DOCTYPE r [<!ELEMENT r (a)><!ATTLIST r id ID #REQUIRED>]>\n"
                               "<r>\n  <a/>\n  <b/>\n</r>");
  TBackgroundLoader Loader;
  std::shared_ptr<TLoadOutcome> Got;
  Loader.OnFinished = [&](std::shared_ptr<TLoadOutcome> O) { Got = std::move(O); };
  TDOMParseOptions Options;
  Options.Validate = true;
  Loader.Start(Path, Options);
  ASSERT_TRUE(WaitFor([&] { return Got != nullptr; }));
  std::vector<TLoadReport> Reports = Got->Reports;
  // Row 1 is clicked further down, so at least two reports must exist.
  ASSERT_GE(Reports.size(), 2u);
  // Warnings come from the reader's error handler as well; one is added as it would come.
  Reports.push_back({esWarning, "External entity 'x' was not read", "file:///other.ent", 7, 3,
                     "In 'file:///other.ent' (line 7 pos 3): External entity 'x' was not read"});

  QMainWindow Window;
  Window.resize(760, 300);
  // The window is the panel's Qt parent and deletes it, so there is no delete here.
  auto* Panel = new TProblemsPanel(&Window);
  Window.addDockWidget(Qt::BottomDockWidgetArea, Panel);
  Window.setCentralWidget(new QWidget(&Window));
  Panel->SetReports(Reports);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  TProblemsModel* M = Panel->Model();
  ASSERT_EQ(M->rowCount(), int(Reports.size()));
  EXPECT_EQ(M->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Severity");
  EXPECT_EQ(M->index(0, TProblemsModel::pcSeverity).data().toString(), "Error");
  EXPECT_EQ(M->index(0, TProblemsModel::pcEntity).data().toString().toStdString(), "file://" + Path);
  // Rows keep the order of the reports, so the warning appended above is the last one.
  int Last = M->rowCount() - 1;
  EXPECT_EQ(M->index(Last, TProblemsModel::pcSeverity).data().toString(), "Warning");
  EXPECT_EQ(M->index(Last, TProblemsModel::pcLine).data().toInt(), 7);
  EXPECT_EQ(M->index(Last, TProblemsModel::pcColumn).data().toInt(), 3);

  std::vector<TLoadReport> Activated;
  Panel->OnActivated = [&](const TLoadReport& R) { Activated.push_back(R); };
  QTreeView* View = Panel->View();
  QRect Cell = View->visualRect(M->index(1, TProblemsModel::pcMessage));
  // A click outside the viewport would reach no row, so the cell's place is checked first and its
  // rectangle printed on failure.
  ASSERT_TRUE(View->viewport()->rect().contains(Cell.center())) << Cell.x() << "," << Cell.y() << " " << Cell.width() << "x" << Cell.height();
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Cell.center());
  // The single click before this must not activate the row: both together give exactly one call.
  QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, Cell.center());
  ASSERT_EQ(Activated.size(), 1u);
  EXPECT_EQ(Activated[0].Message, Reports[1].Message);
  EXPECT_EQ(Activated[0].Line, Reports[1].Line);
  // The whole window's panel is problems-panel.png; this is the panel on its own.
  SaveScreenshot(Window, "problems-panel-alone.png");
}

TEST(LoadStatusQt, ShowsTheBytesReadAndCancels) {
  QMainWindow Window;
  Window.resize(600, 120);
  Window.setCentralWidget(new QWidget(&Window));
  auto* Status = new TLoadStatus(&Window);
  Window.statusBar()->addPermanentWidget(Status);
  Window.statusBar()->showMessage(QStringLiteral("Loading records-100M.xml"));
  int Cancels = 0;
  Status->OnCancel = [&] { ++Cancels; };
  Status->SetProgress(42000000, 100000000);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  // The bar counts in thousandths: 42,000,000 of 100,000,000 bytes is 420. The text takes a
  // megabyte as 1,000,000 bytes.
  EXPECT_EQ(Status->Bar()->value(), 420);
  EXPECT_EQ(Status->Bar()->text(), "42.0 of 100.0 MB");
  QTest::mouseClick(Status->CancelButton(), Qt::LeftButton);
  EXPECT_EQ(Cancels, 1);
  SaveScreenshot(Window, "load-status.png");
}

TEST(ReloadWatcherQt, SeesWritesAndAnEditorReplacingTheFile) {
  QTemporaryDir Dir;
  std::string Path = WriteFile(Dir, "w.xml", "<a/>");
  TReloadWatcher Watcher;
  int Changes = 0;
  Watcher.OnChanged = [&] { ++Changes; };
  Watcher.Watch(QString::fromStdString(Path));
  std::ofstream(Path, std::ios::app) << "\n";
  // One write may bring several notifications, so the test asks for at least one and never for an
  // exact count.
  ASSERT_TRUE(WaitFor([&] { return Changes >= 1; }));
  // An editor's save: a new file renamed over the old one. The watch follows the name.
  int Before = Changes;
  std::string Temp = WriteFile(Dir, "w.xml.tmp", "<b/>");
  ASSERT_EQ(std::rename(Temp.c_str(), Path.c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return Changes > Before; }));
  Before = Changes;
  // This write goes to the file that took over the name. A watch still tied to the replaced file
  // would not see it.
  std::ofstream(Path, std::ios::app) << "\n";
  ASSERT_TRUE(WaitFor([&] { return Changes > Before; }));

  TReloadBar Bar;
  int Reloads = 0;
  Bar.OnReload = [&] { ++Reloads; };
  // The bar has to be visible first, or the later check that the click hides it would hold without
  // any click.
  Bar.show();
  QTest::mouseClick(Bar.ReloadButton(), Qt::LeftButton);
  EXPECT_EQ(Reloads, 1);
  EXPECT_FALSE(Bar.isVisible());
  Bar.SetReloadsAutomatically(true);
  EXPECT_TRUE(Bar.ReloadsAutomatically());
}

}  // namespace
}  // namespace skarvel

namespace skarvel {
namespace {

TEST(ReaderOptionsQt, MenuReportsChangesAndSettingsKeepThem) {
  QTemporaryDir Dir;
  // An INI file in the temporary directory keeps the user's own settings out of the test.
  QSettings Settings(Dir.filePath("s.ini"), QSettings::IniFormat);
  EXPECT_EQ(LoadReaderOptions(Settings), TViewerReaderOptions());  // all off but catalogs, as before
  EXPECT_TRUE(TViewerReaderOptions().UseCatalogs);
  TReaderOptionsMenu Menu;
  EXPECT_EQ(Menu.title(), "Reader Options");
  std::vector<TViewerReaderOptions> Changes;
  Menu.OnChanged = [&](const TViewerReaderOptions& O) { Changes.push_back(O); };
  TViewerReaderOptions Set;
  Set.Namespaces = true;
  Menu.SetOptions(Set);
  // Setting the options from code does not call OnChanged; only the triggered action below does,
  // and it passes on the full set with Namespaces still on.
  EXPECT_TRUE(Changes.empty());
  Menu.Action(0)->trigger();  // Validate
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_TRUE(Changes[0].Validate);
  EXPECT_TRUE(Changes[0].Namespaces);
  EXPECT_TRUE(Changes[0].UseCatalogs);
  SaveReaderOptions(Settings, Changes[0]);
  // A second object on the same file sees the saved values at once, since Qt shares them between
  // QSettings objects within a process.
  QSettings Again(Dir.filePath("s.ini"), QSettings::IniFormat);
  EXPECT_EQ(LoadReaderOptions(Again), Changes[0]);
  TDOMParseOptions Parse;
  Changes[0].ApplyTo(Parse);
  EXPECT_TRUE(Parse.Validate && Parse.Namespaces && !Parse.ExpandEntities);
  EXPECT_FALSE(Parse.CatalogFiles.has_value());  // the default catalogs
  Changes[0].UseCatalogs = false;
  // Applied to the same parse options again, this turns the unset list into an empty one. The two
  // differ: unset leaves the default catalogs in use, empty means no catalog at all.
  Changes[0].ApplyTo(Parse);
  ASSERT_TRUE(Parse.CatalogFiles.has_value());
  EXPECT_TRUE(Parse.CatalogFiles->empty());  // none
}

}  // namespace
}  // namespace skarvel
