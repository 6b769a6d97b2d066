// Decoding throughput of the reader's stream source in MB/s, next to a plain read of the same
// file: a 100 MB UTF-8 document (mostly ASCII markup with a share of Latin, Cyrillic and CJK
// text), generated next to this program on its first run.
#include "xmlread/xmlread.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace skarvel;

namespace {

std::string GFileName;
int64_t GFileSize = 0;

void GenerateFile(const std::string& Name, int64_t Size) {
  static const char* const Names[] = {"Anna", "J\xC3\xBCrgen", "Zo\xC3\xAB", "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
                                      "\xE7\xBE\x8E\xE5\x92\xB2", "Felix", "S\xC3\xB8ren", "Grace"};
  std::ofstream Out(Name, std::ios::binary);
  Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n";
  int64_t Written = 0;
  for (uint32_t I = 0; Written < Size; ++I) {
    std::string Rec = "  <order id=\"" + std::to_string(I) + "\" status=\"shipped\">\n    <customer>" +
                      Names[I % 8] + " " + Names[(I / 8) % 8] + "</customer>\n    <total currency=\"EUR\">" +
                      std::to_string(I % 997) + ".50</total>\n    <note>Deliver between 9 and 17 o'clock; "
                      "ring twice &amp; wait.</note>\n  </order>\n";
    Out << Rec;
    Written += int64_t(Rec.size());
  }
  Out << "</orders>\n";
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

void BM_PlainRead(benchmark::State& State) {
  std::string Buf(TXMLStreamInputSource::Capacity, '\0');
  for (auto _ : State) {
    TFileStream S(GFileName);
    while (S.Read(Buf.data(), int64_t(Buf.size())) == int64_t(Buf.size())) {
    }
    benchmark::DoNotOptimize(Buf.data());
  }
  State.SetBytesProcessed(State.iterations() * GFileSize);
}

// Bytes to UTF-16 in the source's window, every unit taken as it comes.
void BM_DecodeStreamSource(benchmark::State& State) {
  int64_t Units = 0;
  for (auto _ : State) {
    TDecodeReader R;
    TXMLCharSource* Src = R.Open(GFileName);
    do {
      Units += Src->FBufEnd - Src->FBuf;
      Src->FBuf = Src->FBufEnd;
    } while (Src->Reload());
  }
  benchmark::DoNotOptimize(Units);
  State.SetBytesProcessed(State.iterations() * GFileSize);
}

// Decoding plus the reader's text scan (line ends, character checks, copying into the value
// buffer), stopping at every markup delimiter as content parsing does.
void BM_DecodeAndScanText(benchmark::State& State) {
  static const TSetOfChar ContentDelims = {0, '<', '&', '>'};
  for (auto _ : State) {
    TDecodeReader R;
    TXMLCharSource* Src = R.Open(GFileName);
    while (true) {
      R.Value().Length = 0;
      char16_t C = Src->SkipUntil(R.Value(), ContentDelims);
      if (C == 0)
        break;
      Src->NextChar();
    }
  }
  State.SetBytesProcessed(State.iterations() * GFileSize);
}

}  // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeStreamSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndScanText)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::string Exe = argv[0];
  size_t Slash = Exe.rfind('/');
  GFileName = (Slash == std::string::npos ? std::string(".") : Exe.substr(0, Slash)) + "/xmlread_decode_100mb.xml";
  struct stat St;
  if (::stat(GFileName.c_str(), &St) != 0 || St.st_size < 100000000) {
    GenerateFile(GFileName, 100000000);
    ::stat(GFileName.c_str(), &St);
  }
  GFileSize = St.st_size;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
