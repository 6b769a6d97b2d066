// Files that misbehave while or before they are read: changed, cut short, grown, removed or
// replaced during the read, unreadable, not files at all (folders, FIFOs, a descriptor whose
// reads fail). Each ends in a document or a clear error, never a hang or a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "dtdhelper.h"

namespace skarvel::testing {
namespace {

// A file stream that does something to its file once the first block has been read.
class TTamperedStream : public TFileStream {
public:
  TTamperedStream(const std::string& FileName, std::function<void()> Tamper)
      : TFileStream(FileName), FTamper(std::move(Tamper)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t N = TFileStream::Read(Buffer, Count);
    if (FTamper) {
      FTamper();
      FTamper = nullptr;
    }
    return N;
  }

private:
  std::function<void()> FTamper;
};

std::string LongDocument() {
  std::string Xml = "<d>";
  for (int I = 0; I < 100000; ++I)
    Xml += "<e n='" + std::to_string(I) + "'>text</e>\n";
  return Xml + "</d>\n";
}

TEST(FilesChangingWhileRead, EndInTheDocumentOrTheReadersError) {
  const std::string Xml = LongDocument();
  struct {
    const char* Name;
    std::function<void(const std::string& Path)> Tamper;
    bool Loads;  // the open descriptor still reads the original bytes
  } Cases[] = {
      {"removed", [](const std::string& P) { ::unlink(P.c_str()); }, true},
      {"replaced by rename",
       [](const std::string& P) {
         std::ofstream(P + ".new") << "<other/>";
         std::rename((P + ".new").c_str(), P.c_str());
       },
       true},
      {"cut short", [&](const std::string& P) { ASSERT_EQ(::truncate(P.c_str(), off_t(Xml.size() / 2)), 0); }, false},
      {"cut to nothing", [](const std::string& P) { ASSERT_EQ(::truncate(P.c_str(), 0), 0); }, false},
      {"overwritten in place",
       [&](const std::string& P) {
         std::fstream F(P, std::ios::in | std::ios::out | std::ios::binary);
         F.seekp(std::streamoff(Xml.size() / 2));
         F << "\xFF<&\x01</x>";
       },
       false},
      {"grown", [](const std::string& P) { std::ofstream(P, std::ios::app) << "<more/>"; }, false},
  };
  for (const auto& C : Cases) {
    TTempFolder Folder;
    const std::string Path = Folder.Write("doc.xml", Xml);
    TTamperedStream Stream(Path, [&] { C.Tamper(Path); });
    TXMLDocument* Raw = nullptr;
    bool Failed = false;
    try {
      TDOMParser().ParseStream(Stream, FilenameToURI(Path), Raw);
    } catch (const EXMLReadError&) {
      Failed = true;
    }
    std::unique_ptr<TXMLDocument> Doc(Raw);
    ASSERT_NE(Doc, nullptr) << C.Name;
    EXPECT_EQ(Failed, !C.Loads) << C.Name;
  }
}

// What cannot be opened as a document raises EFOpenError naming the file, with no document.
void ExpectOpenError(const std::string& Path, const std::string& Reason) {
  TXMLDocument* Doc = nullptr;
  try {
    ReadXMLFile(Doc, Path);
    ADD_FAILURE() << Path << " opened";
  } catch (const EFOpenError& E) {
    EXPECT_NE(std::string(E.what()).find(Path), std::string::npos) << E.what();
    EXPECT_NE(std::string(E.what()).find(Reason), std::string::npos) << E.what();
  }
  EXPECT_EQ(Doc, nullptr);
  delete Doc;
}

TEST(FilesNotReadable, MissingAndFolder) {
  TTempFolder Folder;
  ExpectOpenError(Folder.Path("missing.xml"), "No such file or directory");
  Folder.Write("dir/x", "");
  ExpectOpenError(Folder.Path("dir"), "Is a directory");
}

TEST(FilesNotReadable, NoReadPermission) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "permission bits do not stop reads by root";
  TTempFolder Folder;
  const std::string Locked = Folder.Write("locked.xml", "<d/>");
  ASSERT_EQ(::chmod(Locked.c_str(), 0), 0);
  ExpectOpenError(Locked, "Permission denied");
}

// An external DTD that cannot be read leaves the document to load without it.
TEST(FilesNotReadable, UnreadableExternalSubset) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "permission bits do not stop reads by root";
  TTempFolder Folder;
  ASSERT_EQ(::chmod(Folder.Write("locked.dtd", "<!ENTITY e 'x'>").c_str(), 0), 0);
  TLoadResult R = LoadText("<!DOCTYPE d SYSTEM 'locked.dtd'><d/>", {}, Folder.URI("doc.xml"));
  EXPECT_FALSE(R.Failed) << R.What;
}

// A descriptor that opens but whose reads fail: the stream's error reaches the caller.
TEST(FilesNotReadable, ReadErrorsAreRaised) {
  TXMLDocument* Doc = nullptr;
  EXPECT_THROW(ReadXMLFile(Doc, "/proc/self/mem"), EReadError);
  delete Doc;
}

// A FIFO named as the document is a stream like any other, read until its writer closes it;
// when no writer comes, the open gives up instead of waiting for ever. Named by a system
// identifier, it is never opened (the reader resolves only regular files).
class FilesFIFO : public ::testing::Test {
protected:
  void SetUp() override {
    FPath = FFolder.Path("fifo");
    ASSERT_EQ(::mkfifo(FPath.c_str(), 0600), 0);
  }
  TTempFolder FFolder;
  std::string FPath;
};

TEST_F(FilesFIFO, DocumentFromAWriter) {
  std::thread Writer([&] {
    int Fd = ::open(FPath.c_str(), O_WRONLY);
    ASSERT_GE(Fd, 0);
    const std::string Xml = "<d>through a pipe</d>";
    EXPECT_EQ(::write(Fd, Xml.data(), Xml.size()), ssize_t(Xml.size()));
    ::close(Fd);
  });
  TXMLDocument* Raw = nullptr;
  EXPECT_NO_THROW(ReadXMLFile(Raw, FPath));
  Writer.join();
  std::unique_ptr<TXMLDocument> Doc(Raw);
  ASSERT_NE(Doc, nullptr);
  EXPECT_EQ(Doc->GetDocumentElement()->GetTextContent(), u"through a pipe");
}

TEST_F(FilesFIFO, WriterThatWritesNothing) {
  std::thread Writer([&] {
    int Fd = ::open(FPath.c_str(), O_WRONLY);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
  });
  TXMLDocument* Raw = nullptr;
  try {
    ReadXMLFile(Raw, FPath);
    ADD_FAILURE() << "an empty stream loaded";
  } catch (const EXMLReadError& E) {
    EXPECT_EQ(E.FErrorMessage, "Root element is missing");
  }
  Writer.join();
  delete Raw;
}

TEST_F(FilesFIFO, NoWriterGivesUp) { ExpectOpenError(FPath, "timed out"); }

TEST_F(FilesFIFO, AsExternalSubsetIsNotOpened) {
  for (bool Validate : {false, true}) {
    TDOMParseOptions O;
    O.Validate = Validate;
    TLoadResult R = LoadText("<!DOCTYPE d SYSTEM 'fifo'><d/>", O, FFolder.URI("doc.xml"));
    EXPECT_FALSE(R.Failed) << R.What;
  }
}

}  // namespace
}  // namespace skarvel::testing
