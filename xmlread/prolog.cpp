// The document prolog: the XML declaration and the text declaration of external entities.
#include "xmlread/reader.h"

namespace skarvel {

static inline bool IsAsciiLetter(char16_t C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }

// Called by a decoding source right after "<?xml", while its buffer is only three units deep.
void TXMLTextReader::ParseXMLOrTextDecl(bool TextDecl) {
  TXMLCharSource* Src = FSource;
  char16_t Delim;
  SkipS(true);

  if (!TextDecl || *Src->FBuf == u'v') {
    ExpectString("version");
    ExpectEq();
    SkipQuote(Delim, true);
    char16_t Version[3];
    int N = 0;
    while (N < 3 && *Src->FBuf != Delim && *Src->FBuf != 0) {
      Version[N++] = *Src->FBuf;
      Src->NextChar();
    }
    std::u16string_view V(Version, N);
    if (V == u"1.0")
      Src->FXMLVersion = xmlVersion10;
    else if (V == u"1.1")
      Src->FXMLVersion = xmlVersion11;
    else
      FatalError("Illegal version number", -1);
    ExpectChar(Delim);
    if (TextDecl && Src->FXMLVersion == xmlVersion11 && !FXML11)
      FatalError("XML 1.0 document cannot invoke XML 1.1 entities", -1);
    if (TextDecl || *Src->FBuf != u'?')
      SkipS(true);
  }

  if (TextDecl || *Src->FBuf == u'e') {
    ExpectString("encoding");
    ExpectEq();
    SkipQuote(Delim, true);
    DOMString Name;
    for (char16_t C = *Src->FBuf; Name.size() < 30 && C < 0x7F; C = *Src->FBuf) {
      if (!IsAsciiLetter(C) &&
          (Name.empty() || !((C >= u'0' && C <= u'9') || C == u'.' || C == u'-' || C == u'_')))
        break;
      Name += C;
      Src->NextChar();
    }
    if (*Src->FBuf != Delim)
      FatalError("Illegal encoding name", -1);
    Src->FXMLEncoding = Name;
    // Switch while the closing quote is still unread: stepping past it may refill the buffer,
    // and what follows must already come through the declared encoding's decoder.
    std::string Encoding = AsciiOf(Name);
    std::string Mark = Src->MarkContradiction(Encoding);
    if (!Mark.empty())
      FatalError("Encoding '%s' contradicts the %s byte-order mark", {Encoding, Mark}, -1);
    if (!Src->SetEncoding(Encoding))
      FatalError("Encoding '%s' is not supported", {Encoding}, -1);
    Src->NextChar();
    if (*Src->FBuf != u'?')
      SkipS(!TextDecl);
  }

  if (!TextDecl && *Src->FBuf == u's') {
    ExpectString("standalone");
    ExpectEq();
    SkipQuote(Delim, true);
    if (Src->Matches(u"yes"))
      FStandalone = true;
    else if (!Src->Matches(u"no"))
      FatalError("Only \"yes\" or \"no\" are permitted as values of \"standalone\"", -1);
    ExpectChar(Delim);
    SkipS(false);
  }

  ExpectString("?>");
  if (Src->FXMLVersion == xmlVersion11)
    FXML11 = true;
}

}  // namespace skarvel
