// Random sequences of tree and attribute operations, refused ones included, with the links and
// the attribute maps checked after each step; the document then releases whatever is left.
// Run under the sanitizers this finds lost, doubly released or dangling nodes.
#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/dom.h"
#include "dtdsetup.h"

using namespace skarvel;

namespace {

// FNodes holds raw pointers, and CheckAll dereferences every one of them after each step, so an
// operation that releases nodes must also drop them from FNodes. All choices come from FRandom, so
// a seed repeats its whole sequence.
class RandomOps {
public:
  explicit RandomOps(uint32_t Seed) : FRandom(Seed) {
    FNodes.push_back(FHub);
    // Some elements have DTD defaults, which removing their attributes puts back.
    for (const char16_t* Element : {u"n0", u"n1", u"n2", u"hub"})
      for (const char16_t* Attr : {u"n3", u"n4", u"k5"})
        DeclareAttr(*FDoc, Element, Attr, adDefault, u"d");
  }

  // A failed ASSERT in CheckAll only returns from CheckAll, so the loop itself has to look for the
  // fatal failure to stop.
  void Run(int Steps) {
    for (int I = 0; I < Steps && !::testing::Test::HasFatalFailure(); ++I) {
      try {
        Step();
      } catch (const EDOMError&) {
        // Refusals are part of the exercise; the checks below still hold.
      }
      CheckAll();
    }
  }

private:
  std::mt19937 FRandom;
  // Must stay declared before FHub, whose initializer calls it.
  std::unique_ptr<TXMLDocument> FDoc = std::make_unique<TXMLDocument>();
  std::vector<TDOMNode*> FNodes;  // nodes not released, of the kinds below
  // An element that is never inserted nor released, so that it gathers many attributes.
  TDOMElement* FHub = FDoc->CreateElement(u"hub");

  // The distribution includes both bounds, so Pick(3) gives 0, 1 or 2. N must be at least 1, as 0
  // would wrap N - 1 to the largest size_t.
  size_t Pick(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(FRandom); }
  TDOMNode* Any() { return FNodes.empty() ? nullptr : FNodes[Pick(FNodes.size())]; }
  // Draws up to eight random nodes and may find none of the kind, so callers must test for null.
  // The cast is unchecked: Kind has to match T.
  template <class T>
  T* AnyOf(uint16_t Kind) {
    for (int Tries = 0; Tries < 8; ++Tries)
      if (TDOMNode* N = Any(); N != nullptr && N->GetNodeType() == Kind)
        return static_cast<T*>(N);
    return nullptr;
  }
  DOMString Name() {
    std::string N = "n" + std::to_string(Pick(150));
    return DOMString(N.begin(), N.end());
  }

  // The node and everything a release takes with it.
  std::vector<TDOMNode*> Subtree(TDOMNode* Root) {
    std::vector<TDOMNode*> Gone{Root};
    // Gone grows while it is walked, which is why the loop uses an index: iterators or references
    // would dangle when the vector reallocates.
    for (size_t I = 0; I < Gone.size(); ++I) {
      for (TDOMNode* C = Gone[I]->GetFirstChild(); C != nullptr; C = C->GetNextSibling())
        Gone.push_back(C);
      if (Gone[I]->HasAttributes()) {
        TDOMNamedNodeMap* Map = Gone[I]->GetAttributes();
        for (uint32_t J = 0; J < Map->GetLength(); ++J)
          Gone.push_back(Map->GetItem(J));
      }
    }
    // Sorted by address for the binary searches in Step.
    std::sort(Gone.begin(), Gone.end());
    return Gone;
  }

  void Step() {
    // Creating elements, inserting and setting attributes have two cases each, so each comes up 2
    // times in 17.
    switch (Pick(17)) {
      case 0:
      case 1:
        FNodes.push_back(FDoc->CreateElement(Name()));
        break;
      case 2:
        FNodes.push_back(FDoc->CreateTextNode(Pick(3) == 0 ? u"" : u"t"));
        break;
      case 3: {
        TDOMAttr* A = FDoc->CreateAttribute(Name());
        A->SetNodeValue(u"v");
        FNodes.push_back(A);
        break;
      }
      case 4:
      case 5: {
        TDOMNode *Parent = Any(), *Child = Any();
        // The hub is never inserted as a child, so it can't be released along with some other
        // node's subtree.
        if (Parent != nullptr && Child != nullptr && Child != FHub) {
          TDOMNode* Ref = Parent->GetFirstChild();
          Parent->InsertBefore(Child, Pick(2) == 0 ? nullptr : Ref);
        }
        break;
      }
      case 6:
        if (TDOMNode* N = Any(); N != nullptr && N->GetParentNode() != nullptr)
          N->GetParentNode()->RemoveChild(N);
        break;
      case 7:
        if (TDOMNode* N = Any(); N != nullptr && N != FHub) {
          // Collected before the release, while the links can still be read. Afterwards the
          // pointers are only compared, never followed.
          std::vector<TDOMNode*> Gone = Subtree(N);
          N->Free();
          std::erase_if(FNodes, [&](TDOMNode* M) { return std::binary_search(Gone.begin(), Gone.end(), M); });
        }
        break;
      case 8:
      case 9: {
        auto* E = Pick(2) == 0 ? FHub : AnyOf<TDOMElement>(ELEMENT_NODE);
        auto* A = AnyOf<TDOMAttr>(ATTRIBUTE_NODE);
        if (E != nullptr && A != nullptr)
          E->SetAttributeNode(A);
        break;
      }
      case 10:
        if (auto* A = AnyOf<TDOMAttr>(ATTRIBUTE_NODE); A != nullptr && A->GetOwnerElement() != nullptr)
          A->GetOwnerElement()->RemoveAttributeNode(A);
        break;
      case 11:
        if (TDOMNode* N = Any()) {
          N->SetReadOnly(Pick(4) == 0);
        }
        break;
      case 12:
        // Normalising releases text nodes: the subtree's text nodes are no longer tracked.
        if (TDOMNode* N = Any()) {
          std::vector<TDOMNode*> Texts = Subtree(N);
          std::erase_if(Texts, [](TDOMNode* M) { return M->GetNodeType() != TEXT_NODE; });
          // Forgotten before Normalize runs, so no stale pointer remains even if it raises part
          // way. Filtering Texts kept its order, as the binary search needs.
          std::erase_if(FNodes, [&](TDOMNode* M) { return std::binary_search(Texts.begin(), Texts.end(), M); });
          N->Normalize();
        }
        break;
      case 13: {
        static const char16_t* const URIs[] = {u"urn:a", u"urn:b", u""};
        // Names run from k0 to k19, with or without the prefix, so the same name soon turns up in
        // both namespaces.
        std::string Q = std::string(Pick(2) == 0 ? "p:" : "") + "k" + std::to_string(Pick(20));
        FNodes.push_back(FDoc->CreateAttributeNS(URIs[Pick(2)], DOMString(Q.begin(), Q.end())));
        break;
      }
      case 14:
        if (auto* A = AnyOf<TDOMAttr>(ATTRIBUTE_NODE)) {
          // A new prefix changes the qualified name, by which CheckAll expects the map to be
          // ordered, even while the attribute sits in an element.
          std::string P = "q" + std::to_string(Pick(5));
          A->SetPrefix(DOMString(P.begin(), P.end()));
        }
        break;
      case 15: {
        auto* E = Pick(2) == 0 ? FHub : AnyOf<TDOMElement>(ELEMENT_NODE);
        auto* A = AnyOf<TDOMAttr>(ATTRIBUTE_NODE);
        if (E != nullptr && A != nullptr)
          E->GetAttributes()->SetNamedItemNS(A);
        break;
      }
      case 16:
        // Only the top of the copy is tracked. A copy of the hub is an ordinary node, which may be
        // inserted and released.
        if (TDOMNode* N = Any())
          FNodes.push_back(N->CloneNode(Pick(2) == 0));
        break;
    }
  }

  void CheckAll() {
    for (TDOMNode* N : FNodes) {
      TDOMNode* Previous = nullptr;
      for (TDOMNode* C = N->GetFirstChild(); C != nullptr; C = C->GetNextSibling()) {
        ASSERT_EQ(C->GetPreviousSibling(), Previous);
        ASSERT_EQ(C->GetParentNode(), N);
        Previous = C;
      }
      // Without children both sides are null.
      ASSERT_EQ(N->GetLastChild(), Previous);
      if (N->HasAttributes()) {
        TDOMNamedNodeMap* Map = N->GetAttributes();
        std::set<TDOMNode*> Listed;
        for (uint32_t I = 0; I < Map->GetLength(); ++I) {
          auto* A = static_cast<TDOMAttr*>(Map->GetItem(I));
          ASSERT_EQ(A->GetOwnerElement(), N);
          ASSERT_TRUE(Listed.insert(A).second) << "listed twice";
          // Equal qualified names can meet: attributes of different namespaces.
          if (I > 0) {
            ASSERT_LE(CompareDOMStrings(Map->GetItem(I - 1)->GetNodeName(), A->GetNodeName()), 0);
          }
        }
      }
    }
  }
};

}  // namespace

TEST(RandomOperations, LinksAndMapsStayConsistent) {
  const uint32_t SeedCount = 6;
  for (uint32_t Seed = 1; Seed <= SeedCount; ++Seed) {
    // Built anew for each seed, so its document is destroyed, with all nodes left in it, before
    // the next seed starts.
    RandomOps Ops(Seed);
    Ops.Run(3000);
    if (HasFatalFailure())
      FAIL() << "seed " << Seed;
  }
}
