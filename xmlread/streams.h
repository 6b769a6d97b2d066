// Byte streams the reader decodes from: an abstract sequential read, a stream over a POSIX
// descriptor that closes it, a file stream opened read-only, and a stream over bytes in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xmlutils/exception.h"

namespace skarvel {

// A file could not be opened; the message names the file and the system's reason.
class EFOpenError : public Exception {
public:
  using Exception::Exception;
};

// A stream failed while reading; the message gives the system's reason.
class EReadError : public Exception {
public:
  using Exception::Exception;
};

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;
  // Reads up to Count bytes and returns how many arrived; fewer only at the end of the data.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
};

// Opens FileName for reading (close-on-exec) and returns the descriptor; raises EFOpenError,
// also for a directory.
int FileOpenRead(const std::string& FileName);

// Reads from a descriptor it owns and closes when destroyed. Small reads are served from
// bytes read ahead in large blocks: a system call for every few kilobytes costs more than
// the copy.
class THandleOwnerStream : public TStream {
public:
  explicit THandleOwnerStream(int Handle) : FHandle(Handle) {}
  ~THandleOwnerStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int Handle() const { return FHandle; }

private:
  static constexpr size_t AheadSize = 65536;
  // Reads once from the descriptor, at most Count bytes; 0 at the end of the data.
  int64_t ReadOnce(void* Buffer, size_t Count);
  int FHandle;
  std::unique_ptr<char[]> FAhead;
  size_t FAheadPos = 0, FAheadEnd = 0;
};

// A file opened read-only by name.
class TFileStream : public THandleOwnerStream {
public:
  explicit TFileStream(const std::string& FileName) : THandleOwnerStream(FileOpenRead(FileName)) {}
};

// Reads a copy of the bytes it was given.
class TMemoryStream : public TStream {
public:
  explicit TMemoryStream(std::string Data) : FData(std::move(Data)) {}
  int64_t Read(void* Buffer, int64_t Count) override;

private:
  std::string FData;
  size_t FPosition = 0;
};

}  // namespace skarvel
