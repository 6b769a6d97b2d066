// Loads a document and visits every node once as a program using the document would: each
// attribute's value and each text's data read by value. For bench/compare, next to the other
// loaders' load-and-walk programs; prints what it visited so that the counts can be compared.
// usage: bench_xmlread_walk FILE
#include <cstdio>
#include <memory>

#include "bench/loaddocument.h"
#include "dom/dom.h"
#include "xmlread/xmlread.h"

using namespace skarvel;

namespace {

struct TWalkCounts {
  size_t Elements = 0, Attributes = 0, Texts = 0, Others = 0, Units = 0;
};

void Visit(TDOMNode* Node, TWalkCounts& Counts) {
  switch (Node->GetNodeType()) {
    case ELEMENT_NODE: {
      ++Counts.Elements;
      TDOMNamedNodeMap* Attrs = Node->GetAttributes();
      for (uint32_t I = 0, N = Attrs->GetLength(); I < N; ++I) {
        ++Counts.Attributes;
        Counts.Units += Attrs->GetItem(I)->GetNodeValue().size();
      }
      break;
    }
    case TEXT_NODE:
    case CDATA_SECTION_NODE:
      ++Counts.Texts;
      Counts.Units += Node->GetNodeValue().size();
      break;
    default:
      ++Counts.Others;
  }
}

// Document order through the links, so that depth costs no stack.
void Walk(TDOMNode* Root, TWalkCounts& Counts) {
  TDOMNode* Node = Root;
  while (Node) {
    Visit(Node, Counts);
    if (TDOMNode* Child = Node->GetFirstChild()) {
      Node = Child;
      continue;
    }
    while (Node && Node != Root && !Node->GetNextSibling())
      Node = Node->GetParentNode();
    Node = Node && Node != Root ? Node->GetNextSibling() : nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_xmlread_walk FILE\n");
    return 64;
  }
  std::unique_ptr<TXMLDocument> Doc = LoadDocumentOrExit(argv[1]);
  TWalkCounts Counts;
  Walk(Doc.get(), Counts);
  std::printf("elements %zu attributes %zu texts %zu others %zu units %zu\n", Counts.Elements,
              Counts.Attributes, Counts.Texts, Counts.Others, Counts.Units);
  return 0;
}
