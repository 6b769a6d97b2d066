// Watching a load: the progress handler sees the document's bytes as they are read, and the
// cancel flag ends a load, from the same thread or another, with ELoadCancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

// A document of about Bytes bytes: many small elements.
std::string BigDocument(size_t Bytes) {
  std::string Xml = "<r>";
  for (int I = 0; Xml.size() < Bytes; ++I)
    Xml += "<e n='" + std::to_string(I) + "'>text " + std::to_string(I) + "</e>\n";
  return Xml + "</r>";
}

// Hands out its bytes as a memory stream does and calls Hook before every read after the
// first, with the number of reads so far.
class THookedStream : public TStream {
public:
  THookedStream(std::string Data, std::function<void(int)> Hook) : FInner(std::move(Data)), FHook(std::move(Hook)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    if (FReads > 0)
      FHook(FReads);
    ++FReads;
    return FInner.Read(Buffer, Count);
  }
  int FReads = 0;

private:
  TMemoryStream FInner;
  std::function<void(int)> FHook;
};

TEST(LoadProgress, ReportsTheBytesReadOncePerBlockUpToTheWholeDocument) {
  const std::string Xml = BigDocument(50000);
  std::vector<int64_t> Seen;
  TDOMParser Parser;
  Parser.Options.OnProgress = [&](int64_t Bytes) { Seen.push_back(Bytes); };
  TLoadResult R = LoadWith(Parser, Xml, "file:///big.xml");
  ASSERT_FALSE(R.Failed) << R.What;
  ASSERT_FALSE(Seen.empty());
  // The first block is read before the reader takes the source over.
  for (size_t I = 0; I < Seen.size(); ++I)
    EXPECT_EQ(Seen[I], std::min<int64_t>(int64_t(I + 2) * 4096, int64_t(Xml.size()))) << I;
  EXPECT_EQ(Seen.back(), int64_t(Xml.size()));
}

// The bytes of the external subset and of external entities are not the document's.
TEST(LoadProgress, CountsOnlyTheDocumentsOwnBytes) {
  TTempFolder Folder;
  std::string Padding(20000, ' ');
  Folder.Write("big.dtd", "<!ELEMENT r ANY>" + Padding + "<!ENTITY ext SYSTEM 'ext.xml'>");
  Folder.Write("ext.xml", "<x>" + std::string(20000, 'x') + "</x>");
  std::string Body = BigDocument(9000);
  Body.insert(Body.size() - 4, "&ext;");
  std::string Path = Folder.Write("doc.xml", "<!DOCTYPE r SYSTEM 'big.dtd'>" + Body);
  for (bool Expand : {false, true}) {
    std::vector<int64_t> Seen;
    TDOMParser Parser;
    Parser.Options.ExpandEntities = Expand;
    Parser.Options.OnProgress = [&](int64_t Bytes) { Seen.push_back(Bytes); };
    TXMLDocument* Raw = nullptr;
    Parser.ParseFile(Path, Raw);
    std::unique_ptr<TXMLDocument> Doc(Raw);
    ASSERT_EQ(Seen.size(), 2u) << Expand;
    EXPECT_EQ(Seen[0], 8192);
    EXPECT_EQ(Seen[1], int64_t(std::filesystem::file_size(Path)));
  }
}

TEST(LoadCancel, ASetFlagEndsTheLoadAtTheNextBlockWithAPartialDocument) {
  const std::string Xml = BigDocument(100000);
  std::atomic<bool> Cancel{false};
  bool HandlerSawIt = false;
  TDOMParser Parser;
  Parser.Options.Cancel = &Cancel;
  Parser.OnError = [&](EXMLReadError&) { HandlerSawIt = true; };
  THookedStream Stream(Xml, [&](int Reads) { Cancel = Reads == 5; });
  TXMLDocument* Raw = nullptr;
  try {
    Parser.ParseStream(Stream, "file:///big.xml", Raw);
    ADD_FAILURE() << "not cancelled";
  } catch (const ELoadCancelled& E) {
    EXPECT_STREQ(E.what(), "Loading was cancelled");
  }
  std::unique_ptr<TXMLDocument> Doc(Raw);
  EXPECT_FALSE(HandlerSawIt);
  EXPECT_EQ(Stream.FReads, 6);  // the block read while the flag was set is the last
  ASSERT_NE(Doc, nullptr);
  TDOMElement* Root = Doc->GetDocumentElement();
  ASSERT_NE(Root, nullptr);
  size_t Children = Root->GetChildNodes()->GetCount();
  EXPECT_GT(Children, 100u);
  EXPECT_LT(Children, 2000u);
}

// Inside an external entity read by a nested reader the flag is seen as well, and the
// cancellation is not turned into an error about the entity. The flag is set by the validity
// error on the undeclared root, before the entity is read; the document itself is one block.
TEST(LoadCancel, StopsInsideAnExternalEntity) {
  TTempFolder Folder;
  Folder.Write("ext.xml", BigDocument(60000));
  std::atomic<bool> Cancel{false};
  TDOMParser Parser;
  Parser.Options.Cancel = &Cancel;
  Parser.Options.Validate = true;
  Parser.OnError = [&](EXMLReadError&) { Cancel = true; };
  std::string Path = Folder.Write("doc.xml", "<!DOCTYPE d [<!ENTITY ext SYSTEM 'ext.xml'>]><d>&ext;</d>");
  TXMLDocument* Raw = nullptr;
  EXPECT_THROW(Parser.ParseFile(Path, Raw), ELoadCancelled);
  delete Raw;
}

// The flag set from another thread while the load runs there: the loading thread is held in
// the middle of the document until the flag is set, so no timing is involved. The document
// loaded before stays as it was.
TEST(LoadCancel, FromAnotherThreadWhileTheLoadRuns) {
  TLoadResult Earlier = LoadText("<earlier><kept/></earlier>");
  const std::string Xml = BigDocument(200000);
  std::atomic<bool> Cancel{false};
  std::mutex M;
  std::condition_variable CV;
  bool Reached = false;
  THookedStream Stream(Xml, [&](int Reads) {
    if (Reads != 10)
      return;
    std::unique_lock Lock(M);
    Reached = true;
    CV.notify_all();
    CV.wait(Lock, [&] { return Cancel.load(); });
  });
  std::vector<int64_t> Seen;
  TDOMParser Parser;
  Parser.Options.Cancel = &Cancel;
  Parser.Options.OnProgress = [&](int64_t Bytes) { Seen.push_back(Bytes); };
  TXMLDocument* Raw = nullptr;
  bool Cancelled = false;
  std::thread Worker([&] {
    try {
      Parser.ParseStream(Stream, "file:///big.xml", Raw);
    } catch (const ELoadCancelled&) {
      Cancelled = true;
    }
  });
  {
    std::unique_lock Lock(M);
    CV.wait(Lock, [&] { return Reached; });
    Cancel = true;
    CV.notify_all();
  }
  Worker.join();
  std::unique_ptr<TXMLDocument> Doc(Raw);
  EXPECT_TRUE(Cancelled);
  EXPECT_EQ(Stream.FReads, 11);
  EXPECT_EQ(Seen.size(), 9u);
  EXPECT_EQ(Render(Earlier.Doc.get()), "earlier{kept}");
}

}  // namespace
}  // namespace skarvel::testing
