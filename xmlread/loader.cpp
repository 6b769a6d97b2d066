// The loading entry points: open the input, run one reader over it, hand the document to the
// caller whatever happens, and release the reader with its sources.
#include "xmlread/loader.h"

#include "dom/dom.h"
#include "uriparser/uriparser.h"
#include "xmlread/reader.h"

namespace skarvel {

namespace {

// A reader used for one document and destroyed right after it.
class TDocumentLoader : public TXMLTextReader {
public:
  using TXMLTextReader::TXMLTextReader;

  // Doc receives the reader's document also when the parse raises.
  void Load(TStream& Stream, const std::string& BaseURI, TXMLDocument*& Doc) {
    auto* Source = new TXMLStreamInputSource(&Stream, false);
    Source->FSystemID = UTF8ToUTF16(BaseURI);
    try {
      ProcessXML(Source);
    } catch (...) {
      Doc = FDocument;
      if (Source->FReader != this)  // raised before the reader took the source over
        delete Source;
      throw;
    }
    Doc = FDocument;
  }
};

void LoadStream(TDOMParser* Parser, TStream& Stream, const std::string& BaseURI, TXMLDocument*& Doc) {
  Doc = nullptr;
  TDocumentLoader Reader(Parser);
  Reader.Load(Stream, BaseURI, Doc);
}

void LoadFile(TDOMParser* Parser, const std::string& FileName, TXMLDocument*& Doc) {
  Doc = nullptr;
  TFileStream Stream(FileName);
  LoadStream(Parser, Stream, FilenameToURI(FileName), Doc);
}

}  // namespace

void ReadXMLFile(TXMLDocument*& Doc, const std::string& FileName) { LoadFile(nullptr, FileName, Doc); }

void ReadXMLFile(TXMLDocument*& Doc, TStream& Stream, const std::string& BaseURI) {
  LoadStream(nullptr, Stream, BaseURI, Doc);
}

void TDOMParser::ParseFile(const std::string& FileName, TXMLDocument*& Doc) { LoadFile(this, FileName, Doc); }

void TDOMParser::ParseStream(TStream& Stream, const std::string& BaseURI, TXMLDocument*& Doc) {
  LoadStream(this, Stream, BaseURI, Doc);
}

}  // namespace skarvel
