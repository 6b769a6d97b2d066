// The background loader: the worker thread and the queued hand-over.
#include "viewer/backgroundloader.h"

#include <QMetaObject>

#include <filesystem>
#include <system_error>

namespace skarvel {

TLoadReport ReportOf(const EXMLReadError& E) {
  return {E.FSeverity, E.FErrorMessage, E.FSystemID, E.FLine, E.FLinePos, E.Message()};
}

TBackgroundLoader::~TBackgroundLoader() {
  Cancel();
  Join();
}

void TBackgroundLoader::Stop() {
  Cancel();
  Join();
  ++FGeneration;
}

void TBackgroundLoader::Join() {
  if (FWorker.joinable())
    FWorker.join();
  FRunning = false;
}

void TBackgroundLoader::Start(const std::string& FileName, const TDOMParseOptions& Options) {
  Cancel();
  Join();
  FCancel.store(false);
  FRunning = true;
  const uint64_t Generation = ++FGeneration;
  std::error_code Err;
  const int64_t Total = int64_t(std::filesystem::file_size(FileName, Err));
  // Posts F to this object's thread; dropped when a newer load has started. The object
  // outlives the worker (its destructor joins it), and Qt drops calls queued for an object
  // that is gone.
  auto Post = [this, Generation](std::function<void(TBackgroundLoader&)> F) {
    QMetaObject::invokeMethod(
        this,
        [this, Generation, F = std::move(F)] {
          if (FGeneration == Generation)
            F(*this);
        },
        Qt::QueuedConnection);
  };
  FWorker = std::thread([this, FileName, Options, Total, Post] {
    auto Outcome = std::make_shared<TLoadOutcome>();
    Outcome->FileName = FileName;
    TDOMParser Parser;
    Parser.Options = Options;
    Parser.Options.Cancel = &FCancel;
    int64_t Step = std::max<int64_t>(Total / 200, 1), Next = 0;
    Parser.Options.OnProgress = [&](int64_t Bytes) {
      if (Bytes < Next)
        return;
      Next = Bytes + Step;
      Post([Bytes, Total](TBackgroundLoader& L) {
        if (L.OnProgress)
          L.OnProgress(Bytes, Total);
      });
    };
    Parser.OnError = [&](EXMLReadError& E) {
      if (E.FSeverity != esFatal)
        Outcome->Reports.push_back(ReportOf(E));
    };
    TXMLDocument* Raw = nullptr;
    try {
      Parser.ParseFile(FileName, Raw);
    } catch (const ELoadCancelled&) {
      Outcome->Cancelled = true;
    } catch (const EXMLReadError& E) {
      Outcome->Failed = true;
      Outcome->ErrorText = E.what();
      Outcome->Reports.push_back(ReportOf(E));
    } catch (const std::exception& E) {
      // The file could not be opened or read, a DOM error: no position to show.
      Outcome->Failed = true;
      Outcome->ErrorText = E.what();
      Outcome->Reports.push_back({esFatal, E.what(), "", 0, 0, E.what()});
    }
    Outcome->Doc.reset(Raw);
    // From here on the document belongs to the receiving thread.
    Post([Outcome](TBackgroundLoader& L) {
      L.Join();
      if (L.OnFinished)
        L.OnFinished(Outcome);
    });
  });
}

}  // namespace skarvel
