// Byte streams: reading files and descriptors to the end, short reads of pipes, and the error
// of a file that cannot be opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "xmlread/streams.h"

namespace skarvel {
namespace {

std::string ReadAllOf(TStream& S, int64_t Chunk) {
  std::string Out;
  std::string Buf(size_t(Chunk), '\0');
  for (;;) {
    int64_t N = S.Read(Buf.data(), Chunk);
    Out.append(Buf.data(), size_t(N));
    if (N < Chunk)
      return Out;
  }
}

TEST(Streams, MemoryStreamReadsInPiecesThenShort) {
  TMemoryStream S("abcdefg");
  char B[3];
  EXPECT_EQ(S.Read(B, 3), 3);
  EXPECT_EQ(std::string(B, 3), "abc");
  EXPECT_EQ(ReadAllOf(S, 3), "defg");
  EXPECT_EQ(S.Read(B, 3), 0);
}

// Small reads come from bytes read ahead, large ones straight from the file: reads of every
// size, across and beyond what is read ahead, give the file's bytes in order.
TEST(Streams, FileStreamReadsTheWholeFileInReadsOfAnySize) {
  std::string Name = ::testing::TempDir() + "skarvel_stream_test.bin";
  std::string Data;
  for (int I = 0; Data.size() < 300000; ++I)
    Data += std::to_string(I) + ",";
  std::ofstream(Name, std::ios::binary) << Data;
  for (int64_t Chunk : {int64_t(1), int64_t(4096), int64_t(70000), int64_t(1) << 20}) {
    TFileStream S(Name);
    EXPECT_EQ(ReadAllOf(S, Chunk), Data) << Chunk;
  }
  TFileStream S(Name);
  std::string Got;
  const int64_t Sizes[] = {3, 4096, 65533, 100000, 1, 0, 65536, 7};
  for (size_t I = 0; Got.size() < Data.size(); ++I) {
    std::string Buf(size_t(Sizes[I % std::size(Sizes)]), '\0');
    const int64_t N = S.Read(Buf.data(), int64_t(Buf.size()));
    ASSERT_TRUE(N == int64_t(Buf.size()) || Got.size() + size_t(N) == Data.size()) << I;
    Got.append(Buf.data(), size_t(N));
  }
  EXPECT_EQ(Got, Data);
  char B;
  EXPECT_EQ(S.Read(&B, 1), 0);
  std::remove(Name.c_str());
}

TEST(Streams, MissingFileRaisesEFOpenErrorNamingFileAndReason) {
  try {
    TFileStream S("/nonexistent/dir/file.xml");
    FAIL() << "no exception";
  } catch (const EFOpenError& E) {
    std::string M = E.what();
    EXPECT_NE(M.find("/nonexistent/dir/file.xml"), std::string::npos) << M;
    EXPECT_NE(M.find("No such file or directory"), std::string::npos) << M;
  }
}

TEST(Streams, DirectoryIsNotAFileToOpen) {
  try {
    TFileStream S(::testing::TempDir());
    FAIL() << "no exception";
  } catch (const EFOpenError& E) {
    EXPECT_NE(std::string(E.what()).find("Is a directory"), std::string::npos) << E.what();
  }
}

TEST(Streams, DescriptorOpenedWithCloseOnExec) {
  std::string Name = ::testing::TempDir() + "skarvel_cloexec_test.bin";
  std::ofstream(Name) << "a";
  TFileStream S(Name);
  EXPECT_TRUE(::fcntl(S.Handle(), F_GETFD) & FD_CLOEXEC);
  std::remove(Name.c_str());
}

// A pipe delivers what was written so far; the stream must keep reading until the count is
// complete or the writer closes.
TEST(Streams, PipeShortReadsAreJoined) {
  int Fds[2];
  ASSERT_EQ(::pipe(Fds), 0);
  std::string Data;
  for (int I = 0; I < 200; ++I)
    Data += std::to_string(I) + ",";
  std::thread Writer([&] {
    for (size_t I = 0; I < Data.size(); I += 7) {
      size_t N = std::min<size_t>(7, Data.size() - I);
      ASSERT_EQ(::write(Fds[1], Data.data() + I, N), ssize_t(N));
      std::this_thread::yield();
    }
    ::close(Fds[1]);
  });
  THandleOwnerStream S(Fds[0]);
  std::string Got = ReadAllOf(S, 256);
  Writer.join();
  EXPECT_EQ(Got, Data);
}

}  // namespace
}  // namespace skarvel
