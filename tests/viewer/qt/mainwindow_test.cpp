// The main window around the viewer window, driven by its keys: find over every kind with its
// options, node paths in the status bar and on the clipboard, Go to Path, copying as XML,
// recent files, dropped files, long values, previews, and screenshots of what a user sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "tests/viewer/qt/screenshot.h"
#include "tests/viewer/testdocs.h"
#include "tools/canonical.h"
#include "viewer/application.h"
#include "viewer/backgroundloader.h"
#include "viewer/findbar.h"
#include "viewer/mainwindow.h"
#include "viewer/nodedelegate.h"
#include "viewer/pathbar.h"
#include "viewer/selection.h"
#include "viewer/qtwidgets.h"
#include "viewer/skarvelwindow.h"
#include "viewer/valueview.h"
#include "xmlread/xmlread.h"
#include "xpath/xpath.h"
#include "xmlutils/strutils.h"

namespace skarvel {
namespace {

using namespace testdocs;

// Drives the main window the way a user does, with key presses, menu actions and drops, and reads
// the results back from its widgets and the clipboard. Each test opens a document through the
// fixture, whose helpers run the event loop until a background load, search or path query has
// ended, because checks made earlier would see the old state. This small catalog serves many of
// the tests, so the match counts and paths they expect depend on its exact text. Tests of kept
// settings close and destroy the window, then open another against the same scratch settings.
const char* const Library =
    "<?xml version='1.0' standalone='yes'?>\n"
    "<!-- Catalog of books -->\n"
    "<catalog>\n"
    "  <book id='b1' lang='en'><title>Birds</title><author>Ingrid</author></book>\n"
    "  <book id='b2' lang='fr'><title>Word games</title>Some <b>bold</b> words<!-- a note -->"
    "<?print pages='2'?><![CDATA[<raw> text]]></book>\n"
    "  <magazine id='m1'><title>Swords</title></magazine>\n"
    "</catalog>\n";

// Holds one main window at a time with its own scratch directory for files and settings. Tests
// that imitate a second run must close and reset Main before calling Open again, since make_unique
// builds the new window before the assignment destroys the old one.
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // setPath affects only QSettings objects made afterwards, so it must run before the window
    // exists. Clearing then starts the test from default settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(Scratch.Path()));
    QSettings(QStringLiteral("Skarvel"), QStringLiteral("Skarvel")).clear();
  }

  void Open(const std::vector<std::string>& Args) {
    Main = std::make_unique<TSkarvelMainWindow>(Handler, Args);
    WaitForLoad();
    Main->show();
    QApplication::setActiveWindow(Main.get());
    // A failed ASSERT returns from Open only, so the calling test still goes on, with the tree not
    // focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    Tree()->setFocus();
  }
  void OpenLibrary() { Open({Scratch.File("library.xml", Library)}); }
  // Files load in the background: the event loop runs until the load has been handed over.
  void WaitForLoad() {
    while (Main->Loader().Running())
      QTest::qWait(1);
  }
  void OpenFile(const std::string& FileName) {
    Main->OpenFile(QString::fromStdString(FileName));
    WaitForLoad();
  }

  TQtTreeView* Tree() const { return Main->Window().Tree(); }
  QTreeWidget* List() const { return Main->Window().AttributeList(); }
  TFindBar& Bar() const { return Main->FindBar(); }

  // The selected node's name and, for an attribute row, "@name".
  std::string Selected() const {
    // Something must be selected, since the node is used without a check.
    TDOMNode* Node = Tree()->GetData(Tree()->GetSelected());
    std::string Name = UTF16ToUTF8(Node->GetNodeName());
    // Elements give only their name, as in "book"; other nodes add their value, as in "#text:Word
    // games" or "print:pages='2'".
    if (Node->GetNodeType() != ELEMENT_NODE)
      Name += ":" + UTF16ToUTF8(Node->GetNodeValue());
    // A current row in the attribute list means that an attribute is selected, not just its
    // element, which gives "book@lang".
    if (const QTreeWidgetItem* Row = List()->currentItem())
      Name += "@" + Row->text(0).toStdString();
    return Name;
  }
  QString Path() const { return Main->PathLabel()->text(); }

  void Key(QWidget* Target, int KeyCode, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Target, Qt::Key(KeyCode), Modifiers);
  }
  // Runs the search to its end, as the event loop would.
  void WaitForSearch() {
    while (Bar().Searching())
      QTest::qWait(1);
  }
  // Opens the find bar from the tree, replaces its pattern and waits until the search ends. The
  // search starts at the selected node, so tests that expect "1 of n" select the first item
  // beforehand.
  void Search(const QString& Pattern) {
    Key(Tree(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    ASSERT_TRUE(Bar().Field()->hasFocus());
    // The field may still hold the last pattern, and typed keys would be added to it.
    Bar().Field()->clear();
    QTest::keyClicks(Bar().Field(), Pattern);
    Key(Bar().Field(), Qt::Key_Return);
    WaitForSearch();
  }
  // Sends F3 to whichever widget has the focus, so it works from the find field and from the tree
  // alike; some widget must have the focus. Shift makes it go backwards.
  void Next(Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    Key(QApplication::focusWidget(), Qt::Key_F3, Modifiers);
    WaitForSearch();
  }

  void SelectPath(const char* PathText) {
    const TXPathValue Found =
        TXPathExpression(UTF8ToUTF16(PathText)).Evaluate(Main->Window().Form().GetDoc());
    // The path must match exactly one node. The assertion also guards the [0] below, as it returns
    // from the helper when the result is empty.
    ASSERT_EQ(Found.Nodes().size(), 1u) << PathText;
    SelectNode(Main->Window(), Found.Nodes()[0].Node);
  }
  // Types Text into the Go to Path field, presses Enter and waits for the query to end.
  void GoTo(const char* Text) {
    // The path bar must already be open; the tests press Ctrl+L once and then call this
    // repeatedly.
    QLineEdit* Field = Main->PathBar().Field();
    Field->clear();
    QTest::keyClicks(Field, Text);
    Key(Field, Qt::Key_Return);
    while (Main->PathBar().Running())
      QTest::qWait(1);
  }
  QString PathMessage() const {
    // The label is found by its object name and used unchecked, so the name here must stay the
    // same as the one set in the path bar.
    return Main->PathBar().findChild<QLabel*>(QStringLiteral("PathMessage"))->text();
  }

  void SaveScreenshot(const char* Name) { skarvel::SaveScreenshot(*Main, Name); }

  TScratchDir Scratch;
  TExceptionHandler Handler;
  // Declared last so that it is destroyed first: the window goes before the exception handler it
  // was given and before the scratch directory with its open file and settings.
  std::unique_ptr<TSkarvelMainWindow> Main;
};

TEST_F(MainWindow, FindGoesThroughEveryKindForwardsAndBackwards) {
  OpenLibrary();
  Search("word");
  // From the first node: title text, mixed text, the comment is not a match, CDATA has none.
  EXPECT_EQ(Selected(), "#text:Word games");
  // The search ignores case by default, so the three hits are "Word games", " words" and "Swords",
  // numbered in document order.
  EXPECT_EQ(Bar().Status()->text(), "1 of 3");
  Next();
  EXPECT_EQ(Selected(), "#text: words");
  EXPECT_EQ(Bar().Status()->text(), "2 of 3");
  Next();
  EXPECT_EQ(Selected(), "#text:Swords");
  Next();
  EXPECT_EQ(Selected(), "#text:Word games");
  EXPECT_EQ(Bar().Status()->text(), "1 of 3 (wrapped to the top)");
  // Going back from hit 1 wraps to hit 3, the mirror of the step before it.
  Next(Qt::ShiftModifier);
  EXPECT_EQ(Selected(), "#text:Swords");
  EXPECT_EQ(Bar().Status()->text(), "3 of 3 (wrapped to the end)");
  // The ancestors of a match are expanded, and it is in view.
  const QModelIndex Current = Tree()->currentIndex();
  EXPECT_TRUE(Tree()->isExpanded(Current.parent()));
  EXPECT_TRUE(Tree()->viewport()->rect().intersects(Tree()->visualRect(Current)));

  struct TCase {
    const char* Pattern;
    std::vector<std::string> Matches;  // in order from the top
  };
  // Hits of different kinds are mixed in document order. The pattern "id" finds the first book's
  // attribute, then "Ingrid" inside that book, then the attributes of the second book and of the
  // magazine: 4 in all.
  const TCase Cases[] = {
      {"Catalog", {"#comment: Catalog of books ", "catalog"}},
      {"a note", {"#comment: a note "}},
      {"print", {"print:pages='2'"}},
      {"<raw>", {"#cdata-section:<raw> text"}},
      {"fr", {"book@lang"}},
      {"id", {"book@id", "#text:Ingrid", "book@id", "magazine@id"}},
      {"nothing like it", {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Pattern);
    Tree()->setFocus();
    // The last pattern left the selection on its final match. Starting again from the first node
    // makes the numbering begin at 1.
    Main->Window().SelectItem(1);
    Search(C.Pattern);
    if (C.Matches.empty()) {
      EXPECT_EQ(Bar().Status()->text(), "No matches");
      continue;
    }
    for (size_t I = 0; I < C.Matches.size(); ++I) {
      // Search has already moved to the first match, so F3 is needed only from the second on. The
      // loop stops at the last match, so no status here carries a wrap note.
      if (I > 0)
        Next();
      EXPECT_EQ(Selected(), C.Matches[I]) << I;
      EXPECT_EQ(Bar().Status()->text().toStdString(),
                std::to_string(I + 1) + " of " + std::to_string(C.Matches.size()));
    }
  }

  // Escape closes the bar and gives the focus back to the tree.
  Key(Bar().Field(), Qt::Key_Escape);
  EXPECT_FALSE(Bar().isVisible());
  EXPECT_TRUE(Tree()->hasFocus());
}

TEST_F(MainWindow, SearchRunsBetweenEventsAndEscapeCancelsIt) {
  OpenLibrary();
  Key(Tree(), Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(Bar().Field(), "Swords");
  // The search starts on the next turn of the event loop, not inside the key's handler.
  Key(Bar().Field(), Qt::Key_Return);
  // No event may be processed between the Return key and these checks: a wait here would let the
  // search run and finish.
  EXPECT_TRUE(Bar().Searching());
  EXPECT_EQ(Bar().Status()->text(), "Searching\u2026");
  Key(Bar().Field(), Qt::Key_Escape);
  EXPECT_FALSE(Bar().Searching());
  // Gives a step that was still queued the chance to run. The selection must stay on the first
  // node, the comment, which shows that the cancelled search found nothing afterwards.
  QTest::qWait(10);
  EXPECT_EQ(Selected(), "#comment: Catalog of books ");
  // Opened again, the same pattern runs from the start.
  Next();
  EXPECT_EQ(Selected(), "#text:Swords");
}

TEST_F(MainWindow, FindOptionsAndKinds) {
  OpenLibrary();
  // Returns the status text after a search from the first node, so a result reads "1 of n" and the
  // n tells how many nodes match under the present options.
  const auto Count = [&](const QString& Pattern) {
    Main->Window().SelectItem(1);
    Search(Pattern);
    return Bar().Status()->text().toStdString();
  };
  Bar().MatchCase()->setChecked(true);
  // Only "Word games" has the capital W; " words" and "Swords" drop out.
  EXPECT_EQ(Count("Word"), "1 of 1");
  Bar().MatchCase()->setChecked(false);
  Bar().WholeWord()->setChecked(true);
  EXPECT_EQ(Count("word"), "1 of 1");  // "Word games", not "words" or "Swords"
  Bar().WholeWord()->setChecked(false);
  Bar().RegularExpression()->setChecked(true);
  EXPECT_EQ(Count("^S.ords$"), "1 of 1");
  // The two hits are the id values b1 and b2, so patterns are applied to attribute values as well.
  EXPECT_EQ(Count("b(1|2)"), "1 of 2");
  EXPECT_EQ(Count("(unclosed").rfind("Invalid regular expression", 0), 0u);
  Bar().RegularExpression()->setChecked(false);
  Bar().SetKind(fkText, false);
  // All three matches for this pattern are text nodes, so none are left once that kind is switched
  // off.
  EXPECT_EQ(Count("word"), "No matches");
  Bar().SetKind(fkText, true);
  Bar().SetKind(fkElementNames, false);
  EXPECT_EQ(Count("book"), "1 of 1");  // the comment "Catalog of books"
  Bar().SetKind(fkElementNames, true);
  // The comment "Catalog of books" and the two book elements. With element names off, as just
  // before, only the comment was left.
  EXPECT_EQ(Count("book"), "1 of 3");
}

TEST_F(MainWindow, FindStartsFromTheSelectedNode) {
  OpenLibrary();
  SelectPath("/catalog/magazine");
  Search("title");
  EXPECT_EQ(Path(), "/catalog/magazine/title");
  // The number is the match's place in the whole document, not counted from where the search
  // began: two titles come before the magazine's.
  EXPECT_EQ(Bar().Status()->text(), "3 of 3");
  // A new document drops what was found.
  OpenFile(Scratch.File("other.xml", "<r><title/></r>"));
  Tree()->setFocus();
  Main->Window().SelectItem(1);
  Search("title");
  EXPECT_EQ(Path(), "/r/title");
  // A count of 1 shows that the three titles of the first document are gone.
  EXPECT_EQ(Bar().Status()->text(), "1 of 1");
}

TEST_F(MainWindow, PathsOfTheSelectionAndCopyPath) {
  Open({Scratch.File("paths.xml",
                     "<a><b/><c><b>x</b><b><d/>one<!--c1-->two<?pi data?><!--c2--></b></c><?pi?></a>")});
  // A position appears only where siblings need telling apart. /a/b has none although there are
  // more b elements deeper down, while the two b elements in c get [1] and [2]. In the second, the
  // comment c1 splits the text into "one" and "two", so "two" is text()[2]. Processing
  // instructions are named by their target.
  const std::pair<const char*, const char*> Cases[] = {
      {"/a", "/a"},
      {"/a/b", "/a/b"},
      {"/a/c/b[2]", "/a/c/b[2]"},
      {"/a/c/b[1]/text()", "/a/c/b[1]/text()"},
      {"/a/c/b[2]/text()[2]", "/a/c/b[2]/text()[2]"},
      {"/a/c/b[2]/comment()[1]", "/a/c/b[2]/comment()[1]"},
      {"/a/c/b[2]/processing-instruction('pi')", "/a/c/b[2]/processing-instruction('pi')"},
      {"/a/processing-instruction('pi')", "/a/processing-instruction('pi')"},
  };
  for (const auto& [Select, Shown] : Cases) {
    SelectPath(Select);
    EXPECT_EQ(Path(), Shown);
    Key(Tree(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Shown);
  }
}

TEST_F(MainWindow, AttributeRowsAddTheirStep) {
  OpenLibrary();
  SelectPath("/catalog/book[2]/@lang");
  EXPECT_EQ(Selected(), "book@lang");
  EXPECT_EQ(Path(), "/catalog/book[2]/@lang");
  // The copy keys depend on the focused widget, so the list must have the focus for them to act on
  // the attribute row.
  List()->setFocus();
  Key(List(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "/catalog/book[2]/@lang");
  // Ctrl+C in the list copies the attribute.
  Key(List(), Qt::Key_C, Qt::ControlModifier);
  // The copy is written with double quotes although the file uses single ones.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "lang=\"fr\"");
  EXPECT_EQ(Main->ValueView().Text()->toPlainText(), "fr");
}

TEST_F(MainWindow, GoToPath) {
  OpenLibrary();
  Key(Tree(), Qt::Key_L, Qt::ControlModifier);
  QLineEdit* Field = Main->PathBar().Field();
  ASSERT_TRUE(Field->hasFocus());
  EXPECT_EQ(Field->text(), Path());
  // The @id case must stay last: the checks after the loop read the message and the result list
  // that it leaves behind.
  const std::pair<const char*, const char*> Cases[] = {
      {"/catalog/book[2]/title", "title"},
      {"/catalog/magazine/title/text()", "#text:Swords"},
      {"/catalog/book[2]/comment()", "#comment: a note "},
      {"/catalog/book/@id", "book@id"},
  };
  for (const auto& [Typed, Expected] : Cases) {
    GoTo(Typed);
    EXPECT_EQ(Selected(), Expected) << Typed;
    // The path shown is that of the selected node, so a query with two matches shows the first
    // one's full path, with book[1]. Making one side a std::string compares the characters, not
    // the pointers.
    EXPECT_EQ(Path().toStdString(), Typed == std::string("/catalog/book/@id") ? "/catalog/book[1]/@id" : Typed);
  }
  // Two ids: both are listed, the first selected.
  EXPECT_EQ(PathMessage(), "2 nodes");
  EXPECT_TRUE(Main->PathBar().Results()->isVisible());
  // A query without a match empties the result list but must not move the selection, which stays
  // on the first id.
  GoTo("/catalog/book[7]");
  EXPECT_EQ(PathMessage(), "No node matches");
  EXPECT_EQ(Selected(), "book@id");  // unchanged
  EXPECT_FALSE(Main->PathBar().Results()->isVisible());
  Key(Field, Qt::Key_Escape);
  EXPECT_FALSE(Main->PathBar().isVisible());
  EXPECT_TRUE(Tree()->hasFocus());
}

// Any XPath expression: node-sets listed and each row selectable, other values shown, errors
// with the cursor at their place; while the worker runs, the window's actions wait.
TEST_F(MainWindow, GoToPathTakesXPathQueries) {
  OpenLibrary();
  Key(Tree(), Qt::Key_L, Qt::ControlModifier);
  QLineEdit* Field = Main->PathBar().Field();
  GoTo("count(//book)");
  EXPECT_EQ(PathMessage(), "= 2");
  // "Birds", "Word games" and "Swords" each contain a small s, so all three titles match.
  GoTo("//title[contains(., 's')]");
  EXPECT_EQ(PathMessage(), "3 nodes");
  QListView* Results = Main->PathBar().Results();
  ASSERT_TRUE(Results->isVisible());
  EXPECT_TRUE(Results->model()->index(2, 0).data().toString().startsWith("/catalog/magazine/title"));
  // Making a row current is enough to select its node in the tree; no click or Enter is needed.
  Results->setCurrentIndex(Results->model()->index(1, 0));
  EXPECT_EQ(Path().toStdString(), "/catalog/book[2]/title");
  Key(Field, Qt::Key_Down);  // the field's Up and Down walk the list
  EXPECT_EQ(Path().toStdString(), "/catalog/magazine/title");
  Key(Field, Qt::Key_Up);
  EXPECT_EQ(Path().toStdString(), "/catalog/book[2]/title");
  EXPECT_TRUE(Field->hasFocus());
  GoTo("string(//book[2]/@lang)");
  EXPECT_EQ(PathMessage(), "= fr");
  GoTo("  //book[");
  EXPECT_TRUE(PathMessage().startsWith("XPath error at position 8")) << PathMessage().toStdString();
  // Without its two leading spaces the query is 7 characters long, so the place just after it is
  // position 8, counted from 1. The cursor counts from 0 in the text as typed, so it stands at 2 +
  // 7 = 9.
  EXPECT_EQ(Field->cursorPosition(), 9);
  GoTo("foo(1)");
  EXPECT_TRUE(PathMessage().contains("foo")) << PathMessage().toStdString();

  // Until the worker's report is taken from the event loop, the actions wait; Escape cancels.
  QAction* Reload = Main->findChild<QAction*>(QStringLiteral("actionReload"));
  // Typed by hand rather than with GoTo, which would wait for the query to end and leave nothing
  // to cancel.
  Field->clear();
  QTest::keyClicks(Field, "count(//node()/following::node()/preceding::node())");
  Key(Field, Qt::Key_Return);
  ASSERT_TRUE(Main->PathBar().Running());
  EXPECT_FALSE(Reload->isEnabled());
  EXPECT_FALSE(Main->Window().isEnabled());
  // While a query runs, Escape cancels it and leaves the bar open; with none running, it closes
  // the bar.
  Key(Field, Qt::Key_Escape);
  while (Main->PathBar().Running())
    QTest::qWait(1);
  // The worker may finish before the cancel reaches it, so a result is accepted too. The actions
  // must be enabled again in either case.
  EXPECT_TRUE(PathMessage() == "Cancelled" || PathMessage().startsWith("= ")) << PathMessage().toStdString();
  EXPECT_TRUE(Reload->isEnabled());
  EXPECT_TRUE(Main->Window().isEnabled());
  EXPECT_TRUE(Main->PathBar().isVisible());
}

TEST_F(MainWindow, CopyAsXMLReadsBackToTheSameCanonicalForm) {
  // The character data a]]>b needs two CDATA sections, because ]]> would end a single one. The
  // attribute holds all of <, & and a double quote, so the copy has to escape them again.
  const std::string File = Scratch.File("copy.xml",
                                        "<r z='1' a='&lt;&amp;&quot;'><x>t &amp; u</x><!--c--><?p d?>"
                                        "<![CDATA[a]]]]><![CDATA[>b]]><y/>tail\xc3\xa9</r>");
  Open({File});
  Main->Window().SelectItem(1);
  Key(Tree(), Qt::Key_C, Qt::ControlModifier);
  const std::string Copied = QGuiApplication::clipboard()->text().toStdString();
  TXMLDocument* Original = nullptr;
  ReadXMLFile(Original, File);
  // Takes ownership of the document that ReadXMLFile returned through the raw pointer, as KeepBack
  // does for the second one.
  std::unique_ptr<TXMLDocument> Keep(Original);
  TMemoryStream Stream(Copied);
  TXMLDocument* Back = nullptr;
  ReadXMLFile(Back, Stream, "file:///copy.xml");
  std::unique_ptr<TXMLDocument> KeepBack(Back);
  // Comparing canonical forms instead of the texts lets the copy differ from the file in details
  // such as the quotes around attributes.
  EXPECT_EQ(WriteCanonical(Back), WriteCanonical(Original)) << Copied;

  SelectPath("/r/x");
  Key(Tree(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "<x>t &amp; u</x>");
  // Copy Value from the tree's context menu.
  Tree()->findChild<QAction*>(QStringLiteral("treeCopyValue"))->trigger();
  // An element has no value of its own, so the XML copied just before is replaced by nothing.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  SelectPath("/r/x/text()");
  Tree()->findChild<QAction*>(QStringLiteral("treeCopyValue"))->trigger();
  // The value is copied as plain text, with &, whereas the XML copy above has &amp;.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "t & u");
  Tree()->findChild<QAction*>(QStringLiteral("treeCopyPath"))->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "/r/x/text()");

  // In a text field Ctrl+C copies the selected text.
  QLineEdit* Value = Main->Window().ValueEdit();
  Value->setFocus();
  // Copies one character, which shows that the field's own selection wins over the selected tree
  // node.
  Value->setSelection(0, 1);
  Key(Value, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "t");
  QPlainTextEdit* Whole = Main->ValueView().Text();
  Whole->setFocus();
  Whole->selectAll();
  Key(Whole, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "t & u");
}

TEST_F(MainWindow, ViewKeysAndSettingsKeptBetweenRuns) {
  OpenLibrary();
  SelectPath("/catalog");
  // Starts with everything closed, so that the expanded rows below can only come from the asterisk
  // key.
  Tree()->collapseAll();
  Key(Tree(), Qt::Key_Asterisk);
  QAbstractItemModel* Model = Tree()->model();
  // Top row 0 is the comment and row 1 the catalog. Row 1 inside it is the second book, as the
  // line breaks between the elements have no rows.
  const QModelIndex Book = Model->index(1, 0, Model->index(1, 0));
  EXPECT_TRUE(Tree()->isExpanded(Book));
  EXPECT_TRUE(Tree()->isExpanded(Model->index(0, 0, Book)));  // its title, two levels down
  // The rows below are laid out too, not only marked expanded: End goes to the last of them.
  Key(Tree(), Qt::Key_End);
  EXPECT_EQ(Path(), "/catalog/magazine/title/text()");
  // In a text field "*" is typed.
  Key(Tree(), Qt::Key_F, Qt::ControlModifier);
  Key(Bar().Field(), Qt::Key_Asterisk);
  EXPECT_EQ(Bar().Field()->text(), "*");
  Key(Bar().Field(), Qt::Key_Escape);

  const int Size = Tree()->font().pointSize();
  Key(Tree(), Qt::Key_Equal, Qt::ControlModifier);
  Key(Tree(), Qt::Key_Equal, Qt::ControlModifier);
  // Two steps up and one down leave the font one point larger, a value that differs from the
  // default and can be recognised in the next run.
  EXPECT_EQ(Tree()->font().pointSize(), Size + 2);
  Key(Tree(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(Tree()->font().pointSize(), Size + 1);

  Main->resize(1000, 800);
  const QSize WindowSize = Main->size();
  QString About;
  // trigger does not return while the About box is open. The timer keeps firing in the box's own
  // event loop and closes it; until a box exists the cast gives null and nothing happens.
  QTimer Answer;
  QObject::connect(&Answer, &QTimer::timeout, [&About] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      About = Box->text();
      Box->accept();
    }
  });
  Answer.start(5);
  Main->findChild<QAction*>(QStringLiteral("actionAbout"))->trigger();
  EXPECT_TRUE(About.contains(QStringLiteral("Skarvel 1.0"))) << About.toStdString();
  EXPECT_TRUE(About.contains(QString::fromLatin1(qVersion()))) << About.toStdString();

  auto* Splitter = Main->findChild<QSplitter*>(QStringLiteral("Splitter1"));
  Splitter->setSizes({300, 600});
  // The splitter may adjust the sizes it is asked for, so the width it really used is the one to
  // compare later.
  const int TreeWidth = Splitter->sizes()[0];
  Main->close();
  Main.reset();

  Open({});
  EXPECT_EQ(Main->size(), WindowSize);
  EXPECT_EQ(Main->findChild<QSplitter*>(QStringLiteral("Splitter1"))->sizes()[0], TreeWidth);
  EXPECT_EQ(Tree()->font().pointSize(), Size + 1);
}

// The source shows at first beside the details, right of them; where the user puts it, and
// whether it is shown, is kept for the next run.
TEST_F(MainWindow, SourceBesideTheDetailsAndItsPlaceKept) {
  OpenLibrary();
  SelectPath("/catalog/book[2]/title");
  auto* Dock = Main->findChild<QDockWidget*>(QStringLiteral("SourceDock"));
  auto* Details = Main->findChild<QWidget*>(QStringLiteral("Panel2"));
  ASSERT_TRUE(Dock && Details);
  EXPECT_TRUE(Dock->isVisible());
  // Both rectangles are converted to the main window's coordinates, because the two widgets have
  // different parents.
  const QRect D(Details->mapTo(Main.get(), QPoint(0, 0)), Details->size());
  const QRect S(Dock->mapTo(Main.get(), QPoint(0, 0)), Dock->size());
  EXPECT_GE(S.left(), D.right());
  EXPECT_LT(S.left() - D.right(), 20);
  // Their vertical ranges must overlap; otherwise the source could lie to the right but entirely
  // above or below the details.
  EXPECT_TRUE(S.top() < D.bottom() && D.top() < S.bottom());
  EXPECT_GE(S.width(), 200);
  SaveScreenshot("source-beside-details.png");

  Main->addDockWidget(Qt::LeftDockWidgetArea, Dock);
  Main->close();
  Main.reset();
  Open({});
  // The old pointer died with the first window, so the dock is looked up again in the new one.
  Dock = Main->findChild<QDockWidget*>(QStringLiteral("SourceDock"));
  EXPECT_EQ(Main->dockWidgetArea(Dock), Qt::LeftDockWidgetArea);
  EXPECT_TRUE(Dock->isVisible());
  // The second thing to be kept: a closed dock must still be hidden in the third window.
  Dock->close();
  Main->close();
  Main.reset();
  Open({});
  EXPECT_FALSE(Main->findChild<QDockWidget*>(QStringLiteral("SourceDock"))->isVisible());
}

TEST_F(MainWindow, RecentFilesAreKeptBetweenRuns) {
  std::vector<std::string> Files;
  // Two files more than the list holds, so that the oldest entries have to drop out.
  for (int I = 0; I < TSkarvelMainWindow::MaxRecentFiles + 2; ++I)
    Files.push_back(Scratch.File("f" + std::to_string(I) + ".xml"));
  Open({Files[0]});
  for (size_t I = 1; I < Files.size(); ++I)
    OpenFile(Files[I]);
  // Opening a file again moves it to the front, ahead of the last of the series, which becomes the
  // second entry.
  OpenFile(Files[5]);
  {
    // A file that fails to load is not kept; its error box is answered with OK.
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, [] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        Box->button(QMessageBox::Ok)->click();
    });
    // The box opens while OpenFile waits for the load, so the timer has to be running before that
    // call.
    Answer.start(5);
    OpenFile(Scratch.File("broken.xml", "<x>"));
  }
  ASSERT_EQ(Main->RecentFiles().size(), TSkarvelMainWindow::MaxRecentFiles);
  EXPECT_EQ(Main->RecentFiles()[0].toStdString(), Files[5]);
  EXPECT_EQ(Main->RecentFiles()[1].toStdString(), Files.back());
  Main->close();
  Main.reset();

  Open({});
  ASSERT_EQ(Main->RecentFiles().size(), TSkarvelMainWindow::MaxRecentFiles);
  auto* Menu = Main->findChild<QMenu*>(QStringLiteral("menuRecent"));
  ASSERT_EQ(Menu->actions().size(), TSkarvelMainWindow::MaxRecentFiles);
  // Entry 1 is the last file of the series. Opening it from the menu moves it to the front, as the
  // final check shows.
  Menu->actions()[1]->trigger();
  WaitForLoad();
  EXPECT_EQ(Main->Window().Form().GetDoc()->FURI.empty(), false);
  EXPECT_EQ(Main->RecentFiles()[0].toStdString(), Files.back());
}

TEST_F(MainWindow, DroppedFileIsOpened) {
  Open({});
  const std::string File = Scratch.File("dropped.xml", "<dropped/>");
  // The events keep only a pointer to this data, so it must outlive both of them.
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(File))});
  QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Main.get(), &Enter);
  // The window has to accept the drag before a real drop could follow. The events are sent
  // directly, so the drop below would arrive either way.
  EXPECT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Main.get(), &Drop);
  WaitForLoad();
  ASSERT_NE(Main->Window().Form().GetDoc(), nullptr);
  EXPECT_EQ(Selected(), "dropped");
  EXPECT_EQ(Main->RecentFiles().value(0).toStdString(), File);
}

// "*" below the top of a document deeper than the view's shown levels, then End: the last row
// the view shows is selected, and its long path does not widen the window.
TEST_F(MainWindow, ExpandAllBelowADeepDocument) {
  std::string Deep;
  for (int I = 0; I < 1500; ++I)
    Deep += "<d>";
  for (int I = 0; I < 1500; ++I)
    Deep += "</d>";
  Open({Scratch.File("deep.xml", Deep)});
  const QSize Size = Main->size();
  SelectPath("/d");
  Key(Tree(), Qt::Key_Asterisk);
  Key(Tree(), Qt::Key_End);
  const QString Shown = Path();
  // Each step of the path is "/d", so counting the letter counts the levels: 1000 of the 1500 are
  // shown.
  EXPECT_EQ(Shown.count(QLatin1Char('d')), 1000) << Shown.size();  // the shown levels
  QApplication::processEvents();  // the status bar lays itself out
  EXPECT_EQ(Main->size(), Size);
  // The path is 2000 characters long, so a label that demanded room for all of it would need far
  // more than this.
  EXPECT_LT(Main->minimumSizeHint().width(), 1500);
}

TEST_F(MainWindow, LongValuesShowAPartAndTheRestOnRequest) {
  // Three parts and 7 characters more, so the value does not fit in one part and does not end on a
  // part's edge.
  const size_t Length = TValueView::PartLength * 3 + 7;
  Open({Scratch.File("long.xml", "<r>" + std::string(Length, 'v') + "</r>")});
  SelectPath("/r/text()");
  // The value field shows the start of the value, marked as cut.
  const QString Shown = Main->Window().ValueEdit()->text();
  // 4096 characters of the value and the ellipsis.
  EXPECT_EQ(Shown.size(), 4097);
  EXPECT_EQ(Shown.back(), QChar(0x2026));
  TValueView& View = Main->ValueView();
  EXPECT_EQ(size_t(View.Text()->toPlainText().size()), TValueView::PartLength);
  ASSERT_TRUE(View.ShowAllButton()->isVisibleTo(Main.get()));
  View.ShowAllButton()->click();
  // One click brings the whole value, not just the next part.
  EXPECT_EQ(size_t(View.Text()->toPlainText().size()), Length);
  EXPECT_TRUE(View.Text()->isReadOnly());
}

TEST_F(MainWindow, PreviewsIconsAndFileDetails) {
  OpenLibrary();
  // The viewer window keeps its size and caption inside the main window.
  EXPECT_EQ(Main->Window().size(), QSize(939, 690));
  EXPECT_EQ(Main->windowTitle(), "Skarvel 1.0");
  QAbstractItemModel* Model = Tree()->model();
  const QModelIndex Comment = Model->index(0, 0);
  const QModelIndex Catalog = Model->index(1, 0);
  const QModelIndex Book = Model->index(0, 0, Catalog);
  // The preview drops the spaces at both ends of the comment, which Selected shows in full in
  // other tests.
  EXPECT_EQ(Comment.data(PreviewRole).toString(), "Catalog of books");
  EXPECT_EQ(Book.data(PreviewRole).toString(), "id=\"b1\" lang=\"en\"");
  EXPECT_EQ(Model->index(0, 0, Book).data(PreviewRole).toString(), "Birds");
  EXPECT_FALSE(Book.data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(Book.data().toString(), "book");
  const QString Info = Main->FileInfoLabel()->text();
  // The file's declaration names no encoding, so UTF-8 here is XML's default; "standalone" does
  // come from the declaration.
  for (const char* Part : {"nodes", "UTF-8", "XML 1.0", "standalone", "no DTD", "loaded in"})
    EXPECT_TRUE(Info.contains(QLatin1String(Part))) << Part << " in " << Info.toStdString();
}

TEST_F(MainWindow, Screenshots) {
  // Uses the example document from the source tree, so the paths below depend on that file's
  // content.
  Open({SKARVEL_SOURCE_DIR "/examples/catalog.xml"});
  Key(Tree(), Qt::Key_Asterisk);  // on the first node: nothing below it
  SelectPath("/catalog");
  Key(Tree(), Qt::Key_Asterisk);
  SelectPath("/catalog/book[2]/title");
  Tree()->setFocus();
  SaveScreenshot("main-window-previews.png");
  Search("Markup");
  // The search starts at the second book's title, so this is the first match from there on, not
  // necessarily the first in the document.
  EXPECT_EQ(Path(), "/catalog/book[3]/title/text()");
  SaveScreenshot("main-window-find.png");
}

}  // namespace
}  // namespace skarvel
