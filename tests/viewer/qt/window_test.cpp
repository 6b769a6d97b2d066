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
  explicit TModalWatcher(std::function<void(QWidget*)> OnModal, int IntervalMs = 5)
      : FOnModal(std::move(OnModal)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (QWidget* Modal = QApplication::activeModalWidget()) {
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
  explicit TBoxAnswer(QMessageBox::StandardButton Button)
      : Watcher([this, Button](QWidget* Modal) {
          auto* Box = qobject_cast<QMessageBox*>(Modal);
          ASSERT_NE(Box, nullptr);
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
  ADD_FAILURE() << "unexpected modal window: "
                << (Box ? Box->text() : Modal->windowTitle()).toStdString();
  Modal->close();
}

QString Q(const char* Utf8) { return QString::fromUtf8(Utf8); }

class ViewerWindow : public ::testing::Test, protected TScratchDocuments {
protected:
  void Open(const std::vector<std::string>& Args = {}) {
    Window = std::make_unique<TSkarvelWindow>(Handler, Loader.Proc(), Args);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  }

  template <typename TWidget = QWidget>
  TWidget* Find(const char* Name) const {
    auto* Widget = Window->findChild<TWidget*>(QLatin1String(Name));
    EXPECT_NE(Widget, nullptr) << Name;
    return Widget;
  }
  QTreeView* Tree() const { return Find<QTreeView>("TreeView1"); }
  QTreeWidget* List() const { return Find<QTreeWidget>("ListView1"); }
  QString Text(const char* Edit) const { return Find<QLineEdit>(Edit)->text(); }
  QLineEdit* FileNameField() const {
    return Find<QWidget>("FileNameEdit1")->findChild<QLineEdit*>();
  }

  void OpenReading(const std::vector<std::string>& Args) {
    Window = std::make_unique<TSkarvelWindow>(Handler, ReadXMLFileWithWarnings, Args);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  }

  void Load(const std::string& FileName) {
    FileNameField()->setText(QString::fromStdString(FileName));
    Find<QPushButton>("BitBtn1")->click();
  }

  void ClickItem(const QModelIndex& Index) {
    Tree()->scrollTo(Index);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualRect(Index).center());
  }

  std::vector<std::vector<QString>> Rows() const {
    std::vector<std::vector<QString>> Out;
    for (int I = 0; I < List()->topLevelItemCount(); ++I)
      Out.push_back({List()->topLevelItem(I)->text(0), List()->topLevelItem(I)->text(1)});
    return Out;
  }

  TExceptionHandler Handler;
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
  EXPECT_GT(Find<QWidget>("Panel2")->width(), 400);
  EXPECT_LE(Find<QWidget>("Panel1")->height(), 70);

  // The keyboard focus runs through the controls in their tab order.
  std::vector<QString> Chain;
  QWidget* W = Tree();
  do {
    if ((W->focusPolicy() & Qt::TabFocus) && W->isVisibleTo(Window.get()))
      Chain.push_back(W->objectName().isEmpty()
                          ? W->parentWidget()->objectName() + "." + W->metaObject()->className()
                          : W->objectName());
    W = W->nextInFocusChain();
  } while (W != Tree());
  EXPECT_EQ(Chain,
            (std::vector<QString>{"TreeView1", "BitBtn1", "FileNameEdit1.QLineEdit",
                                  "FileNameEdit1.QToolButton", "ListView1", "Edit1", "Edit2"}));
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
  EXPECT_EQ(Loader.Calls, std::vector<std::string>{File});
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
  EXPECT_EQ(Rows(), (std::vector<std::vector<QString>>{{"b", "2"}, {"zz", "1"}, {"aaa", "3"}}));
  // Selecting expands the item.
  EXPECT_TRUE(Tree()->isExpanded(Tree()->model()->index(2, 0)));
}

TEST_F(ViewerWindow, KeyboardSelectionUpdatesTheDetails) {
  Open({AddFile("kinds.xml", KindsDocument)});
  Tree()->setFocus();
  QTest::keyClick(Tree(), Qt::Key_Down);
  EXPECT_EQ(Text("Edit1"), "pi");
  EXPECT_EQ(Text("Edit2"), "data");
  QTest::keyClick(Tree(), Qt::Key_Down);
  EXPECT_EQ(Text("Edit1"), "root");
  EXPECT_EQ(List()->topLevelItemCount(), 3);
  QTest::keyClick(Tree(), Qt::Key_Down);  // into the expanded root
  EXPECT_EQ(Text("Edit1"), "#text");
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
  Find<QSplitter>("Splitter1")->setSizes({150, 700});
  const QModelIndex Root = Tree()->model()->index(0, 0);
  auto ToolTipAt = [&](int Row) {
    const QPoint At = Tree()->visualRect(Tree()->model()->index(Row, 0, Root)).center();
    QHelpEvent Event(QEvent::ToolTip, At, Tree()->viewport()->mapToGlobal(At));
    QApplication::sendEvent(Tree()->viewport(), &Event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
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
  EXPECT_EQ(Tree()->currentIndex(), Model->index(0, 0));
  EXPECT_EQ(Text("Edit1"), "a");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
}

// Qt's own checker of item models walks the tree model through loads and selections.
TEST_F(ViewerWindow, TreeModelIsConsistentForQt) {
  static QStringList Complaints;
  Complaints.clear();
  const QtMessageHandler Previous =
      qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Text) {
        if (Type != QtDebugMsg && Type != QtInfoMsg)
          Complaints << Text;
      });
  Open({AddFile("kinds.xml", KindsDocument)});
  {
    QAbstractItemModelTester Tester(Tree()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    Load(AddFile("nested.xml", NestedDocument));
    ClickItem(Tree()->model()->index(0, 0));
    Load(AddFile("unicode.xml", UnicodeDocument));
    Load(Scratch.Path() + "/missing.xml");
  }
  qInstallMessageHandler(Previous);
  Complaints.removeIf([](const QString& Text) { return Text.contains("propagateSizeHints"); });
  EXPECT_TRUE(Complaints.isEmpty()) << Complaints.join('\n').toStdString();
}

TEST_F(ViewerWindow, NoFileToLoadIsSaidInTheStatusBarNotInABox) {
  const std::string Missing = Scratch.Path() + "/missing.xml";
  const std::pair<std::string, std::string> Cases[] = {
      {Missing, "No such file: " + Missing}, {Scratch.Path(), Scratch.Path() + " is a folder"}};
  Open();
  for (const auto& [Name, Message] : Cases) {
    Load(AddFile("kinds.xml", KindsDocument));
    EXPECT_EQ(Window->StatusBar()->currentMessage(), "");
    TModalWatcher Watcher([](QWidget* Modal) { Modal->close(); });
    Load(Name);
    QTest::qWait(20);
    EXPECT_EQ(Watcher.Seen, 0);
    EXPECT_EQ(Window->StatusBar()->currentMessage(), QString::fromStdString(Message));
    EXPECT_TRUE(Window->StatusBar()->isVisible());
    EXPECT_EQ(Window->Form().GetDoc(), nullptr);
    EXPECT_EQ(Tree()->model()->rowCount(), 0);
    EXPECT_EQ(Text("Edit1"), "");
  }
}

TEST_F(ViewerWindow, NonAsciiNamesAndTextAreShownIntact) {
  Open({AddFile("unicode.xml", UnicodeDocument)});
  const QModelIndex Root = Tree()->model()->index(0, 0);
  EXPECT_EQ(Root.data().toString(), Q("Gr\xC3\xB6\xC3\x9F"
                                      "e"));
  EXPECT_EQ(Text("Edit1"), Q("Gr\xC3\xB6\xC3\x9F"
                             "e"));
  EXPECT_EQ(Rows(), (std::vector<std::vector<QString>>{{Q("caf\xC3\xA9"), Q("na\xC3\xAFve")}}));
  ClickItem(Tree()->model()->index(0, 0, Root));
  EXPECT_EQ(Text("Edit2"), Q("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9D\x84\x9E"));
}

TEST_F(ViewerWindow, ReadingErrorShowsTheErrorBox) {
  struct TCase {
    QMessageBox::StandardButton Button;
    bool Terminated;
  };
  for (const TCase& Case : {TCase{QMessageBox::Ok, false}, TCase{QMessageBox::Abort, true}}) {
    SCOPED_TRACE(Case.Terminated ? "end the program" : "go on");
    TExceptionHandler Fresh;
    Window = std::make_unique<TSkarvelWindow>(Fresh, Loader.Proc(), std::vector<std::string>{});
    Window->show();
    const std::string Message = "In 'file:///bad.xml' (line 1 pos 4): broken";
    const std::string Bad = AddFile("bad.xml", NestedDocument, Message);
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
      QCoreApplication::exec();
    }
  }
}

TEST_F(ViewerWindow, FailedStartupLoadStillGivesTheWindow) {
  TBoxAnswer Answer(QMessageBox::Ok);
  Open({AddFile("bad.xml", NestedDocument, "broken")});
  EXPECT_EQ(Answer.Text, "broken");
  EXPECT_FALSE(Handler.Terminated());
  EXPECT_TRUE(Window->isVisible());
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
    Filters = Dialog->nameFilters();
    Folder = Dialog->directory().absolutePath();
    Dialog->selectFile(QString::fromStdString(File));
    static_cast<QDialog*>(Dialog)->accept();  // public there
  });
  Find<QWidget>("FileNameEdit1")->findChild<QToolButton*>()->click();
  EXPECT_EQ(Watcher.Seen, 1);
  EXPECT_EQ(Folder, QDir(QString::fromStdString(Scratch.Path())).absolutePath());
  ASSERT_EQ(Filters.size(), 2);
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
  Window->close();
  EXPECT_EQ(Window->Form().GetDoc(), nullptr);
  EXPECT_EQ(Tree()->model()->rowCount(), 0);
}

TEST_F(ViewerWindow, MillionDeepDocumentLoadsAndDisplays) {
  Open({AddFile("deep.xml", [] { return DeepDocument(1'000'000); })});
  QAbstractItemModel* Model = Tree()->model();
  ASSERT_EQ(Model->rowCount(), 1);
  QModelIndex Index = Model->index(0, 0);
  for (int Level = 1; Level < 200; ++Level) {
    ASSERT_EQ(Model->rowCount(Index), 1);
    Tree()->expand(Index);
    Index = Model->index(0, 0, Index);
  }
  // Too far indented to be clicked: move the current item as the keyboard would.
  Tree()->setCurrentIndex(Index);
  EXPECT_EQ(Text("Edit1"), "d");
  EXPECT_FALSE(Window->grab().isNull());
}


// The picture for the README: the example catalogue, its first book selected.
TEST_F(ViewerWindow, ScreenshotOfTheMainWindow) {
  OpenReading({SKARVEL_SOURCE_DIR "/examples/catalog.xml"});
  QAbstractItemModel* Model = Tree()->model();
  const QModelIndex Catalog = Model->index(Model->rowCount() - 1, 0);
  const QModelIndex Book = Model->index(0, 0, Catalog);
  ASSERT_EQ(Book.data().toString(), "book");
  Tree()->expand(Model->index(0, 0, Book));
  ClickItem(Book);
  Tree()->setFocus();
  QTest::qWait(20);
  const QString Dir = QStringLiteral(SKARVEL_BINARY_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(Dir));
  EXPECT_TRUE(Window->grab().save(Dir + "/main-window.png"));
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
  OpenReading({Scratch.File("open.xml", "<r><a>")});
  EXPECT_TRUE(Answer.Text.startsWith("In '")) << Answer.Text.toStdString();
  EXPECT_EQ(Tree()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace skarvel
