// SipHash-1-3 over UTF-16 units and the per-process key.
#include "xmlutils/keyedhash.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "xmlutils/exception.h"

namespace skarvel {

namespace {

struct TSipKey {
  uint64_t K0;
  uint64_t K1;
};

// getrandom blocks only until the kernel's pool is first ready, long before any document is
// read; a kernel without it still has /dev/urandom.
TSipKey DrawKey() {
  uint64_t Words[2];
  auto* Bytes = reinterpret_cast<unsigned char*>(Words);
  size_t Got = 0;
  while (Got < sizeof(Words)) {
    ssize_t N = getrandom(Bytes + Got, sizeof(Words) - Got, 0);
    if (N < 0 && errno == EINTR)
      continue;
    int Error = N < 0 ? errno : 0;
    if (Error == ENOSYS) {
      int Handle = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      N = Handle < 0 ? -1 : ::read(Handle, Bytes + Got, sizeof(Words) - Got);
      Error = N < 0 ? errno : 0;
      if (Handle >= 0)
        ::close(Handle);
    }
    if (N <= 0)
      throw Exception(std::string("Cannot draw the hash key: ") + std::strerror(N < 0 ? Error : EIO));
    Got += size_t(N);
  }
  return {Words[0], Words[1]};
}

const TSipKey& ProcessKey() {
  static const TSipKey Key = DrawKey();
  return Key;
}

inline void SipRound(uint64_t& V0, uint64_t& V1, uint64_t& V2, uint64_t& V3) {
  V0 += V1;
  V1 = std::rotl(V1, 13);
  V1 ^= V0;
  V0 = std::rotl(V0, 32);
  V2 += V3;
  V3 = std::rotl(V3, 16);
  V3 ^= V2;
  V0 += V3;
  V3 = std::rotl(V3, 21);
  V3 ^= V0;
  V2 += V1;
  V1 = std::rotl(V1, 17);
  V1 ^= V2;
  V2 = std::rotl(V2, 32);
}

// Four units as the little-endian 64-bit word of their eight bytes.
inline uint64_t Word(const char16_t* P) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t W;
    std::memcpy(&W, P, sizeof(W));
    return W;
  } else {
    char16_t U[4];
    std::memcpy(U, P, sizeof(U));
    return uint64_t(U[0]) | uint64_t(U[1]) << 16 | uint64_t(U[2]) << 32 | uint64_t(U[3]) << 48;
  }
}

}  // namespace

uint64_t SipHash13(uint64_t K0, uint64_t K1, const char16_t* Units, size_t Len) {
  uint64_t V0 = K0 ^ 0x736f6d6570736575u;
  uint64_t V1 = K1 ^ 0x646f72616e646f6du;
  uint64_t V2 = K0 ^ 0x6c7967656e657261u;
  uint64_t V3 = K1 ^ 0x7465646279746573u;
  const char16_t* P = Units;
  for (const char16_t* End = Units + (Len & ~size_t(3)); P != End; P += 4) {
    const uint64_t M = Word(P);
    V3 ^= M;
    SipRound(V0, V1, V2, V3);
    V0 ^= M;
  }
  // The last word: the remaining units, and the length in bytes (mod 256) in the top byte.
  char16_t Rest[4] = {};
  if (Len & 3)  // an empty view may have no address at all
    std::memcpy(Rest, P, (Len & 3) * sizeof(char16_t));
  const uint64_t M = (Word(Rest) & 0xFFFFFFFFFFFFu) | uint64_t(Len * 2) << 56;
  V3 ^= M;
  SipRound(V0, V1, V2, V3);
  V0 ^= M;
  V2 ^= 0xff;
  SipRound(V0, V1, V2, V3);
  SipRound(V0, V1, V2, V3);
  SipRound(V0, V1, V2, V3);
  return V0 ^ V1 ^ V2 ^ V3;
}

uint64_t KeyedHash(uint64_t Seed, const char16_t* Units, size_t Len) {
  const TSipKey& Key = ProcessKey();
  return SipHash13(Key.K0 ^ Seed, Key.K1, Units, Len);
}

}  // namespace skarvel
