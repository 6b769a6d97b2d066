// The keyed string hash for tables that document text fills: SipHash-1-3 over the UTF-16
// units, with a key drawn at random once per process. Without the key nobody can make many
// names share a hash value, so chains and probe sequences stay short whatever the document
// holds. The name table and the duplicate-attribute set switch to it when names collide
// (TTableHash); hash containers keyed by document strings use it throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace skarvel {

// SipHash-1-3 with the 128-bit key (K0, K1) of the bytes of Len units, each unit two bytes
// low byte first. The units are read as bytes, so they may be those of any object.
uint64_t SipHash13(uint64_t K0, uint64_t K1, const char16_t* Units, size_t Len);

// SipHash-1-3 under the process key, with Seed mixed into the key: a hash continued from
// another hash value (a local name after its namespace URI) is keyed by that value.
uint64_t KeyedHash(uint64_t Seed, const char16_t* Units, size_t Len);

inline uint64_t KeyedHash(std::u16string_view S) { return KeyedHash(0, S.data(), S.size()); }

// For unordered containers keyed by 16-bit strings or views of them.
struct TKeyedStringHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view S) const { return size_t(KeyedHash(S)); }
};

}  // namespace skarvel
