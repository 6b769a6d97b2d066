// Load-to-tree time of the viewer window under the offscreen platform.
//
//   bench_viewer_load [benchmark options] [FILE...]
//
// FillTree: a document built in memory is put into the window's tree (ParseDoc and the first
// details), the window repainted. With the reader present, for each FILE: Parse reads it alone,
// LoadToTree presses "Load" in the window (release of the old document, the read, the tree,
// the details, the repaint), Navigate jumps to the end of the loaded tree and back. Files come
// e.g. from ../shared/bench/gen_corpus.py.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <string>
#include <vector>

#include "dom/dom.h"
#include "viewer/application.h"
#include "viewer/fileloading.h"
#include "viewer/qtwidgets.h"
#include "viewer/skarvelwindow.h"
#include "xmlutils/strutils.h"
#include "xmlread/xmlread.h"

namespace skarvel {
namespace {

// Records of an order export: Count records of seven nodes each.
TXMLDocument* RecordsDocument(int Count) {
  auto* Doc = new TXMLDocument();
  TDOMElement* Root = Doc->CreateElement(u"orders");
  Doc->AppendChild(Root);
  for (int I = 0; I < Count; ++I) {
    TDOMElement* Order = Doc->CreateElement(u"order");
    TDOMAttr* Id = Doc->CreateAttribute(u"id");
    Id->SetNodeValue(u"o" + UTF8ToUTF16(std::to_string(I)));
    Order->SetAttributeNode(Id);
    Root->InternalAppend(Order);
    for (const char16_t* Field : {u"customer", u"city", u"total"}) {
      TDOMElement* E = Doc->CreateElement(Field);
      E->InternalAppend(Doc->CreateTextNode(u"value"));
      Order->InternalAppend(E);
    }
  }
  return Doc;
}

void Repaint(QWidget& Window) {
  Window.repaint();
  QCoreApplication::processEvents();
}

void FillTree(benchmark::State& State) {
  TExceptionHandler Handler;
  TXMLDocument* Next = nullptr;
  TSkarvelWindow Window(
      Handler,
      [&](TXMLDocument*& Doc, const std::string&) {
        Doc = Next;
        return std::vector<std::string>();
      },
      {});
  Window.show();
  // Any existing file passes the form's existence test; the loader ignores the name.
  Window.findChild<QLineEdit*>()->setText(QCoreApplication::applicationFilePath());
  auto* Load = Window.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
  const int Records = static_cast<int>(State.range(0));
  for (auto _ : State) {
    State.PauseTiming();
    Window.close();  // releases the previous document outside the measurement
    Window.show();
    Next = RecordsDocument(Records);
    State.ResumeTiming();
    Load->click();
    Repaint(Window);
  }
  State.counters["nodes"] = Records * 7.0 + 1;
}
BENCHMARK(FillTree)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Parse(benchmark::State& State, const std::string& FileName) {
  for (auto _ : State) {
    TXMLDocument* Doc = nullptr;
    ReadXMLFile(Doc, FileName);
    delete Doc;
  }
}

void LoadToTree(benchmark::State& State, const std::string& FileName) {
  TExceptionHandler Handler;
  TSkarvelWindow Window(Handler, ReadXMLFileWithWarnings, {});
  Window.show();
  Window.findChild<QLineEdit*>()->setText(QString::fromStdString(FileName));
  auto* Load = Window.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
  for (auto _ : State) {
    Load->click();
    Repaint(Window);
  }
  State.counters["nodes"] =
      static_cast<double>(Window.findChild<TQtTreeView*>()->Model().ItemCount());
}

// After a load: jumping from the first row to the last child of the expanded document element
// and back, each with a repaint and the details, as a user goes through a big document.
void Navigate(benchmark::State& State, const std::string& FileName) {
  TExceptionHandler Handler;
  TSkarvelWindow Window(Handler, ReadXMLFileWithWarnings, {FileName});
  Window.show();
  auto* Tree = Window.findChild<TQtTreeView*>();
  QAbstractItemModel* Model = Tree->model();
  Tree->expand(Model->index(Model->rowCount() - 1, 0));
  Tree->setFocus();
  for (auto _ : State) {
    for (Qt::Key Key : {Qt::Key_End, Qt::Key_Home}) {
      QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
      QCoreApplication::sendEvent(Tree, &Press);
      Repaint(Window);
    }
  }
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication App(argc, argv);
  skarvel::InitApplication(App);
  benchmark::Initialize(&argc, argv);
  for (int I = 1; I < argc; ++I) {
    const std::string FileName = argv[I];
    benchmark::RegisterBenchmark(("Parse/" + FileName).c_str(), skarvel::Parse, FileName)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LoadToTree/" + FileName).c_str(), skarvel::LoadToTree, FileName)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Navigate/" + FileName).c_str(), skarvel::Navigate, FileName)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
