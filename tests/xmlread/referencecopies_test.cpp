// The copies of an entity's content under the second and later references to it in content:
// node for node what the first reference holds (kinds, classes, data, attributes, read-only
// state, positions), made of nodes of their own, refusing every change, and cloned or imported
// as the first one is.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/dom/raised.h"
#include "dtdhelper.h"

namespace skarvel::testing {
namespace {

// The DTD every case uses: entities nested three deep, with markup, with a reference in an
// attribute value, with a default attribute, and of every node kind.
const char* const DTD =
    "<!DOCTYPE d [<!ATTLIST b c CDATA 'dflt' t ID #IMPLIED>"
    "<!ENTITY f 'F'><!ENTITY z ''>"
    "<!ENTITY g 'g1&f;g2'><!ENTITY h '&g;h&g;'>"
    "<!ENTITY m 'm<b a=\"x&f;y\" t=\"id1\">in&h;<i/>tail</b><!--c--><?p d?><![CDATA[<cd>]]>&z;&none; \n end'>"
    "<!ENTITY w '<b>\n </b> '>"
    "%undeclared;]>";

// One line per node below Top: depth, class, name, value, read-only and whitespace flags,
// position index, and each attribute with its flags, type and children.
void Describe(TDOMNode* Top, std::string& Out, int Depth = 0) {
  for (TDOMNode* N = Top->GetFirstChild(); N != nullptr; N = N->GetNextSibling()) {
    Out += std::string(size_t(Depth), ' ') + N->ClassName() + " " + UTF16ToUTF8(N->GetNodeName()) + " \"" +
           UTF16ToUTF8(N->GetNodeValue()) + "\"" + (N->HasFlag(nfReadOnly) ? " ro" : " rw") +
           (N->HasFlag(nfIgnorableWS) ? " ws" : "") + " @" + std::to_string(N->GetPositionIndex()) + "\n";
    if (N->HasAttributes()) {
      TDOMNamedNodeMap* Map = N->GetAttributes();
      for (uint32_t I = 0; I < Map->GetLength(); ++I) {
        auto* A = static_cast<TDOMAttr*>(Map->GetItem(I));
        Out += std::string(size_t(Depth) + 1, ' ') + "attr " + UTF16ToUTF8(A->GetNodeName()) + "=\"" +
               UTF16ToUTF8(A->GetNodeValue()) + "\"" + (A->HasFlag(nfReadOnly) ? " ro" : " rw") +
               (A->GetSpecified() ? " specified" : " default") + " type " + std::to_string(int(A->GetDataType())) +
               " [" + Render(A) + "]\n";
      }
    }
    Describe(N, Out, Depth + 1);
  }
}

std::string Describe(TDOMNode* Top) {
  std::string Out;
  Describe(Top, Out);
  return Out;
}

// Every node below Top, attributes and their children included.
void CollectNodes(TDOMNode* Top, std::vector<TDOMNode*>& Out) {
  for (TDOMNode* N = Top->GetFirstChild(); N != nullptr; N = N->GetNextSibling()) {
    Out.push_back(N);
    if (N->HasAttributes()) {
      TDOMNamedNodeMap* Map = N->GetAttributes();
      for (uint32_t I = 0; I < Map->GetLength(); ++I) {
        Out.push_back(Map->GetItem(I));
        CollectNodes(Map->GetItem(I), Out);
      }
    }
    CollectNodes(N, Out);
  }
}

// The references among the document element's children, in order.
std::vector<TDOMNode*> References(TXMLDocument* Doc) {
  std::vector<TDOMNode*> Out;
  for (TDOMNode* N = Doc->GetDocumentElement()->GetFirstChild(); N != nullptr; N = N->GetNextSibling())
    if (N->GetNodeType() == ENTITY_REFERENCE_NODE)
      Out.push_back(N);
  return Out;
}

TEST(ReferenceCopies, LaterCopiesEqualTheFirstNodeForNode) {
  // Each entity referenced three times, interleaved with the others, with and without
  // positions, whitespace kept or not, comments and CDATA kept or turned to text.
  const std::vector<std::string> Names = {"f", "z", "g", "h", "m", "w", "none"};
  std::string Xml = std::string(DTD) + "<d>";
  for (int Round = 0; Round < 3; ++Round)
    for (const std::string& Name : Names)
      Xml += "&" + Name + ";<i/>";
  Xml += "</d>";
  for (bool Positions : {false, true})
    for (bool Preserve : {false, true})
      for (bool Others : {false, true}) {
        SCOPED_TRACE("positions " + std::to_string(Positions) + " whitespace " + std::to_string(Preserve) +
                     " comments/CDATA " + std::to_string(Others));
        TDOMParseOptions Options = WithOptions(Preserve, Others, Others);
        Options.RecordPositions = Positions;
        TLoadResult R = LoadText(Xml, Options);
        ASSERT_FALSE(R.Failed) << R.What;
        std::vector<TDOMNode*> Refs = References(R.Doc.get());
        ASSERT_EQ(Refs.size(), 3 * Names.size());
        std::set<TDOMNode*> Seen;
        for (size_t I = 0; I < Refs.size(); ++I) {
          TDOMNode* First = Refs[I % Names.size()];
          EXPECT_EQ(UTF16ToUTF8(Refs[I]->GetNodeName()), Names[I % Names.size()]);
          EXPECT_EQ(Describe(Refs[I]), Describe(First)) << Names[I % Names.size()];
          EXPECT_TRUE(Refs[I]->HasFlag(nfReadOnly));
          if (Positions) {
            EXPECT_NE(Refs[I]->GetPositionIndex(), 0u);
          }
          // Every copy is made of nodes of its own.
          std::vector<TDOMNode*> Nodes;
          CollectNodes(Refs[I], Nodes);
          for (TDOMNode* N : Nodes) {
            EXPECT_TRUE(Seen.insert(N).second) << N->ClassName();
            EXPECT_EQ(N->GetOwnerDocument(), R.Doc.get());
          }
        }
        // A reference the document makes now copies the same content.
        for (size_t I = 0; I < Names.size(); ++I) {
          TDOMEntityReference* Fresh = R.Doc->CreateEntityReference(UTF8ToUTF16(Names[I]));
          EXPECT_EQ(Describe(Fresh), Describe(Refs[I])) << Names[I];
          Fresh->Free();
        }
        if (Positions) {
          // The nodes of a copy lie where the entity's text declares them.
          TDOMNode* M = Refs[2 * Names.size() + 4];
          TNodePosition Pos;
          ASSERT_TRUE(GetNodePosition(M->GetFirstChild(), Pos));
          EXPECT_EQ(Pos.Line, 1);
          EXPECT_EQ(Pos.Column, int32_t(std::string(DTD).find("m<b") + 1));
          ASSERT_TRUE(GetNodePosition(M->GetFirstChild()->GetNextSibling(), Pos));
          EXPECT_EQ(Pos.Column, int32_t(std::string(DTD).find("<b a=") + 1));
        }
      }
}

TEST(ReferenceCopies, EveryNodeOfALaterCopyRefusesChange) {
  std::string Xml = std::string(DTD) + "<d>&m;&m;&h;&h;</d>";
  TLoadResult R = LoadText(Xml);
  ASSERT_FALSE(R.Failed) << R.What;
  std::vector<TDOMNode*> Refs = References(R.Doc.get());
  ASSERT_EQ(Refs.size(), 4u);
  const std::string Refused = "EDOMError in Node.CheckReadOnly (7)";
  for (TDOMNode* Ref : {Refs[1], Refs[3]}) {
    std::vector<TDOMNode*> Nodes;
    CollectNodes(Ref, Nodes);
    Nodes.push_back(Ref);
    for (TDOMNode* N : Nodes) {
      SCOPED_TRACE(std::string(N->ClassName()) + " " + UTF16ToUTF8(N->GetNodeName()));
      EXPECT_TRUE(N->HasFlag(nfReadOnly));
      switch (N->GetNodeType()) {
        case TEXT_NODE:
        case COMMENT_NODE:
        case CDATA_SECTION_NODE:
          EXPECT_EQ(Raised([&] { static_cast<TDOMCharacterData*>(N)->AppendData(u"x"); }), Refused);
          break;
        case ELEMENT_NODE:
          EXPECT_EQ(Raised([&] { static_cast<TDOMElement*>(N)->SetAttributeNode(R.Doc->CreateAttribute(u"new")); }),
                    "EDOMError in NamedNodeMap.SetNamedItem (7)");
          EXPECT_EQ(Raised([&] { N->AppendChild(R.Doc->CreateTextNode(u"t")); }), Refused);
          break;
        case ATTRIBUTE_NODE:
          EXPECT_EQ(Raised([&] { N->SetNodeValue(u"v"); }), Refused);
          break;
        case ENTITY_REFERENCE_NODE:
          if (N->GetFirstChild() != nullptr) {
            EXPECT_EQ(Raised([&] { N->RemoveChild(N->GetFirstChild()); }), Refused);
          }
          break;
        default:
          EXPECT_EQ(Raised([&] { N->SetNodeValue(u"v"); }), Refused);
          break;
      }
    }
  }
  // Refused changes left the copies as they were.
  EXPECT_EQ(Describe(Refs[1]), Describe(Refs[0]));
  EXPECT_EQ(Describe(Refs[3]), Describe(Refs[2]));
}

TEST(ReferenceCopies, LaterCopiesCloneAndImportAsTheFirst) {
  std::string Xml = std::string(DTD) + "<d>&m;&h;&m;&h;</d>";
  TLoadResult R = LoadText(Xml);
  ASSERT_FALSE(R.Failed) << R.What;
  std::vector<TDOMNode*> Refs = References(R.Doc.get());
  ASSERT_EQ(Refs.size(), 4u);
  // The same DTD again, for importing into: its own entities are what references there copy.
  TLoadResult Other = LoadText(std::string(DTD) + "<d>&m;&h;</d>");
  ASSERT_FALSE(Other.Failed) << Other.What;
  std::unique_ptr<TXMLDocument> Plain(new TXMLDocument());
  for (size_t I = 0; I < 2; ++I) {
    TDOMNode* First = Refs[I];
    TDOMNode* Later = Refs[I + 2];
    TDOMNode* CloneFirst = First->CloneNode(true);
    TDOMNode* CloneLater = Later->CloneNode(true);
    EXPECT_EQ(Describe(CloneLater), Describe(CloneFirst));
    EXPECT_EQ(Describe(CloneLater), Describe(Later));
    TDOMNode* ImportedFirst = First->CloneNode(true, Other.Doc.get());
    TDOMNode* ImportedLater = Later->CloneNode(true, Other.Doc.get());
    EXPECT_EQ(Describe(ImportedLater), Describe(ImportedFirst));
    EXPECT_EQ(Render(ImportedLater), Render(Later));
    // A document without the entity has a reference without content.
    TDOMNode* Bare = Later->CloneNode(true, Plain.get());
    EXPECT_FALSE(Bare->HasChildNodes());
    EXPECT_TRUE(Bare->HasFlag(nfReadOnly));
    for (TDOMNode* N : {CloneFirst, CloneLater, ImportedFirst, ImportedLater, Bare})
      N->Free();
  }
  TDOMNode* Root = R.Doc->GetDocumentElement();
  TDOMNode* Clone = Root->CloneNode(true);
  EXPECT_EQ(Describe(Clone), Describe(Root));
  Clone->Free();
  // A copy of a later reference goes into the tree, and out again, as any copy does.
  TDOMNode* Copy = Refs[3]->CloneNode(true);
  R.Doc->GetDocumentElement()->AppendChild(Copy);
  EXPECT_EQ(Describe(R.Doc->GetDocumentElement()->GetLastChild()), Describe(Refs[1]));
  R.Doc->GetDocumentElement()->RemoveChild(Copy)->Free();
}

}  // namespace
}  // namespace skarvel::testing
