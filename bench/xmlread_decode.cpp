// Decoding throughput of the reader's stream source in MB/s, next to a plain read of the same
// file: a 100 MB document of orders (mostly ASCII markup with names in other scripts), in UTF-8
// (Latin, Cyrillic and CJK names) and in UTF-16LE made from it, and with names each encoding
// can hold in windows-1252 and in Shift_JIS. The files are generated next to this program on
// its first run.
#include "xmlread/xmlread.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace skarvel;

namespace {

struct TBenchFile {
  const char* Label;
  const char* Encoding;       // the encoding of the file, as its declaration names it
  const char* Names[8];       // names in the orders, in UTF-8
  std::string FileName;
  int64_t Size = 0;
};

TBenchFile GFiles[] = {
    {"UTF-8", "UTF-8",
     {"Anna", "J\xC3\xBCrgen", "Zo\xC3\xAB", "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
      "\xE7\xBE\x8E\xE5\x92\xB2", "Felix", "S\xC3\xB8ren", "Grace"}, {}, 0},
    {"UTF-16", "UTF-16LE",
     {"Anna", "J\xC3\xBCrgen", "Zo\xC3\xAB", "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
      "\xE7\xBE\x8E\xE5\x92\xB2", "Felix", "S\xC3\xB8ren", "Grace"}, {}, 0},
    {"windows-1252", "windows-1252",
     {"Anna", "J\xC3\xBCrgen", "Zo\xC3\xAB", "Fran\xC3\xA7ois", "\xC3\x89lodie", "Felix", "S\xC3\xB8ren",
      "Grace"}, {}, 0},
    {"Shift_JIS", "Shift_JIS",
     {"\xE7\xBE\x8E\xE5\x92\xB2", "\xE5\xA4\xAA\xE9\x83\x8E", "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89",
      "Ken", "\xE3\x83\x8F\xE3\x83\xAB\xE3\x82\xAD", "\xE5\x81\xA5", "Mia",
      "\xE9\x88\xB4\xE6\x9C\xA8"}, {}, 0},
};

// The document in UTF-8, declared in Encoding.
std::string MakeDocument(const TBenchFile& F, int64_t Size) {
  std::string Doc = std::string("<?xml version=\"1.0\" encoding=\"") + F.Encoding + "\"?>\n<orders>\n";
  for (uint32_t I = 0; int64_t(Doc.size()) < Size; ++I)
    Doc += "  <order id=\"" + std::to_string(I) + "\" status=\"shipped\">\n    <customer>" + F.Names[I % 8] +
           " " + F.Names[(I / 8) % 8] + "</customer>\n    <total currency=\"EUR\">" + std::to_string(I % 997) +
           ".50</total>\n    <note>Deliver between 9 and 17 o'clock; ring twice &amp; wait.</note>\n  </order>\n";
  Doc += "</orders>\n";
  return Doc;
}

std::string Convert(const std::string& Text, const char* To) {
  iconv_t Conv = iconv_open(To, "UTF-8");
  if (Conv == iconv_t(-1))
    throw std::runtime_error(std::string("no conversion to ") + To);
  std::string Out(Text.size() * 2, '\0');
  char* In = const_cast<char*>(Text.data());
  size_t InLeft = Text.size();
  char* O = Out.data();
  size_t OutLeft = Out.size();
  if (iconv(Conv, &In, &InLeft, &O, &OutLeft) == size_t(-1))
    throw std::runtime_error(std::string("cannot convert to ") + To);
  iconv_close(Conv);
  Out.resize(Out.size() - OutLeft);
  return Out;
}

void GenerateFile(const TBenchFile& F, int64_t Size) {
  std::string Doc = MakeDocument(F, Size);
  std::ofstream Out(F.FileName, std::ios::binary);
  if (std::string(F.Encoding) == "UTF-8")
    Out << Doc;
  else if (std::string(F.Encoding) == "UTF-16LE")
    Out << "\xFF\xFE" << Convert(Doc, "UTF-16LE");
  else
    Out << Convert(Doc, F.Encoding);
}

// A reader whose only job is to own the pushed source.
class TDecodeReader : public TXMLTextReader {
public:
  TXMLCharSource* Open(const std::string& Name) {
    Initialize(new TXMLStreamInputSource(new TFileStream(Name), true));
    return FSource;
  }
  TWideCharBuf& Value() { return FValueBuf; }
};

void BM_PlainRead(benchmark::State& State, const TBenchFile* F) {
  std::string Buf(TXMLStreamInputSource::Capacity, '\0');
  for (auto _ : State) {
    TFileStream S(F->FileName);
    while (S.Read(Buf.data(), int64_t(Buf.size())) == int64_t(Buf.size())) {
    }
    benchmark::DoNotOptimize(Buf.data());
  }
  State.SetBytesProcessed(State.iterations() * F->Size);
}

// Bytes to UTF-16 in the source's window, every unit taken as it comes.
void BM_DecodeStreamSource(benchmark::State& State, const TBenchFile* F) {
  int64_t Units = 0;
  for (auto _ : State) {
    TDecodeReader R;
    TXMLCharSource* Src = R.Open(F->FileName);
    do {
      Units += Src->FBufEnd - Src->FBuf;
      Src->FBuf = Src->FBufEnd;
    } while (Src->Reload());
  }
  benchmark::DoNotOptimize(Units);
  State.SetBytesProcessed(State.iterations() * F->Size);
}

// Decoding plus the reader's text scan (line ends, character checks, copying into the value
// buffer), stopping at every markup delimiter as content parsing does.
void BM_DecodeAndScanText(benchmark::State& State, const TBenchFile* F) {
  static const TSetOfChar ContentDelims = {0, '<', '&', '>'};
  for (auto _ : State) {
    TDecodeReader R;
    TXMLCharSource* Src = R.Open(F->FileName);
    while (true) {
      R.Value().Length = 0;
      char16_t C = Src->SkipUntil(R.Value(), ContentDelims);
      if (C == 0)
        break;
      Src->NextChar();
    }
  }
  State.SetBytesProcessed(State.iterations() * F->Size);
}

}  // namespace

int main(int argc, char** argv) {
  std::string Exe = argv[0];
  size_t Slash = Exe.rfind('/');
  std::string Dir = Slash == std::string::npos ? std::string(".") : Exe.substr(0, Slash);
  for (TBenchFile& F : GFiles) {
    F.FileName = Dir + "/xmlread_decode_100mb_" + F.Label + ".xml";
    struct stat St;
    if (::stat(F.FileName.c_str(), &St) != 0 || St.st_size < 100000000) {
      GenerateFile(F, 100000000);
      ::stat(F.FileName.c_str(), &St);
    }
    F.Size = St.st_size;
    std::string L = F.Label;
    if (L == "UTF-8")
      benchmark::RegisterBenchmark("BM_PlainRead", BM_PlainRead, &F)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_DecodeStreamSource/" + L).c_str(), BM_DecodeStreamSource, &F)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_DecodeAndScanText/" + L).c_str(), BM_DecodeAndScanText, &F)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
