// XPath on arbitrary bytes: the first byte chooses the reader's options (bit 0 namespaces, bit
// 1 expanded entities, bit 2 validation), the text up to the first newline is the expression
// and the rest the document, loaded as far as it is well-formed. Compiling may raise
// EXPathError; evaluating may raise EXPathError, or EXPathCancelled when the evaluation runs
// past its time (a watchdog sets the cancel flag, so slow but legitimate expressions such as
// //*//*//* end the run as cancellations, not timeouts). Nothing else may escape.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common.h"
#include "xmlutils/strutils.h"
#include "xpath/xpath.h"

using namespace skarvel;

namespace {

// Sets the flag after a while unless stopped first.
class TWatchdog {
public:
  explicit TWatchdog(std::atomic<bool>& Flag)
      : FThread([this, &Flag] {
          std::unique_lock<std::mutex> Lock(FMutex);
          if (!FDone.wait_for(Lock, std::chrono::seconds(2), [this] { return FStop; }))
            Flag = true;
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FStop = true;
    }
    FDone.notify_one();
    FThread.join();
  }

private:
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return -1;
  std::string In(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  size_t Cut = In.find('\n');
  std::string Expr = In.substr(0, Cut);
  std::string Xml = Cut == std::string::npos ? std::string("<r/>") : In.substr(Cut + 1);

  std::unique_ptr<TXPathExpression> Compiled;
  try {
    Compiled = std::make_unique<TXPathExpression>(UTF8ToUTF16(Expr),
                                                  TXPathNamespaces{{u"p", u"urn:p"}, {u"q", u""}});
  } catch (const EXPathError&) {
    return 0;
  }

  TDOMParser Parser;
  Parser.Options.Namespaces = Data[0] & 1;
  Parser.Options.ExpandEntities = Data[0] & 2;
  Parser.Options.Validate = Data[0] & 4;
  TMemoryStream Stream(Xml);
  TXMLDocument* Raw = nullptr;
  try {
    Parser.ParseStream(Stream, fuzz::BaseURI(), Raw);
  } catch (const EXMLReadError&) {
  }
  std::unique_ptr<TXMLDocument> Doc(Raw);
  if (!Doc) return 0;

  std::atomic<bool> Cancel{false};
  TWatchdog Watchdog(Cancel);
  TXPathVariables Vars{{u"n", TXPathValue(2.0)}, {u"s", TXPathValue(DOMString(u"a"))}};
  try {
    TXPathValue V = Compiled->Evaluate(Doc.get(), Vars, &Cancel);
    V.AsString();
    V.AsNumber();
    if (V.Kind() == xvNodeSet) {
      TNodePathBuilder Paths;
      for (const TXPathNode& N : V.Nodes()) {
        StringValue(N);
        if (!N.IsNamespace()) {
          Paths.GetPath(N.Node);
          Compiled->Evaluate(N.Node, Vars, &Cancel);
        }
        if (Cancel) break;
      }
    }
  } catch (const EXPathError&) {
  } catch (const EXPathCancelled&) {
  }
  return 0;
}
