// Entity-reference nodes the reader makes in content: each reference copies its own entity's
// content however the names of the entities resemble each other, every node of a copy (and of
// a deep copy of its element) is read-only, and references to undeclared or empty entities
// stay empty.
#include <gtest/gtest.h>

#include <string>

#include "dtdhelper.h"

namespace skarvel::testing {
namespace {

// Every node below Top, and every attribute of those, has the read-only flag.
void ExpectAllReadOnly(TDOMNode* Top) {
  TDOMNode* Node = Top->GetFirstChild();
  while (Node != nullptr) {
    EXPECT_TRUE(Node->HasFlag(nfReadOnly)) << UTF16ToUTF8(Node->GetNodeName());
    if (Node->HasAttributes()) {
      TDOMNamedNodeMap* Attrs = Node->GetAttributes();
      for (uint32_t I = 0; I < Attrs->GetLength(); ++I)
        EXPECT_TRUE(Attrs->GetItem(I)->HasFlag(nfReadOnly)) << UTF16ToUTF8(Attrs->GetItem(I)->GetNodeName());
    }
    if (TDOMNode* Child = Node->GetFirstChild()) {
      Node = Child;
      continue;
    }
    while (Node != Top && Node->GetNextSibling() == nullptr)
      Node = Node->GetParentNode();
    Node = Node == Top ? nullptr : Node->GetNextSibling();
  }
}

TEST(EntityReferenceNodes, EachReferenceCopiesItsOwnEntity) {
  // Names of one length with the same first and last letters, one that is also an element's
  // name, one-letter names, and references to an undeclared name among them (a validity matter
  // only, since the DTD may be incomplete): repeated and interleaved.
  std::string Xml = "<!DOCTYPE d [<!ENTITY aba 'B'><!ENTITY aca 'C'><!ENTITY ada 'D'>"
                    "<!ENTITY x 'X'><!ENTITY y 'Y&x;'><!ENTITY i 'I'>%undeclared;]><d>";
  std::string Expected = "d{";
  const struct {
    const char* Name;
    const char* Copy;
  } Refs[] = {{"aba", "&aba{\"B\"}"}, {"aca", "&aca{\"C\"}"}, {"none", "&none"},
              {"ada", "&ada{\"D\"}"}, {"x", "&x{\"X\"}"},     {"y", "&y{\"Y\" &x{\"X\"}}"},
              {"i", "&i{\"I\"}"}};
  for (int Round = 0; Round < 3; ++Round)
    for (const auto& R : Refs) {
      Xml += std::string("&") + R.Name + ";<i/>";
      Expected += std::string(Expected.size() > 2 ? " " : "") + R.Copy + " i";
    }
  Xml += "</d>";
  Expected += "}";
  TLoadResult R = LoadText(Xml);
  ASSERT_FALSE(R.Failed) << R.Message;
  EXPECT_EQ(RenderDeep(R.Doc.get()).substr(4), Expected);
}

TEST(EntityReferenceNodes, EveryNodeOfACopyIsReadOnly) {
  // The copy holds an element with an attribute, references to an entity with content, to an
  // empty entity and to an undeclared one, and short and long text.
  const char* Xml = "<!DOCTYPE d [<!ENTITY f 'F'><!ENTITY z ''>"
                    "<!ENTITY e 't<b a=\"v\">&f;&z;&none;</b>&z;&f; and a longer text'>%undeclared;]>"
                    "<d>&e;&e;&z;&none;</d>";
  TLoadResult R = LoadText(Xml);
  ASSERT_FALSE(R.Failed) << R.Message;
  TDOMElement* Root = R.Doc->GetDocumentElement();
  const char* Copy = "&e{\"t\" b{&f{\"F\"} &z &none} &z &f{\"F\"} \" and a longer text\"}";
  EXPECT_EQ(RenderDeep(Root), std::string(Copy) + " " + Copy + " &z &none");
  // A deep copy of the element makes its references afresh, read-only as well.
  TDOMNode* Clone = Root->CloneNode(true);
  EXPECT_EQ(RenderDeep(Clone), RenderDeep(Root));
  for (TDOMNode* Element : {static_cast<TDOMNode*>(Root), Clone})
    for (TDOMNode* Ref = Element->GetFirstChild(); Ref != nullptr; Ref = Ref->GetNextSibling()) {
      EXPECT_TRUE(Ref->HasFlag(nfReadOnly));
      ExpectAllReadOnly(Ref);
    }
  EXPECT_EQ(Root->GetFirstChild()->GetTextContent(), u"tFF and a longer text");
  Clone->Free();
}

}  // namespace
}  // namespace skarvel::testing
