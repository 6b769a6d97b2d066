// POSIX descriptors and memory as byte streams.
#include "xmlread/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

// How long a FIFO opened as a file may go without a writer before the open gives up.
constexpr int FIFOWriterWaitMs = 5000;

// True when data or the end of it arrived within the wait: a writer came.
bool WaitForWriter(int Fd) {
  pollfd P{Fd, POLLIN, 0};
  int N;
  do {
    N = ::poll(&P, 1, FIFOWriterWaitMs);
  } while (N < 0 && errno == EINTR);
  return N > 0;
}

}  // namespace

int FileOpenRead(const std::string& FileName) {
  int Fd;
  do {
    // Not blocking: a blocking open of a FIFO waits for a writer without end.
    Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0)
    throw EFOpenError(Format("Cannot open file \"%s\": %s", {FileName, std::strerror(errno)}));
  // A directory opens for reading but cannot be read; refuse it here, like a missing file.
  struct stat Info{};
  if (::fstat(Fd, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    ::close(Fd);
    throw EFOpenError(Format("Cannot open file \"%s\": %s", {FileName, std::strerror(EISDIR)}));
  }
  if (S_ISFIFO(Info.st_mode) && !WaitForWriter(Fd)) {
    ::close(Fd);
    throw EFOpenError(Format("Cannot open file \"%s\": %s", {FileName, std::strerror(ETIMEDOUT)}));
  }
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  return Fd;
}

THandleOwnerStream::~THandleOwnerStream() {
  if (FHandle >= 0)
    ::close(FHandle);
}

int64_t THandleOwnerStream::ReadOnce(void* Buffer, size_t Count) {
  for (;;) {
    ssize_t N = ::read(FHandle, Buffer, Count);
    if (N >= 0)
      return N;
    if (errno != EINTR)
      throw EReadError(Format("Read error: %s", {std::strerror(errno)}));
  }
}

// read() may return short counts on pipes and terminals; the stream's contract is "fewer
// only at the end", so keep reading until then.
int64_t THandleOwnerStream::Read(void* Buffer, int64_t Count) {
  auto* P = static_cast<char*>(Buffer);
  const size_t Wanted = static_cast<size_t>(std::max<int64_t>(Count, 0));
  size_t Done = 0;
  while (Done < Wanted) {
    if (FAheadPos == FAheadEnd) {
      if (Wanted - Done >= AheadSize) {
        const int64_t N = ReadOnce(P + Done, Wanted - Done);
        if (N == 0)
          break;
        Done += size_t(N);
        continue;
      }
      if (!FAhead)
        FAhead = std::make_unique<char[]>(AheadSize);
      FAheadPos = 0;
      FAheadEnd = size_t(ReadOnce(FAhead.get(), AheadSize));
      if (FAheadEnd == 0)
        break;
    }
    const size_t N = std::min(Wanted - Done, FAheadEnd - FAheadPos);
    std::memcpy(P + Done, FAhead.get() + FAheadPos, N);
    FAheadPos += N;
    Done += N;
  }
  return int64_t(Done);
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FData.size())
    return 0;
  size_t N = std::min(static_cast<size_t>(Count), FData.size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, N);
  FPosition += N;
  return static_cast<int64_t>(N);
}

}  // namespace skarvel
