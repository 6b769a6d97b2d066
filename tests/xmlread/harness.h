// A reader with its scanning layer opened up, fed from bytes in memory, for the tests of the
// sources, decoders and scanning primitives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xmlread/xmlread.h"

namespace skarvel::testing {

class TTestReader : public TXMLTextReader {
public:
  explicit TTestReader(TDOMParser* Parser = nullptr) : TXMLTextReader(Parser) {}

  using TXMLTextReader::CheckForChar;
  using TXMLTextReader::CheckMaxChars;
  using TXMLTextReader::CheckName;
  using TXMLTextReader::ContextPop;
  using TXMLTextReader::ExpectChar;
  using TXMLTextReader::ExpectEq;
  using TXMLTextReader::ExpectName;
  using TXMLTextReader::ExpectString;
  using TXMLTextReader::FatalError;
  using TXMLTextReader::Initialize;
  using TXMLTextReader::ParseRef;
  using TXMLTextReader::ResolvePredefined;
  using TXMLTextReader::SkipQuote;
  using TXMLTextReader::SkipS;
  using TXMLTextReader::SkipUntilSeq;
  using TXMLTextReader::SkipWhitespace;
  using TXMLTextReader::StoreLocation;
  using TXMLTextReader::ValidationError;

  using TXMLTextReader::FColonPos;
  using TXMLTextReader::FInMarkupDecl;
  using TXMLTextReader::FNameBuf;
  using TXMLTextReader::FSource;
  using TXMLTextReader::FStandalone;
  using TXMLTextReader::FState;
  using TXMLTextReader::FValueBuf;
  using TXMLTextReader::FXML11;

  // Pushes a stream source over Bytes as the document source.
  void OpenBytes(const std::string& Bytes, const DOMString& SystemID = u"") {
    auto* Src = new TXMLStreamInputSource(new TMemoryStream(Bytes), true);
    Src->FSystemID = SystemID;
    Initialize(Src);
  }

  // Collects the text up to the first unit of Delims (or the end) with the source's scan.
  DOMString ReadUntil(const TSetOfChar& Delims, bool* NonWhite = nullptr) {
    FValueBuf.Length = 0;
    FSource->SkipUntil(FValueBuf, Delims, NonWhite);
    return Value();
  }
  DOMString ReadAll() { return ReadUntil({0}); }

  DOMString Value() const { return DOMString(FValueBuf.Buffer, size_t(FValueBuf.Length)); }
  DOMString Name() const { return DOMString(NameBufView()); }
  char16_t Current() const { return *FSource->FBuf; }
  TLocation Where() {
    TLocation L;
    StoreLocation(L);
    return L;
  }
};

// Runs Body and returns the EXMLReadError it raised; fails the test when none was raised.
template <typename F>
EXMLReadError ExpectReadError(F&& Body) {
  try {
    Body();
  } catch (const EXMLReadError& E) {
    return E;
  }
  ADD_FAILURE() << "no EXMLReadError raised";
  return EXMLReadError("", esWarning, "", 0, 0);
}

}  // namespace skarvel::testing
