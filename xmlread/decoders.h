// Byte-to-UTF-16 decoders: the pluggable TDecoder record, the process-wide list of lookup
// functions an embedding program may change, and the four built-in decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skarvel {

// Decodes bytes into code units. On return InCnt holds the bytes not consumed and OutCnt the
// free units left. Result: units produced (> 0), 0 when nothing could be produced (input used
// up or incomplete, or no room), negative for malformed input (decoding stops at it).
using TDecodeProc = int32_t (*)(void* Context, const uint8_t* InBuf, int32_t& InCnt,
                                char16_t* OutBuf, int32_t& OutCnt);
using TCleanupProc = void (*)(void* Context);

struct TDecoder {
  void* Context = nullptr;
  TDecodeProc Decode = nullptr;
  TCleanupProc Cleanup = nullptr;
  // Set by a decoder that turns every input byte into one unit: the reader then knows the
  // byte offset of every unit.
  bool OneBytePerUnit = false;
};

// Fills Decoder and returns true when it supports the encoding named.
using TGetDecoderProc = bool (*)(const std::string& AEncoding, TDecoder& Decoder);

// Lookup functions for encodings beyond the built-in ones, asked in order. It holds the iconv
// lookup (decoders_iconv.h); an embedding program may put its own in front, or replace it.
extern std::vector<TGetDecoderProc> Decoders;

bool FindDecoder(const std::string& AEncoding, TDecoder& Decoder);
bool Is_8859_1(const std::string& AEncoding);

// The decoders reject U+0000: it can never occur in XML, and the reader's buffers use a 0 unit
// as their end sentinel. A sequence cut short by the end of the input is left unconsumed (the
// source decides whether more input completes it); a call with no input bytes produces nothing.
// UTF-16: a surrogate must be the first half of a pair and be followed by the second.
int32_t Decode_UCS2(void* Context, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf,
                    int32_t& OutCnt);
int32_t Decode_UCS2_Swapped(void* Context, const uint8_t* InBuf, int32_t& InCnt,
                            char16_t* OutBuf, int32_t& OutCnt);
int32_t Decode_8859_1(void* Context, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf,
                      int32_t& OutCnt);
// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
int32_t Decode_UTF8(void* Context, const uint8_t* InBuf, int32_t& InCnt, char16_t* OutBuf,
                    int32_t& OutCnt);

}  // namespace skarvel
