// The document-model interpreter of the DOM fuzz target, shared with the test that replays its
// findings: a program of bytes creates nodes in two documents (one possibly loaded from a text
// with a DTD, entity references and defaults) and inserts, removes, replaces, clones, imports,
// renames, changes and releases them. DOM errors are the expected answer to an illegal
// operation; crashes, leaks and sanitizer reports are not. The interpreter keeps the nodes it
// may still use and forgets every node an operation may have destroyed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "dom/dom.h"
#include "xmlread/xmlread.h"
#include "xmlutils/strutils.h"

namespace skarvel::fuzz {

// Turns a byte string into a sequence of DOM calls. RunProgram reads the setup byte, has Start
// fill both document slots, then calls Step repeatedly; a step draws its document, operation and
// operands from the one shared byte reader, so the same bytes replay the same choices. Operands
// come from the fixed tables here or from the list of live nodes. That list is the state to guard:
// membership tests follow parent pointers, so a node has to leave it before it is destroyed.
const char* const Names[] = {"a", "b", "r", "e", "f", "p:c", "xmlns", "xmlns:p", "p:q",
                             "xml:lang", "1bad", "", "a b", "q:", "xmlns:xml", "id"};
const char* const URIs[] = {"", "urn:p", "urn:q", "http://www.w3.org/XML/1998/namespace",
                            "http://www.w3.org/2000/xmlns/"};
const char* const Texts[] = {"", "t", " ", "a&b<c>", "\xE2\x82\xAC", "]]>", "--", "?>"};

// The root omits d and xmlns:p, so both come from the ATTLIST defaults, and the latter binds the
// prefix of p:c. &f; holds two references to e, which gives nested entity content containing
// elements.
const char SeedDoc[] =
    "<!DOCTYPE r [<!ENTITY e 'x<b a=\"1\">y</b>text of \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82'><!ENTITY f '&e;&e;'>"
    "<!ATTLIST r d CDATA 'dv' id ID #IMPLIED xmlns:p CDATA 'urn:p'><!ATTLIST b a CDATA 'q'>"
    "<!NOTATION n SYSTEM 'n'>]>"
    "<r id='i'>&f;<p:c p:at='1'>t</p:c><!--c--><?pi d?><![CDATA[cd]]> <b/></r>";

class TBytes {
public:
  TBytes(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool More() const { return FPos < FSize; }
  // Past the end this yields 0, so an operation begun on the last bytes still completes: its
  // remaining table picks take entry 0.
  uint8_t Next() { return FPos < FSize ? FData[FPos++] : 0; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

template <class T, size_t N>
const T& Pick(const T (&Table)[N], TBytes& In) {
  // Any byte is a valid choice: with the 16 names, byte 21 gives 21 % 16 = 5, "p:c".
  return Table[In.Next() % N];
}

inline DOMString Name(TBytes& In) { return UTF8ToUTF16(Pick(Names, In)); }
inline DOMString URI(TBytes& In) { return UTF8ToUTF16(Pick(URIs, In)); }
inline DOMString Text(TBytes& In) { return UTF8ToUTF16(Pick(Texts, In)); }

// The container of a node: the parent, or for an attribute its owner element.
inline TDOMNode* Up(TDOMNode* N) {
  if (N->GetNodeType() == ATTRIBUTE_NODE) return static_cast<TDOMAttr*>(N)->GetOwnerElement();
  return N->GetParentNode();
}

// A node counts as within itself. Because Up leads from an attribute to its element, the text
// inside an attribute is also within that element.
inline bool Within(TDOMNode* N, TDOMNode* Root) {
  for (; N != nullptr; N = Up(N))
    if (N == Root) return true;
  return false;
}

// FUZZ_DOM_TRACE set in the environment: each operation and node chosen goes to stderr.
const bool Trace = getenv("FUZZ_DOM_TRACE") != nullptr;

class TInterpreter {
public:
  explicit TInterpreter(TBytes& In) : FIn(In) {}
  // Called with a document whenever the program asks for output (the fuzz target prints it).
  std::function<void(TDOMDocument*)> OnOutput;

  ~TInterpreter() {
    for (TDOMDocument* D : FDocs) delete D;
  }

  void Start(bool Loaded, bool Namespaces) {
    TXMLDocument* A = nullptr;
    if (Loaded) {
      TDOMParser Parser;
      Parser.Options.Namespaces = Namespaces;
      TMemoryStream Stream(SeedDoc);
      Parser.ParseStream(Stream, "file:///fuzz.xml", A);
    } else {
      A = new TXMLDocument;
    }
    FDocs[0] = A;
    FDocs[1] = new TXMLDocument;
    AddSubtree(FDocs[0]);
    AddSubtree(FDocs[1]);
  }

  void Step() {
    TDOMDocument* D = FDocs[FIn.Next() & 1];
    // Values 0 to 25 have their own case and 26 is output. The bytes 1, 28, 2 choose document 1,
    // operation 28 % 27 = 1 and Texts[2], so they create a text node holding one space.
    int Op = FIn.Next() % 27;
    if (Trace) fprintf(stderr, "op %d in document %d\n", Op, D == FDocs[0] ? 0 : 1);
    switch (Op) {
      case 0: Add(D->CreateElement(Name(FIn))); break;
      case 1: Add(D->CreateTextNode(Text(FIn))); break;
      case 2: Add(D->CreateComment(Text(FIn))); break;
      case 3: Add(D->CreateCDATASection(Text(FIn))); break;
      case 4: Add(D->CreateProcessingInstruction(Name(FIn), Text(FIn))); break;
      case 5: Add(D->CreateAttribute(Name(FIn))); break;
      case 6: AddSubtree(D->CreateEntityReference(Name(FIn))); break;
      // The URI is drawn in a statement of its own because C++ leaves the evaluation order of
      // arguments open; its byte thus comes before the name's.
      case 7: { DOMString U = URI(FIn); Add(D->CreateElementNS(U, Name(FIn))); break; }
      case 8: { DOMString U = URI(FIn); Add(D->CreateAttributeNS(U, Name(FIn))); break; }
      case 9: { TDOMNode* P = Node(); P->AppendChild(Node()); break; }
      case 10: { TDOMNode* P = Node(); TDOMNode* C = Node(); P->InsertBefore(C, NodeOrNone()); break; }
      case 11: { TDOMNode* P = Node(); TDOMNode* C = Node(); Reshaping(P, [&] { P->ReplaceChild(C, Node()); }); break; }
      case 12: { TDOMNode* P = Node(); P->RemoveChild(Node()); break; }
      case 13: Clone(Node(), FIn.Next(), D); break;
      case 14: {
        TDOMNode* E = Node();
        TDOMNode* A = Node();
        // The static_casts are unchecked, so both node types have to be tested first; a mismatched
        // pair makes the step do nothing.
        if (E->GetNodeType() == ELEMENT_NODE && A->GetNodeType() == ATTRIBUTE_NODE)
          static_cast<TDOMElement*>(E)->SetAttributeNode(static_cast<TDOMAttr*>(A));
        break;
      }
      case 15: {
        TDOMNode* E = Node();
        TDOMNode* A = Node();
        if (E->GetNodeType() == ELEMENT_NODE && A->GetNodeType() == ATTRIBUTE_NODE)
          Reshaping(E, [&] { static_cast<TDOMElement*>(E)->RemoveAttributeNode(static_cast<TDOMAttr*>(A)); });
        break;
      }
      case 16: MapOperation(Node()); break;
      case 17: { TDOMNode* N = Node(); Reshaping(N, [&] { N->SetNodeValue(Text(FIn)); }); break; }
      case 18: { TDOMNode* N = Node(); Reshaping(N, [&] { N->SetTextContent(Text(FIn)); }); break; }
      case 19: { TDOMNode* N = Node(); Reshaping(N, [&] { N->Normalize(); }); break; }
      case 20: Release(Node()); break;
      case 21: Node()->SetPrefix(Name(FIn)); break;
      case 22: Read(Node()); break;
      case 23: Node()->SetReadOnly(FIn.Next() & 1); break;
      case 24: D->SetXMLVersion(UTF8ToUTF16(FIn.Next() & 1 ? "1.1" : "1.0")); break;
      case 25: Renew(FIn.Next() & 1); break;
      default:
        if (OnOutput) OnOutput(D);
        break;
    }
  }

private:
  void Add(TDOMNode* N) {
    if (N != nullptr) FNodes.push_back(N);
  }

  // N and everything below it: children, attributes and their children.
  void AddSubtree(TDOMNode* Root) {
    // An explicit work list replaces recursion, so deep trees do not use up the call stack. Null
    // entries are skipped, which lets callers pass a null result straight in.
    std::vector<TDOMNode*> Work{Root};
    while (!Work.empty()) {
      TDOMNode* N = Work.back();
      Work.pop_back();
      if (N == nullptr) continue;
      Add(N);
      for (TDOMNode* C = N->GetFirstChild(); C != nullptr; C = C->GetNextSibling()) Work.push_back(C);
      if (N->GetNodeType() == ELEMENT_NODE && N->HasAttributes()) {
        TDOMNamedNodeMap* Map = N->GetAttributes();
        for (uint32_t I = 0; I < Map->GetLength(); ++I) Work.push_back(Map->GetItem(I));
      }
    }
  }

  // Every listed node is asked for its ancestors, so this must run while they all still exist,
  // that is, before the destroying call. Without WithRoot, Root itself stays listed.
  void Forget(TDOMNode* Root, bool WithRoot) {
    std::erase_if(FNodes, [&](TDOMNode* N) { return (WithRoot || N != Root) && Within(N, Root); });
  }

  // An operation that may destroy nodes below Root: they are forgotten first and the subtree
  // as it is afterwards is taken in again, also when the operation raised.
  template <class Op>
  void Reshaping(TDOMNode* Root, Op Operation) {
    Forget(Root, false);
    try {
      Operation();
    } catch (...) {
      AddSubtree(Root);
      Forget(Root, false);
      AddSubtree(Root);
      throw;
    }
    AddBelow(Root);
  }

  void AddBelow(TDOMNode* Root) {
    // Nodes the operation has just moved below Root may still be listed from their former place;
    // dropping them first keeps AddSubtree from listing them twice.
    Forget(Root, false);
    AddSubtree(Root);
    // AddSubtree has listed Root again, so all its entries are removed and one is put at the end.
    std::erase(FNodes, Root);
    FNodes.push_back(Root);
    Dedupe();
  }

  // Keeps the first entry of each node in list order. The order therefore does not depend on
  // addresses, and a replayed program picks the same positions.
  void Dedupe() {
    std::vector<TDOMNode*> Seen;
    for (TDOMNode* N : FNodes)
      if (std::find(Seen.begin(), Seen.end(), N) == Seen.end()) Seen.push_back(N);
    FNodes.swap(Seen);
  }

  TDOMNode* Node() {
    // Two bytes form the index, so lists longer than 256 nodes can be reached throughout. The list
    // is not empty after Start, since both documents stay in it.
    TDOMNode* N = FNodes[(size_t(FIn.Next()) << 8 | FIn.Next()) % FNodes.size()];
    if (Trace)
      fprintf(stderr, "  node %p type %d '%s' parent %p\n", static_cast<void*>(N), N->GetNodeType(),
              UTF16ToUTF8(N->GetNodeName()).c_str(), static_cast<void*>(Up(N)));
    return N;
  }
  TDOMNode* NodeOrNone() { return FIn.Next() & 1 ? Node() : nullptr; }

  bool IsDocument(TDOMNode* N) const { return N == FDocs[0] || N == FDocs[1]; }

  void Clone(TDOMNode* N, uint8_t How, TDOMDocument* Owner) {
    // Bit 0 of How asks for a deep copy and bit 1 passes Owner along: 3 does both, 1 copies deeply
    // without naming an owner.
    bool Deep = How & 1;
    if (N->GetNodeType() == DOCUMENT_NODE) {
      // A copied document is not entered in FDocs or the node list; it lives only until it has
      // been output.
      std::unique_ptr<TDOMDocument> Copy(static_cast<TDOMDocument*>(N)->CloneNode(Deep));
      if (OnOutput) OnOutput(Copy.get());
      return;
    }
    AddSubtree(How & 2 ? N->CloneNode(Deep, Owner) : N->CloneNode(Deep));
    Dedupe();
  }

  void MapOperation(TDOMNode* E) {
    TDOMNamedNodeMap* Map = E->GetAttributes();
    if (Map == nullptr) return;
    switch (FIn.Next() % 5) {
      case 0: {
        TDOMNode* A = Node();
        // A node that is not an attribute is passed on only when one more byte is odd; for an
        // attribute that byte is not read.
        if (A->GetNodeType() == ATTRIBUTE_NODE || FIn.Next() & 1) Reshaping(E, [&] { Map->SetNamedItem(A); });
        break;
      }
      case 1: {
        TDOMNode* A = Node();
        if (A->GetNodeType() == ATTRIBUTE_NODE || FIn.Next() & 1) Reshaping(E, [&] { Map->SetNamedItemNS(A); });
        break;
      }
      case 2: {
        uint32_t I = FIn.Next();
        // The length test keeps the modulo from dividing by zero. Reshaping has already forgotten
        // the attribute along with the rest below E, so Add lists the removed one again.
        if (Map->GetLength() != 0) Reshaping(E, [&] { Add(Map->Delete(I % Map->GetLength())); });
        break;
      }
      case 3: {
        DOMString U = URI(FIn);
        DOMString L = Name(FIn);
        Reshaping(E, [&] { Add(Map->RemoveNamedItemNS(U, L)); });
        break;
      }
      default: {
        TDOMNode* A = Map->GetItem(FIn.Next());
        if (A != nullptr) A->GetNodeValue();
        Map->GetNamedItemNS(URI(FIn), Name(FIn));
        break;
      }
    }
  }

  void Release(TDOMNode* N) {
    if (IsDocument(N)) return;
    // Free may destroy the whole subtree, so its nodes leave the list beforehand; if Free raises,
    // they are taken back.
    Forget(N, true);
    try {
      N->Free();
    } catch (...) {
      AddSubtree(N);
      throw;
    }
  }

  void Read(TDOMNode* N) {
    N->GetTextContent();
    N->GetNodeName();
    N->GetLocalName();
    N->GetNamespaceURI();
    N->LookupNamespaceURI(UTF8ToUTF16(FIn.Next() & 1 ? "p" : ""));
    TDOMNodeList* List = N->GetChildNodes();
    // The bound is inclusive on purpose of coverage: with three children the indexes run from 0 to
    // 3, the last one past the end.
    for (uint32_t I = 0; I <= List->GetCount(); ++I) List->GetItem(I);
    FindNode(N);
  }

  void FindNode(TDOMNode* N) { N->FindNode(Name(FIn)); }

  void Renew(int Which) {
    TDOMDocument* D = FDocs[Which];
    // This also drops detached nodes, which no walk from the document would find, and has to ask
    // for their owner before the document is deleted.
    std::erase_if(FNodes, [&](TDOMNode* N) { return N == D || N->GetOwnerDocument() == D; });
    delete D;
    // Cleared first so that the destructor does not delete the old document again if creating the
    // new one raises.
    FDocs[Which] = nullptr;
    FDocs[Which] = new TXMLDocument;
    AddSubtree(FDocs[Which]);
  }

  TBytes& FIn;
  TDOMDocument* FDocs[2] = {nullptr, nullptr};
  std::vector<TDOMNode*> FNodes;
};

// Runs a whole program: the setup byte, then steps until the bytes run out (at most 2000).
inline void RunProgram(const uint8_t* Data, size_t Size, std::function<void(TDOMDocument*)> OnOutput = nullptr) {
  TBytes In(Data, Size);
  uint8_t Setup = In.Next();
  TInterpreter Run(In);
  Run.OnOutput = std::move(OnOutput);
  try {
    // Bit 0 loads the seed document and bit 1 turns on namespaces, which matters only when
    // loading: 3 loads with them, 1 without, and 0 and 2 both start from empty documents.
    Run.Start(Setup & 1, Setup & 2);
  } catch (const EXMLReadError&) {
    return;
  }
  for (int Steps = 0; In.More() && Steps < 2000; ++Steps) {
    // Catching inside the loop lets a refused operation end only its own step; the bytes it has
    // read stay consumed. Exceptions of other types leave RunProgram.
    try {
      Run.Step();
    } catch (const EDOMError&) {
    }
  }
}

}  // namespace skarvel::fuzz
