// Loading a document off the GUI thread: the reader runs in a worker thread with a progress
// handler and a cancel flag, collects every report, and hands the finished (or partial)
// document over whole to the thread that started it. The document is never touched by two
// threads: the worker lets go of it before the hand-over.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dom/dom.h"
#include "xmlread/xmlread.h"

namespace skarvel {

// One report of a load: a fatal error, a validity error or a warning.
struct TLoadReport {
  TErrorSeverity Severity = esFatal;
  std::string Message;  // the error text alone
  std::string URI;      // of the entity the position lies in; empty when not known
  int32_t Line = 0;
  int32_t Column = 0;
  std::string Text;     // the full message, with the entity and the position before the text
};

// What a load gives back. The receiver owns the document.
struct TLoadOutcome {
  std::string FileName;
  std::unique_ptr<TXMLDocument> Doc;  // partial after a fatal error or a cancel; may be null
  std::vector<TLoadReport> Reports;   // in the order they came, the fatal error last
  bool Failed = false;                // a fatal error (or a file that could not be opened)
  bool Cancelled = false;
  std::string ErrorText;              // the full message of the failure, as the error box shows it
};

// The report an exception of the reader stands for, its entity taken from the full message.
TLoadReport ReportOf(const EXMLReadError& E);

class TBackgroundLoader : public QObject {
public:
  explicit TBackgroundLoader(QObject* Parent = nullptr) : QObject(Parent) {}
  // Cancels a load still running and waits for it.
  ~TBackgroundLoader() override;

  // Starts loading FileName with Options in a new thread (a load still running is cancelled
  // first; its outcome is dropped). The handlers run on this object's thread.
  void Start(const std::string& FileName, const TDOMParseOptions& Options);
  // Asks the running load to stop: it ends at the reader's next refill (4096 bytes).
  void Cancel() { FCancel.store(true); }
  // Cancels the running load and waits for it; its outcome is dropped.
  void Stop();
  bool Running() const { return FRunning; }

  // Bytes read so far and the file's size, at most every half per cent.
  std::function<void(int64_t Bytes, int64_t Total)> OnProgress;
  std::function<void(std::shared_ptr<TLoadOutcome>)> OnFinished;

private:
  void Join();

  std::thread FWorker;
  std::atomic<bool> FCancel{false};
  bool FRunning = false;
  uint64_t FGeneration = 0;  // which start a hand-over belongs to
};

}  // namespace skarvel
