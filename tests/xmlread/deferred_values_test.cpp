// A loaded attribute keeps its value packed and makes its text child only when its children
// are asked for. These cases check that the value reads the same before and after, that the
// child, once made, is the same node every time, and that changes, copies and read-only
// marking see the child as if it had been there from the start.
#include <gtest/gtest.h>

#include <string>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

const char* const Xml =
    "<!DOCTYPE r [<!ATTLIST e t NMTOKENS #IMPLIED>]>"
    "<r><e a='\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 logos' t='  x   y ' w='\xE7\x9F\xA5\xE8\xAD\x98' n=''/></r>";

TDOMAttr* AttrOf(TXMLDocument* Doc, const char16_t* Name) {
  return static_cast<TDOMAttr*>(Doc->GetDocumentElement()->GetFirstChild()->GetAttributes()->GetNamedItem(Name));
}

// The children's values, read-only ones marked.
std::string Show(TDOMNode* N) {
  std::string Out;
  for (TDOMNode* C = N->GetFirstChild(); C; C = C->GetNextSibling())
    Out += "[" + UTF16ToUTF8(C->GetNodeValue()) + (C->HasFlag(nfReadOnly) ? " ro" : "") + "]";
  return Out;
}

}  // namespace

TEST(DeferredValues, ValueReadsAlikeBeforeAndAfterTheChildIsMade) {
  struct Case {
    const char16_t* Name;
    const char* Value;  // as the attribute reads it
    const char* Text;   // as its text child holds it
  };
  const Case Cases[] = {
      {u"a", "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 logos", "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 logos"},
      {u"t", "x y", "x y"},
      {u"w", "\xE7\x9F\xA5\xE8\xAD\x98", "\xE7\x9F\xA5\xE8\xAD\x98"},
  };
  for (const Case& C : Cases) {
    TLoadResult R = LoadText(Xml);
    ASSERT_FALSE(R.Failed) << R.What;
    TDOMAttr* A = AttrOf(R.Doc.get(), C.Name);
    ASSERT_TRUE(A->HasFlag(nfPackedText)) << C.Value;
    EXPECT_TRUE(A->HasChildNodes());
    EXPECT_EQ(UTF16ToUTF8(A->GetNodeValue()), C.Value);
    EXPECT_EQ(UTF16ToUTF8(A->GetTextContent()), C.Text);
    EXPECT_TRUE(A->HasFlag(nfPackedText)) << "reading the value made the child";
    TDOMNode* Child = A->GetFirstChild();
    ASSERT_NE(Child, nullptr);
    EXPECT_FALSE(A->HasFlag(nfPackedText));
    EXPECT_EQ(Child->GetNodeType(), TEXT_NODE);
    EXPECT_EQ(UTF16ToUTF8(Child->GetNodeValue()), C.Text);
    EXPECT_EQ(A->GetFirstChild(), Child);
    EXPECT_EQ(A->GetLastChild(), Child);
    EXPECT_EQ(A->GetChildNodes()->GetCount(), 1u);
    EXPECT_EQ(A->GetChildNodes()->GetItem(0), Child);
    EXPECT_EQ(Child->GetParentNode(), A);
    EXPECT_EQ(Child->GetNextSibling(), nullptr);
    EXPECT_EQ(UTF16ToUTF8(A->GetNodeValue()), C.Value);
  }
  TLoadResult R = LoadText(Xml);
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMAttr* Empty = AttrOf(R.Doc.get(), u"n");
  EXPECT_FALSE(Empty->HasChildNodes());
  EXPECT_EQ(Empty->GetFirstChild(), nullptr);
  EXPECT_EQ(Empty->GetChildNodes()->GetCount(), 0u);
}

// Each action on an attribute whose value is still packed, and what the attribute and its
// children read afterwards.
TEST(DeferredValues, PackedValuesChangedCopiedAndMarked) {
  struct Case {
    const char* Name;
    std::string (*Act)(TXMLDocument* Doc, TDOMAttr* A);
    const char* Expected;
  };
  const Case Cases[] = {
      {"value set",
       +[](TXMLDocument*, TDOMAttr* A) {
         A->SetNodeValue(u"new");
         return UTF16ToUTF8(A->GetNodeValue()) + Show(A);
       },
       "new[new]"},
      {"text content emptied",
       +[](TXMLDocument*, TDOMAttr* A) {
         A->SetTextContent(u"");
         return UTF16ToUTF8(A->GetNodeValue()) + (A->HasChildNodes() ? " children" : " empty");
       },
       " empty"},
      {"text appended then normalised",
       +[](TXMLDocument* Doc, TDOMAttr* A) {
         A->AppendChild(Doc->CreateTextNode(u"!"));
         A->Normalize();
         return UTF16ToUTF8(A->GetNodeValue()) + Show(A);
       },
       "x y![x y!]"},
      {"normalised while packed",
       +[](TXMLDocument* Doc, TDOMAttr* A) {
         Doc->GetDocumentElement()->Normalize();
         return UTF16ToUTF8(A->GetNodeValue()) + Show(A);
       },
       "x y[x y]"},
      {"copied in its document, then the original changed",
       +[](TXMLDocument*, TDOMAttr* A) {
         TDOMNode* Copy = A->CloneNode(true);
         A->SetNodeValue(u"z");
         return UTF16ToUTF8(Copy->GetNodeValue()) + Show(Copy);
       },
       "x y[x y]"},
      {"imported, then the original document released",
       +[](TXMLDocument* Doc, TDOMAttr* A) {
         TXMLDocument Other;
         TDOMNode* Copy = A->CloneNode(true, &Other);
         delete Doc;
         return UTF16ToUTF8(Copy->GetNodeValue()) + Show(Copy);
       },
       "x y[x y]"},
      {"element marked read-only, then the child made",
       +[](TXMLDocument* Doc, TDOMAttr* A) {
         Doc->GetDocumentElement()->SetReadOnly(true);
         std::string Out = Show(A);
         Doc->GetDocumentElement()->SetReadOnly(false);
         return Out + Show(A);
       },
       "[x y ro][x y]"},
  };
  for (const Case& C : Cases) {
    TLoadResult R = LoadText(Xml);
    ASSERT_FALSE(R.Failed) << R.What;
    TXMLDocument* Doc = R.Doc.get();
    TDOMAttr* A = AttrOf(Doc, u"t");
    ASSERT_TRUE(A->HasFlag(nfPackedText)) << C.Name;
    if (std::string(C.Name) == "imported, then the original document released")
      R.Doc.release();
    EXPECT_EQ(C.Act(Doc, A), C.Expected) << C.Name;
  }
}

}  // namespace skarvel::testing
