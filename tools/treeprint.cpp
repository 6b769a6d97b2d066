// Tree printer; walks the tree without recursion.
#include "tools/treeprint.h"

#include <sstream>

#include "dom/dom.h"
#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

// A value in double quotes, with quotes, backslashes and control characters escaped so
// that each node stays on one line.
void AppendQuoted(std::string& Out, const DOMString& Value) {
  static const char Hex[] = "0123456789abcdef";
  Out += '"';
  for (char C : UTF16ToUTF8(Value)) {
    auto B = static_cast<unsigned char>(C);
    switch (C) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (B < 0x20 || B == 0x7F) {
          Out += "\\x";
          Out += Hex[B >> 4];
          Out += Hex[B & 15];
        } else {
          Out += C;
        }
    }
  }
  Out += '"';
}

// The namespace URI of a namespace-aware element or attribute in braces after its name
// (`{}` for namespace information with no URI); nothing for other nodes.
void AppendNamespace(std::string& Out, TDOMNode* N) {
  if (!N->HasFlag(nfLevel2))
    return;
  Out += '{';
  Out += UTF16ToUTF8(N->GetNamespaceURI());
  Out += '}';
}

void AppendPosition(std::string& Out, TDOMNode* N) {
  TNodePosition Pos;
  if (GetNodePosition(N, Pos))
    Out += std::to_string(Pos.Line) + ':' + std::to_string(Pos.Column) + ' ';
  else
    Out += "- ";
}

void AppendNode(std::string& Out, TDOMNode* N, size_t Depth, bool Positions) {
  if (Positions)
    AppendPosition(Out, N);
  Out.append(2 * Depth, ' ');
  Out += UTF16ToUTF8(N->GetNodeName());
  AppendNamespace(Out, N);
  DOMString Value = N->GetNodeValue();
  if (!Value.empty()) {
    Out += ' ';
    AppendQuoted(Out, Value);
  }
  if (TDOMNamedNodeMap* Attrs = N->GetAttributes()) {
    for (uint32_t I = 0; I < Attrs->GetLength(); ++I) {
      TDOMNode* A = Attrs->GetItem(I);
      Out += ' ';
      Out += UTF16ToUTF8(A->GetNodeName());
      AppendNamespace(Out, A);
      Out += '=';
      AppendQuoted(Out, A->GetNodeValue());
    }
  }
  Out += '\n';
}

// A public and a system identifier as in a declaration: `PUBLIC "p" "s"`, `SYSTEM "s"`.
void AppendExternalID(std::string& Out, const DOMString& PublicID, const DOMString& SystemID) {
  if (!PublicID.empty()) {
    Out += " PUBLIC ";
    AppendQuoted(Out, PublicID);
  }
  if (!SystemID.empty()) {
    Out += PublicID.empty() ? " SYSTEM " : " ";
    AppendQuoted(Out, SystemID);
  }
}

// The general entities and notations of a document type, one a line below it, in the order
// of their maps: an internal entity with its replacement text, an external one with its
// identifiers and notation, a notation with its identifiers.
void AppendDeclarations(std::string& Out, TDOMDocumentType* DocType, size_t Depth, bool Positions) {
  const char* NoPosition = Positions ? "- " : "";
  TDOMNamedNodeMap* Entities = DocType->GetEntities();
  for (uint32_t I = 0; I < Entities->GetLength(); ++I) {
    const TEntityDecl* D = static_cast<TDOMEntity*>(Entities->GetItem(I))->GetDecl();
    Out += NoPosition;
    Out.append(2 * Depth, ' ');
    Out += "!ENTITY ";
    Out += UTF16ToUTF8(D->FName);
    if (D->FPublicID.empty() && D->FSystemID.empty()) {
      Out += ' ';
      AppendQuoted(Out, D->FReplacementText);
    }
    AppendExternalID(Out, D->FPublicID, D->FSystemID);
    if (!D->FNotationName.empty()) {
      Out += " NDATA ";
      Out += UTF16ToUTF8(D->FNotationName);
    }
    Out += '\n';
  }
  TDOMNamedNodeMap* Notations = DocType->GetNotations();
  for (uint32_t I = 0; I < Notations->GetLength(); ++I) {
    const TNotationDecl* D = static_cast<TDOMNotation*>(Notations->GetItem(I))->GetDecl();
    Out += NoPosition;
    Out.append(2 * Depth, ' ');
    Out += "!NOTATION ";
    Out += UTF16ToUTF8(D->FName);
    AppendExternalID(Out, D->FPublicID, D->FSystemID);
    Out += '\n';
  }
}

}  // namespace

void PrintTree(TDOMDocument* Doc, std::ostream& Stream, bool Positions) {
  std::string Out;
  TDOMNode* N = Doc->GetFirstChild();
  size_t Depth = 0;
  while (N) {
    Out.clear();
    AppendNode(Out, N, Depth, Positions);
    if (N->GetNodeType() == DOCUMENT_TYPE_NODE)
      AppendDeclarations(Out, static_cast<TDOMDocumentType*>(N), Depth + 1, Positions);
    Stream << Out;
    if (N->GetFirstChild()) {
      N = N->GetFirstChild();
      ++Depth;
      continue;
    }
    while (N != Doc && !N->GetNextSibling()) {
      N = N->GetParentNode();
      --Depth;
    }
    N = N == Doc ? nullptr : N->GetNextSibling();
  }
}

std::string PrintTree(TDOMDocument* Doc, bool Positions) {
  std::ostringstream Out;
  PrintTree(Doc, Out, Positions);
  return Out.str();
}

}  // namespace skarvel
