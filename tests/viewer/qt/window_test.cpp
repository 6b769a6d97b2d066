// The viewer window with its Qt widgets: layout, loading, selection by mouse and keyboard,
// the error box, the browse dialog, a deep document and a screenshot.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/qt/screenshot.h"
#include "tests/viewer/testdocs.h"
#include "viewer/application.h"
#include "viewer/fileloading.h"
#include "viewer/skarvelwindow.h"
#include "xmlutils/strutils.h"

namespace skarvel {
namespace {

using namespace testdocs;

// Calls OnModal with every modal window that comes up while it lives, from inside the modal's
// own event loop, so that a test can read a box and press one of its buttons.
class TModalWatcher {
public:
  // The timer needs a running event loop. A modal's exec() provides one, so the tick arrives while
  // the code that raised the box is still blocked in it. The lambda holds this, so a watcher must
  // stay at its address; the QTimer member already rules out copying.
  explicit TModalWatcher(std::function<void(QWidget*)> OnModal, int IntervalMs = 5)
      : FOnModal(std::move(OnModal)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (QWidget* Modal = QApplication::activeModalWidget()) {
        // Counts ticks that found a modal, not separate windows: a box left open over two ticks is
        // counted twice, and OnModal is called twice for it.
        ++Seen;
        FOnModal(Modal);
      }
    });
    FTimer.start(IntervalMs);
  }
  int Seen = 0;

private:
  std::function<void(QWidget*)> FOnModal;
  QTimer FTimer;
};

// Presses Button of the error box that comes up and remembers its title and text.
struct TBoxAnswer {
  // Must exist before the call that raises the box, because that call does not return until the
  // box is closed. Watcher is declared after Title and Text, so both strings are ready before its
  // timer can write to them.
  explicit TBoxAnswer(QMessageBox::StandardButton Button)
      : Watcher([this, Button](QWidget* Modal) {
          auto* Box = qobject_cast<QMessageBox*>(Modal);
          // ASSERT here returns from the lambda, not from the test. A modal of another kind stays
          // open and fails again at the next tick, until something else closes it.
          ASSERT_NE(Box, nullptr);
          // Title and text are read before the click, since the click ends the box's event loop
          // and lets its owner destroy it.
          Title = Box->windowTitle();
          Text = Box->text();
          Box->button(Button)->click();
        }) {}
  QString Title, Text;
  TModalWatcher Watcher;
};

// A box no test waits for would block the test for good: fail and close it.
void FailOnModal(QWidget* Modal) {
  auto* Box = qobject_cast<QMessageBox*>(Modal);
  // A non-fatal failure, so that the function goes on to close the window and the blocked test can
  // finish. Windows that are not message boxes are named by their title instead of a text.
  ADD_FAILURE() << "unexpected modal window: "
                << (Box ? Box->text() : Modal->windowTitle()).toStdString();
  Modal->close();
}

// Turns UTF-8 bytes, written as hex escapes in the tests, into a QString, so the expected texts do
// not depend on the encoding of the source file.
QString Q(const char* Utf8) { return QString::fromUtf8(Utf8); }

class ViewerWindow : public ::testing::Test, protected TScratchDocuments {
protected:
  // Opens the window on the recording loader, whose Calls the tests compare, so documents are
  // registered with AddFile and not parsed from disk. A failed ASSERT leaves Open but not the test
  // that called it.
  void Open(const std::vector<std::string>& Args = {}) {
    Window = std::make_unique<TSkarvelWindow>(Handler, Loader.Proc(), Args);
    Window->show();
    // Geometry is settled once the window is exposed; the size checks, visualRect and simulated
    // clicks of the tests rely on that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  }

  // Looks for the object name at any depth below the window. EXPECT is used because a function
  // with a return value cannot contain ASSERT; a missing widget is reported by name and null is
  // returned.
  template <typename TWidget = QWidget>
  TWidget* Find(const char* Name) const {
    auto* Widget = Window->findChild<TWidget*>(QLatin1String(Name));
    EXPECT_NE(Widget, nullptr) << Name;
    return Widget;
  }
  QTreeView* Tree() const { return Find<QTreeView>("TreeView1"); }
  QTreeWidget* List() const { return Find<QTreeWidget>("ListView1"); }
  QString Text(const char* Edit) const { return Find<QLineEdit>(Edit)->text(); }
  // The inner line edit has no object name of its own, so it is found by type inside the named
  // composite widget.
  QLineEdit* FileNameField() const {
    return Find<QWidget>("FileNameEdit1")->findChild<QLineEdit*>();
  }

  // Like Open, but with the real XML reader: the arguments must name files that exist on disk, and
  // nothing is recorded in Loader.Calls.
  void OpenReading(const std::vector<std::string>& Args) {
    Window = std::make_unique<TSkarvelWindow>(Handler, ReadXMLFileWithWarnings, Args);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  }

  // click() runs the button's slots directly, so the load is over when Load returns and its
  // results can be checked at once. If the load raises a box, Load blocks until the box is
  // answered, so the answer has to be prepared first.
  void Load(const std::string& FileName) {
    FileNameField()->setText(QString::fromStdString(FileName));
    Find<QPushButton>("BitBtn1")->click();
  }

  // visualRect gives viewport coordinates and is empty for an item that is not laid out, hence the
  // scroll first. The click goes to the viewport because that is the widget which receives a
  // view's mouse events.
  void ClickItem(const QModelIndex& Index) {
    Tree()->scrollTo(Index);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualRect(Index).center());
  }

  // Reads name and value of each row in the order displayed, so the sorting tests can compare the
  // sequence as well as the content.
  std::vector<std::vector<QString>> Rows() const {
    std::vector<std::vector<QString>> Out;
    for (int I = 0; I < List()->topLevelItemCount(); ++I)
      Out.push_back({List()->topLevelItem(I)->text(0), List()->topLevelItem(I)->text(1)});
    return Out;
  }

  TExceptionHandler Handler;
  // Members are destroyed in reverse order: first the box watcher, then the window, then the
  // Handler the window was given. Keep Window declared after Handler so that it cannot outlive it.
  std::unique_ptr<TSkarvelWindow> Window;
  // Tests that expect a box answer it long before this looks.
  TModalWatcher UnexpectedBoxes{FailOnModal, 2000};
};

TEST_F(ViewerWindow, LayoutCaptionsAndTabOrder) {
  Open();
  EXPECT_EQ(Window->windowTitle(), "Skarvel 1.0");
  EXPECT_EQ(Window->size(), QSize(939, 690));
  EXPECT_FALSE(Window->windowIcon().isNull());

  const std::pair<const char*, const char*> Labels[] = {
      {"Label1", "File name"}, {"Label2", "Node name"}, {"Label3", "Node value"}};
  for (const auto& [Name, Caption] : Labels)
    EXPECT_EQ(Find<QLabel>(Name)->text(), Caption) << Name;

  auto* Load = Find<QPushButton>("BitBtn1");
  EXPECT_EQ(Load->text(), "Load");
  EXPECT_FALSE(Load->icon().isNull());
  EXPECT_EQ(Load->iconSize(), QSize(18, 18));
  EXPECT_EQ(Find<QWidget>("FileNameEdit1")->findChild<QToolButton*>()->width(), 23);

  EXPECT_EQ(List()->headerItem()->text(0), "Name");
  EXPECT_EQ(List()->headerItem()->text(1), "Value");
  EXPECT_EQ(List()->header()->sectionSize(0), 100);
  // The last column fills the list.
  EXPECT_EQ(List()->header()->sectionSize(0) + List()->header()->sectionSize(1),
            List()->viewport()->width());

  EXPECT_EQ(Find<QSplitter>("Splitter1")->handleWidth(), 5);
  EXPECT_EQ(Tree()->width(), 457);
  // With the window 939 wide, the tree 457 and the handle 5, 939 - 457 - 5 = 477 pixels remain at
  // most, so 400 leaves room for margins.
  EXPECT_GT(Find<QWidget>("Panel2")->width(), 400);
  EXPECT_LE(Find<QWidget>("Panel1")->height(), 70);

}

// The name of a control in the tab order: its own, or its parent's and its class.
QString FocusName(const QWidget* W) {
  // Without any focus the result is "none", which matches no entry of the expected order.
  if (!W)
    return "none";
  // A nameless inner control is told apart by its class, as in "FileNameEdit1.QLineEdit" and
  // "FileNameEdit1.QToolButton". It needs a parent, whose name comes first.
  return W->objectName().isEmpty()
             ? W->parentWidget()->objectName() + "." + W->metaObject()->className()
             : W->objectName();
}

// From each control, Tab goes round the whole order and Shift+Tab round it backwards.
TEST_F(ViewerWindow, TabOrderHoldsWhereverTheFocusIs) {
  Open({AddFile("kinds.xml", KindsDocument)});
  // QApplication::focusWidget() gives a widget only while a window of the application is active,
  // so activation has to be complete before the first key.
  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  const std::vector<QString> Order = {"TreeView1", "BitBtn1", "FileNameEdit1.QLineEdit",
                                      "FileNameEdit1.QToolButton", "ListView1", "Edit1", "Edit2"};
  const auto Count = static_cast<int>(Order.size());
  EXPECT_EQ(FocusName(QApplication::focusWidget()), "BitBtn1");
  for (int Start = 0; Start < Count; ++Start) {
    for (bool Forward : {true, false}) {
      SCOPED_TRACE(Order[Start].toStdString() + (Forward ? " Tab" : " Shift+Tab"));
      // Reach the start with the keyboard, so that the focus has really been there.
      for (int Presses = 0; FocusName(QApplication::focusWidget()) != Order[Start]; ++Presses) {
        // Bounds the search: with seven controls a working ring reaches any of them in at most six
        // presses, so 14 without success means that Tab is stuck or skips the control.
        ASSERT_LT(Presses, 2 * Count) << "Tab never reaches it";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      }
      // Count steps lead back to the start, so the closing link of the ring is checked too.
      for (int Step = 1; Step <= Count; ++Step) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab with the Shift modifier, so
        // sending Key_Tab would not imitate it.
        QTest::keyClick(QApplication::focusWidget(), Forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        Forward ? Qt::NoModifier : Qt::ShiftModifier);
        // Going backwards adds Count - Step, which keeps the index from becoming negative. From
        // Start 2, three steps back give (2 + 7 - 3) % 7 = 6, which is Edit2.
        ASSERT_EQ(FocusName(QApplication::focusWidget()),
                  Order[(Start + (Forward ? Step : Count - Step)) % Count])
            << "step " << Step;
      }
    }
  }
}

TEST_F(ViewerWindow, StartWithoutArgumentShowsAnEmptyWindow) {
  Open();
  EXPECT_EQ(Tree()->model()->rowCount(), 0);
  EXPECT_EQ(Text("Edit1"), "");
  EXPECT_EQ(Text("Edit2"), "");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(ViewerWindow, StartWithFileArgumentSelectsTheFirstNode) {
  const std::string File = AddFile("kinds.xml", KindsDocument);
  Open({File, AddFile("other.xml", NestedDocument)});
  // Two arguments are passed, but just the first one reaches the loader.
  EXPECT_EQ(Loader.Calls, std::vector<std::string>{File});
  // The three top-level nodes are the comment, the processing instruction and the root element, so
  // the first one selected is the comment and not the root.
  EXPECT_EQ(Tree()->model()->rowCount(), 3);
  EXPECT_EQ(Tree()->currentIndex(), Tree()->model()->index(0, 0));
  EXPECT_TRUE(Tree()->selectionModel()->isSelected(Tree()->model()->index(0, 0)));
  EXPECT_EQ(Text("Edit1"), "#comment");
  EXPECT_EQ(Text("Edit2"), "top");
}

TEST_F(ViewerWindow, ClickOnElementListsItsAttributesInNameOrder) {
  Open({AddFile("kinds.xml", KindsDocument)});
  ClickItem(Tree()->model()->index(2, 0));
  EXPECT_EQ(Text("Edit1"), "root");
  // The expected order is not alphabetical: b, zz, aaa puts shorter names before longer ones.
  // Alphabetical order would put aaa first.
  EXPECT_EQ(Rows(), (std::vector<std::vector<QString>>{{"b", "2"}, {"zz", "1"}, {"aaa", "3"}}));
  // Selecting expands the item.
  EXPECT_TRUE(Tree()->isExpanded(Tree()->model()->index(2, 0)));
}

TEST_F(ViewerWindow, KeyboardSelectionUpdatesTheDetails) {
  Open({AddFile("kinds.xml", KindsDocument)});
  Tree()->setFocus();
  // Loading has already selected the comment in row 0, so the first Down lands on row 1 and the
  // second on the root element.
  QTest::keyClick(Tree(), Qt::Key_Down);
  EXPECT_EQ(Text("Edit1"), "pi");
  EXPECT_EQ(Text("Edit2"), "data");
  QTest::keyClick(Tree(), Qt::Key_Down);
  EXPECT_EQ(Text("Edit1"), "root");
  EXPECT_EQ(List()->topLevelItemCount(), 3);
  QTest::keyClick(Tree(), Qt::Key_Down);  // into the expanded root
  EXPECT_EQ(Text("Edit1"), "#text");
  // A text node has no attributes, so the root's three rows must have been cleared from the list.
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(ViewerWindow, ToolTipShowsOnlyItemTextsThatAreCutShort) {
  const QString Long(60, QLatin1Char('n'));
  Open({AddFile("long.xml", [&] {
    auto* Doc = new TXMLDocument();
    TDOMElement* Root = AddElement(Doc, Doc, u"r");
    AddElement(Doc, Root, u"s");
    AddElement(Doc, Root, Long.toStdU16String());
    return Doc;
  })});
  // Narrows the tree to about 150 pixels, so that the name of 60 letters is cut while the
  // one-letter name still fits.
  Find<QSplitter>("Splitter1")->setSizes({150, 700});
  const QModelIndex Root = Tree()->model()->index(0, 0);
  // Sends the help event straight to the viewport instead of hovering, which would depend on Qt's
  // tooltip delay. An empty string stands for no visible tooltip.
  auto ToolTipAt = [&](int Row) {
    const QPoint At = Tree()->visualRect(Tree()->model()->index(Row, 0, Root)).center();
    QHelpEvent Event(QEvent::ToolTip, At, Tree()->viewport()->mapToGlobal(At));
    QApplication::sendEvent(Tree()->viewport(), &Event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // The row that must have no tooltip is asked first, while none is up that could be mistaken for
  // its own.
  EXPECT_EQ(ToolTipAt(0), "");
  EXPECT_EQ(ToolTipAt(1), Long);
}

TEST_F(ViewerWindow, SecondLoadReplacesTheTree) {
  Open({AddFile("kinds.xml", KindsDocument)});
  ClickItem(Tree()->model()->index(2, 0));
  Load(AddFile("nested.xml", NestedDocument));
  QAbstractItemModel* Model = Tree()->model();
  ASSERT_EQ(Model->rowCount(), 2);
  EXPECT_EQ(Model->index(0, 0).data().toString(), "a");
  EXPECT_EQ(Model->index(1, 0).data().toString(), "#comment");
  EXPECT_EQ(Model->rowCount(Model->index(0, 0)), 2);
  // The selection does not stay at the old row 2: the first node of the new document becomes
  // current and fills the details.
  EXPECT_EQ(Tree()->currentIndex(), Model->index(0, 0));
  EXPECT_EQ(Text("Edit1"), "a");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

// Qt's own checker of item models walks the tree model through loads and selections.
TEST_F(ViewerWindow, TreeModelIsConsistentForQt) {
  // Static because a Qt message handler is a plain function pointer and the lambda therefore
  // cannot capture. It outlives the test, so it is cleared for repeated runs.
  static QStringList Complaints;
  Complaints.clear();
  const QtMessageHandler Previous =
      qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
        if (Type != QtDebugMsg && Type != QtInfoMsg)
          Complaints << Text;
      });
  Open({AddFile("kinds.xml", KindsDocument)});
  {
    // In Warning mode the tester reports through Qt's message system, which the handler above
    // collects, rather than aborting. The block ends its life before the previous handler comes
    // back.
    QAbstractItemModelTester Tester(Tree()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    Load(AddFile("nested.xml", NestedDocument));
    ClickItem(Tree()->model()->index(0, 0));
    Load(AddFile("unicode.xml", UnicodeDocument));
    // A failed load empties the model, and the tester watches that change as well.
    Load(Scratch.Path() + "/missing.xml");
  }
  qInstallMessageHandler(Previous);
  // Some platform plugins print that they do not support propagateSizeHints; that says nothing
  // about the model.
  Complaints.removeIf([](const QString& Text) { return Text.contains("propagateSizeHints"); });
  EXPECT_TRUE(Complaints.isEmpty()) << Complaints.join('\n').toStdString();
}

TEST_F(ViewerWindow, NoFileToLoadIsSaidInTheStatusBarNotInABox) {
  const std::string Missing = Scratch.Path() + "/missing.xml";
  const std::pair<std::string, std::string> Cases[] = {
      {Missing, "No such file: " + Missing}, {Scratch.Path(), Scratch.Path() + " is a folder"}};
  Open();
  for (const auto& [Name, Message] : Cases) {
    // Each case starts from a loaded document, so an empty tree afterwards is the work of the
    // failed load. In the second round this also shows that a successful load clears the previous
    // message.
    Load(AddFile("kinds.xml", KindsDocument));
    EXPECT_EQ(Window->StatusBar()->currentMessage(), "");
    // Looks every 5 ms and closes a box itself, well before the fixture's watcher would at 2
    // seconds; Seen then tells whether there was one.
    TModalWatcher Watcher([](QWidget* Modal) { Modal->close(); });
    Load(Name);
    // Gives the watcher several ticks, so a box raised late from the event loop would be noticed
    // too.
    QTest::qWait(20);
    EXPECT_EQ(Watcher.Seen, 0);
    EXPECT_EQ(Window->StatusBar()->currentMessage(), QString::fromStdString(Message));
    EXPECT_TRUE(Window->StatusBar()->isVisible());
    // Here no document remains, unlike after a reading error, where a partial one is kept.
    EXPECT_EQ(Window->Form().GetDoc(), nullptr);
    EXPECT_EQ(Tree()->model()->rowCount(), 0);
    EXPECT_EQ(Text("Edit1"), "");
  }
}

TEST_F(ViewerWindow, NonAsciiNamesAndTextAreShownIntact) {
  Open({AddFile("unicode.xml", UnicodeDocument)});
  const QModelIndex Root = Tree()->model()->index(0, 0);
  // The literal is split because a hex escape takes as many hex digits as follow: without the
  // break, the final e would become part of \x9F.
  EXPECT_EQ(Root.data().toString(), Q("Gr\xC3\xB6\xC3\x9F"
                                      "e"));
  EXPECT_EQ(Text("Edit1"), Q("Gr\xC3\xB6\xC3\x9F"
                             "e"));
  EXPECT_EQ(Rows(), (std::vector<std::vector<QString>>{{Q("caf\xC3\xA9"), Q("na\xC3\xAFve")}}));
  ClickItem(Tree()->model()->index(0, 0, Root));
  // The last character takes four UTF-8 bytes, starting with F0, and two UTF-16 units in a
  // QString, so this also covers text beyond the 16-bit range.
  EXPECT_EQ(Text("Edit2"), Q("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9D\x84\x9E"));
}

TEST_F(ViewerWindow, ReadingErrorShowsTheErrorBox) {
  struct TCase {
    QMessageBox::StandardButton Button;
    bool Terminated;
  };
  for (const TCase& Case : {TCase{QMessageBox::Ok, false}, TCase{QMessageBox::Abort, true}}) {
    SCOPED_TRACE(Case.Terminated ? "end the program" : "go on");
    // A handler for each round, because Terminated() is state that would otherwise carry over from
    // one case to the next.
    TExceptionHandler Fresh;
    Window = std::make_unique<TSkarvelWindow>(Fresh, Loader.Proc(), std::vector<std::string>{});
    Window->show();
    const std::string Message = "In 'file:///bad.xml' (line 1 pos 4): broken";
    const std::string Bad = AddFile("bad.xml", NestedDocument, Message);
    // Has to be in place before Load, which returns only after the box has been answered.
    TBoxAnswer Answer(Case.Button);
    Load(Bad);
    EXPECT_EQ(Answer.Title, "Skarvel");
    EXPECT_EQ(Answer.Text, QString::fromStdString(Message));
    EXPECT_EQ(Fresh.Terminated(), Case.Terminated);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Tree()->model()->rowCount(), 0);
    EXPECT_NE(Window->Form().GetDoc(), nullptr)
        << "the partial document is kept until the next load";
    if (Fresh.Terminated()) {
      // Ending the program told every event loop to quit; only the application loop's own
      // start and end clear that again, so that later modal boxes of other tests can run.
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
      // The zero timer set above fires as soon as this loop runs and makes it exit, so the call
      // returns almost at once.
      QCoreApplication::exec();
    }
  }
}

TEST_F(ViewerWindow, FailedStartupLoadStillGivesTheWindow) {
  // Prepared before Open, because the box comes up while the window is still being opened.
  TBoxAnswer Answer(QMessageBox::Ok);
  Open({AddFile("bad.xml", NestedDocument, "broken")});
  EXPECT_EQ(Answer.Text, "broken");
  EXPECT_FALSE(Handler.Terminated());
  EXPECT_TRUE(Window->isVisible());
  // The window stays usable after the failed start: an ordinary load fills the tree.
  Load(AddFile("kinds.xml", KindsDocument));
  EXPECT_EQ(Tree()->model()->rowCount(), 3);
}

// The dialog opens in the current file's folder, offers XML files first and loads what is
// chosen at once.
TEST_F(ViewerWindow, BrowseOpensAtTheCurrentFileAndLoadsTheChosenOne) {
  Open({AddFile("current.xml", NestedDocument)});
  const std::string File = AddFile("chosen.xml", KindsDocument);
  QStringList Filters;
  QString Folder;
  TModalWatcher Watcher([&](QWidget* Modal) {
    auto* Dialog = qobject_cast<QFileDialog*>(Modal);
    ASSERT_NE(Dialog, nullptr);
    // The filters and the folder must be read before accept(), which closes the dialog.
    Filters = Dialog->nameFilters();
    Folder = Dialog->directory().absolutePath();
    Dialog->selectFile(QString::fromStdString(File));
    // QFileDialog declares accept() protected, while QDialog has it public. The call is virtual,
    // so the file dialog's own version still runs.
    static_cast<QDialog*>(Dialog)->accept();  // public there
  });
  Find<QWidget>("FileNameEdit1")->findChild<QToolButton*>()->click();
  // The dialog closes within the first tick that sees it, so a count of 1 also means that no
  // second window followed.
  EXPECT_EQ(Watcher.Seen, 1);
  EXPECT_EQ(Folder, QDir(QString::fromStdString(Scratch.Path())).absolutePath());
  ASSERT_EQ(Filters.size(), 2);
  // Compares just the beginning of the filter, without a closing bracket, as more patterns follow;
  // some of those are checked one by one below.
  EXPECT_TRUE(Filters[0].startsWith("XML files (*.xml *.svg *.xhtml")) << Filters[0].toStdString();
  for (const char* Pattern : {"*.xsd", "*.xsl", "*.dtd", "*.gir"})
    EXPECT_TRUE(Filters[0].contains(Pattern)) << Pattern;
  EXPECT_EQ(Filters[1], "All files (*)");
  EXPECT_EQ(FileNameField()->text(), QString::fromStdString(File));
  EXPECT_EQ(Loader.Calls.back(), File);
  EXPECT_EQ(Tree()->model()->rowCount(), 3);
}

TEST_F(ViewerWindow, EnterInTheFileNameLoads) {
  Open();
  const std::string File = AddFile("typed.xml", KindsDocument);
  FileNameField()->setText(QString::fromStdString(File));
  QTest::keyClick(FileNameField(), Qt::Key_Return);
  EXPECT_EQ(Loader.Calls, std::vector<std::string>{File});
  EXPECT_EQ(Tree()->model()->rowCount(), 3);
}

TEST_F(ViewerWindow, ClosingReleasesTheDocument) {
  Open({AddFile("kinds.xml", KindsDocument)});
  // Closing hides the window but the object lives on in Window, so its form and its model can
  // still be asked what they hold.
  Window->close();
  EXPECT_EQ(Window->Form().GetDoc(), nullptr);
  EXPECT_EQ(Tree()->model()->rowCount(), 0);
}

TEST_F(ViewerWindow, MillionDeepDocumentLoadsAndDisplays) {
  // At a million levels, code that recursed once per level while loading or releasing nodes could
  // exhaust the stack.
  Open({AddFile("deep.xml", [] { return DeepDocument(1'000'000); })});
  QAbstractItemModel* Model = Tree()->model();
  ASSERT_EQ(Model->rowCount(), 1);
  QModelIndex Index = Model->index(0, 0);
  // Index begins at level 1 and moves down 199 times, ending at level 200. Just this part of the
  // document is expanded.
  for (int Level = 1; Level < 200; ++Level) {
    ASSERT_EQ(Model->rowCount(Index), 1);
    Tree()->expand(Index);
    Index = Model->index(0, 0, Index);
  }
  // Too far indented to be clicked: move the current item as the keyboard would.
  Tree()->setCurrentIndex(Index);
  EXPECT_EQ(Text("Edit1"), "d");
  // Grabbing the window forces a real paint with the deep item current.
  EXPECT_FALSE(Window->grab().isNull());
}


// The picture for the README: the example catalogue, its first book selected.
TEST_F(ViewerWindow, ScreenshotOfTheMainWindow) {
  OpenReading({SKARVEL_SOURCE_DIR "/examples/catalog.xml"});
  QAbstractItemModel* Model = Tree()->model();
  // The root element is taken from the last top-level row, so nodes before it do not matter.
  const QModelIndex Catalog = Model->index(Model->rowCount() - 1, 0);
  const QModelIndex Book = Model->index(0, 0, Catalog);
  ASSERT_EQ(Book.data().toString(), "book");
  // The first child is unfolded before the book itself. Clicking the book then expands it, since
  // selecting an item does, and the picture shows both levels open.
  Tree()->expand(Model->index(0, 0, Book));
  ClickItem(Book);
  Tree()->setFocus();
  SaveScreenshot(*Window, "main-window.png");
  EXPECT_EQ(Text("Edit1"), "book");
}

TEST_F(ViewerWindow, StartWithAnExampleFile) {
  OpenReading({SKARVEL_SOURCE_DIR "/examples/attributes.xml"});
  ASSERT_GT(Tree()->model()->rowCount(), 0);
  EXPECT_EQ(Tree()->currentIndex(), Tree()->model()->index(0, 0));
  EXPECT_FALSE(Text("Edit1").isEmpty());
}

TEST_F(ViewerWindow, MalformedFileShowsTheReadersMessage) {
  TBoxAnswer Answer(QMessageBox::Ok);
  // Neither element is closed, so the real reader fails during startup, and Answer must already be
  // waiting.
  OpenReading({Scratch.File("open.xml", "<r><a>")});
  EXPECT_TRUE(Answer.Text.startsWith("In '")) << Answer.Text.toStdString();
  EXPECT_EQ(Tree()->model()->rowCount(), 0);
}

// Levels count from 1 at the top of the tree.
int LevelOf(QModelIndex Index) {
  // An invalid index counts as 0, a top-level item as 1 and its child as 2.
  int Level = 0;
  for (; Index.isValid(); Index = Index.parent())
    ++Level;
  return Level;
}

QString Levelled(int Level) { return "l" + QString::number(Level); }

// Tests for documents with a single item on each level. The items are named after their level,
// such as l3, so the name alone tells where the selection is.
class DeepTree : public ViewerWindow {
protected:
  void OpenLevels(int Depth) {
    Open({AddFile("deep.xml", [Depth] { return LevelsDocument(Depth); })});
    Tree()->setFocus();
  }

  // The selected item is at Level (each level has a name of its own), its details are shown
  // and its whole text is in view.
  testing::AssertionResult SelectedAndShown(int Level) const {
    // Checks the tree's current item, then the details, then the position, and names the first
    // that is wrong. Comparing the details as well catches a selection that moved without updating
    // them.
    const QModelIndex Current = Tree()->currentIndex();
    if (Current.data().toString() != Levelled(Level))
      return testing::AssertionFailure() << "selected " << Current.data().toString().toStdString();
    if (Text("Edit1") != Levelled(Level))
      return testing::AssertionFailure() << "details of " << Text("Edit1").toStdString();
    const QRect Row = Tree()->visualRect(Current);
    const QRect Shown = Tree()->viewport()->rect();
    // The right edge comes from the size hint because visualRect reaches to the end of the column,
    // however short or long the text is.
    const int Right = Row.left() + Tree()->sizeHintForIndex(Current).width();
    if (Row.left() < 0 || Right > Shown.width() || Row.top() < 0 || Row.bottom() > Shown.bottom())
      return testing::AssertionFailure() << "row at " << Row.left() << "," << Row.top() << " to "
                                         << Right << "," << Row.bottom() << " out of view";
    return testing::AssertionSuccess();
  }

  void Press(Qt::Key Key) { QTest::keyClick(Tree(), Key); }

  // Right goes down a level, Up back up a level, checked at each level on the way.
  void WalkDown(int From, int To) {
    for (int Level = From + 1; Level <= To; ++Level) {
      // One press per level is enough because an item unfolds as it is selected, so Right moves
      // straight on to its child.
      Press(Qt::Key_Right);
      ASSERT_TRUE(SelectedAndShown(Level)) << "Right to level " << Level;
    }
  }
  void WalkUp(int From, int To) {
    for (int Level = From - 1; Level >= To; --Level) {
      // With one item on each level, the row above is the parent, so Up climbs exactly one level.
      Press(Qt::Key_Up);
      ASSERT_TRUE(SelectedAndShown(Level)) << "Up to level " << Level;
    }
  }
  // Left on an expanded item folds it, the next Left goes to the parent, and Right back down
  // to the item, which unfolds as it is selected.
  void ExpectLeftFoldsThenGoesUp(int Level) {
    // Asked before any key moves the selection. The deepest item has nothing to fold, so there the
    // first Left already goes to the parent.
    const bool HasChildren = Tree()->model()->rowCount(Tree()->currentIndex()) > 0;
    if (HasChildren) {
      Press(Qt::Key_Left);
      ASSERT_TRUE(SelectedAndShown(Level));
      EXPECT_FALSE(Tree()->isExpanded(Tree()->currentIndex()));
    }
    Press(Qt::Key_Left);
    ASSERT_TRUE(SelectedAndShown(Level - 1));
    Press(Qt::Key_Right);
    ASSERT_TRUE(SelectedAndShown(Level));
    if (HasChildren) {
      EXPECT_TRUE(Tree()->isExpanded(Tree()->currentIndex()));
    }
  }
};

TEST_F(DeepTree, EveryLevelOfThreeHundredIsReachedByKeysAndScrolledIntoView) {
  OpenLevels(300);
  ASSERT_TRUE(SelectedAndShown(1));
  WalkDown(1, 300);
  Press(Qt::Key_Right);  // the deepest item has no children: nothing moves
  ASSERT_TRUE(SelectedAndShown(300));
  // At level 300 the indentation is wider than the view, so it must have scrolled sideways; once
  // back at level 1 the value must be 0 again.
  EXPECT_GT(Tree()->horizontalScrollBar()->value(), 0);
  SaveScreenshot(*Window, "deep-tree-level-300.png");
  WalkUp(300, 1);
  EXPECT_EQ(Tree()->horizontalScrollBar()->value(), 0);
  WalkDown(1, 5);
  ExpectLeftFoldsThenGoesUp(5);
}

// Past the levels a view can show, the view shows the deep part below an ancestor and keeps
// the keys working across that boundary, down and up.
TEST_F(DeepTree, KeysWorkTheSameAtLevelOneHundredThousand) {
  constexpr int Depth = 100'000;
  OpenLevels(Depth);
  // Goes far enough down for the view to start hiding upper levels, which the heading then
  // announces.
  WalkDown(1, 1'050);
  auto* Heading = Find<QLabel>("TreeHeading");
  EXPECT_TRUE(Heading->isVisible()) << "the hidden levels above are named";
  // The first shown item is the child of the view's root index. With the whole tree shown that
  // root is invalid and the result is 1, so more than 1 proves that levels are hidden.
  const int TopLevel = LevelOf(Tree()->model()->index(0, 0, Tree()->rootIndex()));
  EXPECT_GT(TopLevel, 1);
  EXPECT_TRUE(Heading->text().startsWith(QString("Level %1 and below").arg(TopLevel)))
      << Heading->text().toStdString();
  // The heading takes exactly the place of the tree's header.
  EXPECT_EQ(Heading->geometry(), Tree()->header()->geometry());
  // Home must lead to the top of the document, not just to the first item of the part shown.
  Press(Qt::Key_Home);
  ASSERT_TRUE(SelectedAndShown(1));
  EXPECT_FALSE(Heading->isVisible());
  // Select far down as a click would, then go on by keys to the end and back up.
  QModelIndex Deep = Tree()->model()->index(0, 0);
  // Builds the index through the model alone, without touching the view: from level 1 to level
  // 100,000 - 600 = 99,400.
  for (int Level = 2; Level <= Depth - 600; ++Level)
    Deep = Tree()->model()->index(0, 0, Deep);
  Tree()->setCurrentIndex(Deep);
  ASSERT_TRUE(SelectedAndShown(Depth - 600));
  // The root index is remembered because the next 600 levels down must make the view choose a
  // deeper one.
  const QModelIndex Root = Tree()->rootIndex();
  WalkDown(Depth - 600, Depth);
  EXPECT_NE(Tree()->rootIndex(), Root) << "the walk down did not pass the shown levels";
  Press(Qt::Key_Right);
  ASSERT_TRUE(SelectedAndShown(Depth));
  ExpectLeftFoldsThenGoesUp(Depth);
  const QModelIndex DeepRoot = Tree()->rootIndex();
  // Climbs 1,100 levels, from 100,000 to 98,900, enough to cross the upper end of the shown part.
  WalkUp(Depth, Depth - 1'100);
  EXPECT_NE(Tree()->rootIndex(), DeepRoot) << "the walk up did not pass the shown levels";
  ExpectLeftFoldsThenGoesUp(Depth - 1'100);
  // The next document shows from the top.
  Load(AddFile("kinds.xml", KindsDocument));
  // An invalid root index means that the view shows the model from its top level again.
  EXPECT_FALSE(Tree()->rootIndex().isValid());
  EXPECT_FALSE(Heading->isVisible());
  EXPECT_EQ(Tree()->model()->rowCount(), 3);
  EXPECT_EQ(Tree()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ViewerWindow, DetailsCanBeSelectedAndCopiedButNotTyped) {
  Open({AddFile("kinds.xml", KindsDocument)});
  for (const char* Name : {"Edit1", "Edit2"}) {
    SCOPED_TRACE(Name);
    auto* Edit = Find<QLineEdit>(Name);
    const QString Shown = Edit->text();
    // With an empty field, the Backspace and copy checks below would prove nothing.
    ASSERT_FALSE(Shown.isEmpty());
    Edit->setFocus();
    QTest::keyClicks(Edit, "typed");
    QTest::keyClick(Edit, Qt::Key_Backspace);
    EXPECT_EQ(Edit->text(), Shown);
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_C, Qt::ControlModifier);
    // The two fields show different texts, so a copy left over from Edit1 cannot pass for that of
    // Edit2.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Shown);
  }
}

// A document whose element has a value from the DTD's default and a value too long to show.
constexpr const char* DefaultsDocument =
    "<!DOCTYPE r SYSTEM 'none.dtd' [\n"
    "<!ATTLIST r a CDATA 'from the DTD' zz CDATA #IMPLIED long CDATA #IMPLIED>\n"
    "<!ENTITY e 'text of e'>\n"
    "<!NOTATION gif PUBLIC '-//S//GIF'>\n"
    "]><r zz='1' long='";

TEST_F(ViewerWindow, AttributeListMarksDefaultsShowsLongValuesAndSortsOnClick) {
  const QString Long = QString(40, 'v') + QString(40, 'w');
  // DefaultsDocument stops inside the opened value of the attribute long. Each test supplies the
  // rest: the value, its closing quote and the end of the element.
  OpenReading({Scratch.File("defaults.xml",
                            DefaultsDocument + Long.toStdString() + "'>&e;</r>")});
  // Row 0 is the document type and is selected after loading; the element r is row 1.
  ClickItem(Tree()->model()->index(1, 0));
  ASSERT_EQ(Text("Edit1"), "r");
  using TRowList = std::vector<std::vector<QString>>;
  // The element does not write a at all; its row comes from the default in the ATTLIST
  // declaration.
  EXPECT_EQ(Rows(), (TRowList{{"a", "from the DTD"}, {"zz", "1"}, {"long", Long}}));
  EXPECT_TRUE(List()->topLevelItem(0)->font(1).italic());
  EXPECT_FALSE(List()->topLevelItem(1)->font(1).italic());

  // Leaves about 300 pixels to the right pane, too few for the value of 80 letters.
  Find<QSplitter>("Splitter1")->setSizes({600, 300});
  auto ToolTipAt = [&](int Row) {
    const QPoint At = List()->visualRect(List()->model()->index(Row, 1)).center();
    QHelpEvent Event(QEvent::ToolTip, At, List()->viewport()->mapToGlobal(At));
    QApplication::sendEvent(List()->viewport(), &Event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(ToolTipAt(1), "");
  EXPECT_EQ(ToolTipAt(2), Long);
  // A default value is explained in its tooltip, whereas the short written value in row 1 has
  // none.
  EXPECT_TRUE(ToolTipAt(0).contains("default")) << ToolTipAt(0).toStdString();
  QToolTip::hideText();
  Find<QSplitter>("Splitter1")->setSizes({300, 600});
  SaveScreenshot(*Window, "attribute-list-with-default.png");

  // Clicks 10 pixels inside the section, because a press on its edge would start resizing the
  // column instead of sorting.
  auto ClickHeader = [&](int Column) {
    QHeaderView* Header = List()->header();
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {},
                      QPoint(Header->sectionViewportPosition(Column) + 10, Header->height() / 2));
  };
  ClickHeader(0);
  // The first click sorts by name ascending, which differs from the initial a, zz, long; the
  // second click reverses it.
  EXPECT_EQ(Rows(), (TRowList{{"a", "from the DTD"}, {"long", Long}, {"zz", "1"}}));
  ClickHeader(0);
  EXPECT_EQ(Rows(), (TRowList{{"zz", "1"}, {"long", Long}, {"a", "from the DTD"}}));
  ClickHeader(1);
  // Another column starts ascending again: "1" comes before "from the DTD", and that before the
  // row of v's.
  EXPECT_EQ(Rows(), (TRowList{{"zz", "1"}, {"a", "from the DTD"}, {"long", Long}}));
  // The chosen order holds for the next node shown.
  ClickItem(Tree()->model()->index(0, 0));
  ClickItem(Tree()->model()->index(1, 0));
  EXPECT_EQ(Rows(), (TRowList{{"zz", "1"}, {"a", "from the DTD"}, {"long", Long}}));
  EXPECT_TRUE(List()->topLevelItem(1)->font(1).italic()) << "the mark goes with its row";
}

TEST_F(ViewerWindow, DocumentTypeDetailsListItsDeclarations) {
  OpenReading({Scratch.File("doctype.xml", std::string(DefaultsDocument) + "x'>&e;</r>")});
  // This r is the name of the document type in row 0, not the element of the same name; the rows
  // below are its declarations.
  ASSERT_EQ(Text("Edit1"), "r");
  EXPECT_EQ(Rows(), (std::vector<std::vector<QString>>{{"System ID", "none.dtd"},
                                                       {"ENTITY e", "text of e"},
                                                       {"NOTATION gif", "PUBLIC \"-//S//GIF\""}}));
  SaveScreenshot(*Window, "document-type-details.png");
}

TEST_F(ViewerWindow, SplitterKeepsItsShareAndBothPanesStayUsableWhenSmall) {
  Open({AddFile("kinds.xml", KindsDocument)});
  auto* Splitter = Find<QSplitter>("Splitter1");
  auto* Panel2 = Find<QWidget>("Panel2");
  // The tree's part of both panes without the handle, measured anew at each call.
  auto Share = [&] { return double(Tree()->width()) / (Tree()->width() + Panel2->width()); };
  const double Before = Share();
  Window->resize(1500, 900);
  // Lets the layout carry out the resize before widths are read.
  QApplication::processEvents();
  EXPECT_NEAR(Share(), Before, 0.005);
  // The share is about 457 / 934 = 0.489, which gives the tree roughly 731 of the 1495 pixels
  // beside the handle.
  EXPECT_GT(Tree()->width(), 700);

  QSplitterHandle* Handle = Splitter->handle(1);
  EXPECT_TRUE(Handle->isVisible());
  EXPECT_EQ(Handle->width(), 5);
  const QImage Drawn = Handle->grab().toImage();
  // Compares the left edge with the middle column at half height; a handle painted in one plain
  // colour would give equal pixels.
  EXPECT_NE(Drawn.pixel(0, Drawn.height() / 2), Drawn.pixel(2, Drawn.height() / 2))
      << "the handle is drawn, not blank";

  Window->resize(400, 300);
  QApplication::processEvents();
  // The size is taken over unchanged only if no minimum size of the contents is larger than 400 by
  // 300.
  EXPECT_EQ(Window->size(), QSize(400, 300));
  EXPECT_GE(Tree()->width(), 100);
  EXPECT_GE(Panel2->width(), 150);
  // Room for at least three rows of the tree, measured by the height of its first row.
  EXPECT_GE(Tree()->viewport()->height(), 3 * Tree()->visualRect(Tree()->model()->index(0, 0)).height());
  EXPECT_GE(List()->viewport()->height(), 40);
  for (const char* Name : {"Edit1", "Edit2", "BitBtn1"}) {
    QWidget* W = Find<QWidget>(Name);
    EXPECT_TRUE(W->isVisible()) << Name;
    // Maps the control's top left corner to window coordinates, since its own position is relative
    // to its parent, and requires the whole rectangle to lie inside.
    EXPECT_TRUE(Window->rect().contains(QRect(W->mapTo(Window.get(), QPoint()), W->size())))
        << Name << " runs outside the window";
  }
}

}  // namespace
}  // namespace skarvel
