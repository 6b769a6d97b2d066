// Node paths: built step by step from the numbered children of each parent.
#include "dom/nodepath.h"

#include <string>
#include <vector>

#include "dom/chardata.h"

namespace skarvel {

namespace {

// The parent a path counts: entity references in between are transparent.
TDOMNode* PathParent(TDOMNode* Node) {
  TDOMNode* P = Node->GetParentNode();
  while (P && P->GetNodeType() == ENTITY_REFERENCE_NODE)
    P = P->GetParentNode();
  return P;
}

bool IsTextKind(uint16_t Kind) { return Kind == TEXT_NODE || Kind == CDATA_SECTION_NODE; }

// What a step tests, as one key: the element's name, or a marker no name can start with.
DOMString StepKey(TDOMNode* Node) {
  switch (Node->GetNodeType()) {
  case ELEMENT_NODE:
    return Node->GetNodeName();
  case TEXT_NODE:
  case CDATA_SECTION_NODE:
    return u"#";
  case COMMENT_NODE:
    return u"!";
  case PROCESSING_INSTRUCTION_NODE:
    return u"?" + Node->GetNodeName();
  default:
    return DOMString();
  }
}

// Calls Fn(Node, Key, Position) for each child of Parent that has a step, in document order,
// looking through entity references; Position counts the siblings with the same key, and a run
// of adjacent text nodes shares one position. Returns the count of each key.
template <class F>
std::unordered_map<DOMString, uint32_t> NumberPathChildren(TDOMNode* Parent, F Fn) {
  std::unordered_map<DOMString, uint32_t> Counts;
  bool InTextRun = false;
  TDOMNode* N = Parent->GetFirstChild();
  while (N) {
    uint16_t Kind = N->GetNodeType();
    if (Kind == ENTITY_REFERENCE_NODE && N->GetFirstChild()) {
      N = N->GetFirstChild();
      continue;
    }
    DOMString Key = StepKey(N);
    if (!Key.empty()) {
      uint32_t& Count = Counts[Key];
      if (!(InTextRun && IsTextKind(Kind)))
        ++Count;
      InTextRun = IsTextKind(Kind);
      Fn(N, Key, Count);
    }
    while (!N->GetNextSibling()) {
      N = N->GetParentNode();
      if (N == Parent || !N)
        return Counts;
    }
    N = N->GetNextSibling();
  }
  return Counts;
}

void AppendNumber(DOMString& S, uint32_t N) {
  for (char C : std::to_string(N))
    S += char16_t(C);
}

}  // namespace

void TNodePathBuilder::NumberChildren(TDOMNode* Parent) {
  auto Counts = NumberPathChildren(Parent, [this](TDOMNode* N, const DOMString&, uint32_t Pos) {
    FSteps[N] = TStep{Pos, false};
  });
  NumberPathChildren(Parent, [&](TDOMNode* N, const DOMString& Key, uint32_t) {
    FSteps[N].Numbered = Counts[Key] > 1;
  });
}

void TNodePathBuilder::AppendStep(DOMString& Path, TDOMNode* Node) {
  auto It = FSteps.find(Node);
  if (It == FSteps.end()) {
    NumberChildren(PathParent(Node));
    It = FSteps.find(Node);
  }
  Path += u'/';
  switch (Node->GetNodeType()) {
  case ELEMENT_NODE:
    Path += Node->GetNodeName();
    break;
  case COMMENT_NODE:
    Path += u"comment()";
    break;
  case PROCESSING_INSTRUCTION_NODE:
    Path += u"processing-instruction('" + Node->GetNodeName() + u"')";
    break;
  default:
    Path += u"text()";
  }
  if (It->second.Numbered) {
    Path += u'[';
    AppendNumber(Path, It->second.Position);
    Path += u']';
  }
}

DOMString TNodePathBuilder::GetPath(TDOMNode* Node) {
  if (!Node)
    return DOMString();
  switch (Node->GetNodeType()) {
  case DOCUMENT_NODE:
    return u"/";
  case DOCUMENT_TYPE_NODE:
  case ENTITY_REFERENCE_NODE:
    return GetPath(PathParent(Node));
  case ATTRIBUTE_NODE: {
    TDOMNode* Owner = GetAncestorElement(Node);
    DOMString Path = Owner ? GetPath(Owner) : DOMString();
    return Path.empty() ? Path : Path + u"/@" + Node->GetNodeName();
  }
  default:
    break;
  }
  std::vector<TDOMNode*> Chain;
  TDOMNode* N = Node;
  for (; N && N->GetNodeType() != DOCUMENT_NODE; N = PathParent(N)) {
    if (StepKey(N).empty())
      return DOMString();  // inside an entity or notation declaration, not the tree
    Chain.push_back(N);
  }
  if (!N)
    return DOMString();
  DOMString Path;
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
    AppendStep(Path, *It);
  return Path;
}

DOMString GetNodePath(TDOMNode* Node) { return TNodePathBuilder().GetPath(Node); }

}  // namespace skarvel
