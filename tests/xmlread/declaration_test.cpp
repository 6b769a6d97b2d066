// The XML declaration and the text declaration of external entities, read as a decoding
// source starts.
#include <gtest/gtest.h>

#include "harness.h"

namespace skarvel::testing {
namespace {

// Each case hands a declaration to a fresh TTestReader and checks either the text that remains to
// be read or the message and column of the error. The first OpenBytes on a reader starts the
// document, so its input is held to the rules of the XML declaration; a second one pushes an
// entity over it and is held to those of the text declaration. Refusals are expected from
// OpenBytes itself, before any content is read.
struct DeclCase {
  std::string Doc;
  std::string Error;  // empty: accepted
  // Counted from 1. A bad value is reported at its first character: in <?xml version='1.2'?> the
  // quote is column 15, so the error is at 16. A missing token is reported where it should have
  // stood: '1.00' fails at 19, its second zero.
  int32_t LinePos;
};

TEST(XmlDeclaration, AcceptedAndRefused) {
  const DeclCase Cases[] = {
      {"<?xml version='1.0'?>", "", 0},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\" ?>", "", 0},
      {"<?xml version = '1.0' standalone='yes'?>", "", 0},
      {"<?xml version='1.2'?>", "Illegal version number", 16},
      {"<?xml version='1.'?>", "Illegal version number", 16},
      {"<?xml version='1.00'?>", "Expected \"'\"", 19},
      {"<?xml version='1.0' encoding='x y'?>", "Illegal encoding name", 31},
      {"<?xml version='1.0' encoding='1abc'?>", "Illegal encoding name", 31},
      {"<?xml version='1.0' encoding='" + std::string(31, 'a') + "'?>", "Illegal encoding name", 31},
      {"<?xml version='1.0'encoding='UTF-8'?>", "Expected whitespace", 20},
      {"<?xml version='1.0' standalone='maybe'?>",
       "Only \"yes\" or \"no\" are permitted as values of \"standalone\"", 33},
      {"<?xml encoding='UTF-8' version='1.0'?>", "Expected \"version\"", 7},
      {"<?xml version='1.0' >", "Expected \"?>\"", 21},
      {"<?xml?>", "Expected whitespace", 6},
      {"<?xml version=1.0?>", "Expected single or double quote", 15},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    if (C.Error.empty()) {
      EXPECT_NO_THROW(R.OpenBytes(C.Doc + "<r/>")) << C.Doc;
      EXPECT_EQ(R.ReadAll(), u"<r/>") << C.Doc;
    } else {
      EXMLReadError E = ExpectReadError([&] { R.OpenBytes(C.Doc + "<r/>"); });
      EXPECT_EQ(E.FErrorMessage, C.Error) << C.Doc;
      EXPECT_EQ(E.FLinePos, C.LinePos) << C.Doc;
    }
  }
}

TEST(XmlDeclaration, RecordsVersionEncodingAndStandalone) {
  TTestReader R;
  R.OpenBytes("<?xml version='1.1' encoding='Latin1' standalone='yes'?><r/>");
  EXPECT_EQ(R.FSource->FXMLVersion, xmlVersion11);
  // The name is kept as the document spells it, not replaced by a canonical alias.
  EXPECT_EQ(R.FSource->FXMLEncoding, u"Latin1");
  EXPECT_TRUE(R.FStandalone);
  EXPECT_TRUE(R.FXML11);
  EXPECT_TRUE(R.FSource->FXML11Rules);

  TTestReader Plain;
  Plain.OpenBytes("<r/>");
  // Without a declaration the version stays unknown; it is not filled in as 1.0.
  EXPECT_EQ(Plain.FSource->FXMLVersion, xmlVersionUnknown);
  EXPECT_TRUE(Plain.FSource->FXMLEncoding.empty());
  EXPECT_FALSE(Plain.FXML11);
}

// An external entity's source, pushed over the document's, reads a text declaration.
class TextDeclaration : public ::testing::Test {
protected:
  void Push(TTestReader& R, const std::string& Bytes) { R.OpenBytes(Bytes, u"file:///ent.xml"); }
};

TEST_F(TextDeclaration, EncodingIsRequiredVersionOptional) {
  const DeclCase Cases[] = {
      {"<?xml encoding='UTF-8'?>", "", 0},
      {"<?xml version='1.0' encoding='ISO-8859-1'?>", "", 0},
      {"<?xml version='1.0'?>", "Expected whitespace", 20},
      {"<?xml version='1.0' ?>", "Expected \"encoding\"", 21},
      {"<?xml version='1.0'encoding='UTF-8'?>", "Expected whitespace", 20},
      {"<?xml encoding='UTF-8' standalone='yes'?>", "Expected \"?>\"", 24},
      {"<?xml version='1.1' encoding='UTF-8'?>", "XML 1.0 document cannot invoke XML 1.1 entities", 16},
  };
  for (const auto& C : Cases) {
    TTestReader R;
    // The document has no declaration and counts as XML 1.0, which is why the 1.1 entity below is
    // refused.
    R.OpenBytes("<r/>");
    if (C.Error.empty()) {
      EXPECT_NO_THROW(Push(R, C.Doc + "text")) << C.Doc;
      // Only the pushed entity's text comes back, not the document's <r/> beneath it.
      EXPECT_EQ(R.ReadAll(), u"text") << C.Doc;
    } else {
      EXMLReadError E = ExpectReadError([&] { Push(R, C.Doc + "text"); });
      EXPECT_EQ(E.FErrorMessage, C.Error) << C.Doc;
      EXPECT_EQ(E.FLinePos, C.LinePos) << C.Doc;
      EXPECT_NE(std::string(E.what()).find("file:///ent.xml"), std::string::npos);
    }
  }
}

TEST_F(TextDeclaration, Xml11EntityInAnXml11Document) {
  TTestReader R;
  R.OpenBytes("<?xml version='1.1'?><r/>");
  // C2 85 is U+0085, a line end in XML 1.1, hence the \n expected below. The literal is split
  // because \x85b would be read as one escape.
  Push(R, "<?xml version='1.1' encoding='UTF-8'?>a\xC2\x85" "b");
  EXPECT_EQ(R.ReadAll(), u"a\nb");
}

}  // namespace
}  // namespace skarvel::testing
