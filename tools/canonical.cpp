// Canonical writer. The tree is walked without recursion, so that deep documents cannot
// exhaust the stack.
#include "tools/canonical.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "dom/dom.h"
#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

// Appends everything to FOut, which is never cleared, so a writer serves one document. Names and
// values stay UTF-16 until they are appended as UTF-8.
class TCanonicalWriter {
public:
  explicit TCanonicalWriter(bool XML11) : FXML11(XML11) {}

  void Document(TDOMDocument* Doc) {
    // Only XML 1.1 output starts with a declaration; for other versions nothing is written before
    // the first node.
    if (FXML11) FOut += "<?xml version=\"1.1\"?>";
    for (TDOMNode* N = Doc->GetFirstChild(); N; N = N->GetNextSibling()) {
      switch (N->GetNodeType()) {
        case ELEMENT_NODE: Tree(N); break;
        case PROCESSING_INSTRUCTION_NODE: ProcessingInstruction(N); break;
        case DOCUMENT_TYPE_NODE: Notations(static_cast<TDOMDocumentType*>(N)); break;
        default: break;  // comments, and whitespace outside the root
      }
    }
  }

  std::string& Result() { return FOut; }

private:
  // Walks the subtree through child, sibling and parent links, so its memory use does not grow
  // with the depth. Each container entered is left exactly once, after its last child. For
  // <r><a/></r> the order is: enter r, enter a, leave a, climb to r, leave r, stop.
  void Tree(TDOMNode* Root) {
    TDOMNode* N = Root;
    for (;;) {
      bool Container = Enter(N);
      if (Container && N->GetFirstChild()) {
        N = N->GetFirstChild();
        continue;
      }
      // A container without children is closed here, since the climb below only closes parents.
      if (Container) Leave(N);
      // Climbs until a next sibling exists, closing each finished parent. The test against Root
      // comes first, so the walk cannot run on into the siblings of Root.
      while (N != Root && !N->GetNextSibling()) {
        N = N->GetParentNode();
        Leave(N);
      }
      if (N == Root) return;
      N = N->GetNextSibling();
    }
  }

  // Writes what comes before the node's children; true when it has children to visit.
  bool Enter(TDOMNode* N) {
    switch (N->GetNodeType()) {
      case ELEMENT_NODE:
        StartTag(N);
        return true;
      case ENTITY_REFERENCE_NODE:
        // The reference writes nothing itself, but its children must be visited for the entity's
        // content to appear in its place.
        return true;
      case TEXT_NODE:
      case CDATA_SECTION_NODE:
        Escaped(N->GetNodeValue());
        return false;
      case PROCESSING_INSTRUCTION_NODE:
        ProcessingInstruction(N);
        return false;
      default:
        return false;
    }
  }

  void Leave(TDOMNode* N) {
    // Entity references are containers too and arrive here, but they have no end tag.
    if (N->GetNodeType() != ELEMENT_NODE) return;
    FOut += "</";
    FOut += UTF16ToUTF8(N->GetNodeName());
    FOut += '>';
  }

  void StartTag(TDOMNode* N) {
    FOut += '<';
    FOut += UTF16ToUTF8(N->GetNodeName());
    if (TDOMNamedNodeMap* Attrs = N->GetAttributes()) {
      // UTF-8 byte order is code-point order; the map itself orders by length first.
      std::vector<std::pair<std::string, DOMString>> Sorted;
      for (uint32_t I = 0; I < Attrs->GetLength(); ++I) {
        TDOMNode* A = Attrs->GetItem(I);
        Sorted.emplace_back(UTF16ToUTF8(A->GetNodeName()), A->GetNodeValue());
      }
      std::sort(Sorted.begin(), Sorted.end(),
                [](const auto& X, const auto& Y) { return X.first < Y.first; });
      for (const auto& [Name, Value] : Sorted) {
        FOut += ' ';
        FOut += Name;
        FOut += "=\"";
        Escaped(Value);
        FOut += '"';
      }
    }
    // There is no short form for empty elements: the end tag comes from Leave, giving <a></a>.
    FOut += '>';
  }

  void ProcessingInstruction(TDOMNode* N) {
    FOut += "<?";
    FOut += UTF16ToUTF8(N->GetNodeName());
    // The space is written even when the data is empty, giving <?pi ?>. The data is not escaped,
    // because references are not recognised inside a processing instruction.
    FOut += ' ';
    FOut += UTF16ToUTF8(N->GetNodeValue());
    FOut += "?>";
  }

  void Notations(TDOMDocumentType* DocType) {
    TDOMNamedNodeMap* Map = DocType->GetNotations();
    // Without notations no DOCTYPE is written at all.
    if (Map->GetLength() == 0) return;
    std::vector<std::string> Lines;
    for (uint32_t I = 0; I < Map->GetLength(); ++I) {
      TNotationDecl* Decl = static_cast<TDOMNotation*>(Map->GetItem(I))->GetDecl();
      std::string Line = "<!NOTATION " + UTF16ToUTF8(Decl->FName);
      std::string PublicID = NormalizedPublicID(UTF16ToUTF8(Decl->FPublicID));
      std::string SystemID = UTF16ToUTF8(Decl->FSystemID);
      // The public identifier selects the form: with one, the system identifier is added only if
      // present; without one, SYSTEM is used.
      if (!PublicID.empty()) {
        Line += " PUBLIC '" + PublicID + "'";
        if (!SystemID.empty()) Line += " '" + SystemID + "'";
      } else {
        Line += " SYSTEM '" + SystemID + "'";
      }
      Lines.push_back(Line + ">\n");
    }
    // All lines begin with the same text, so sorting them orders the notations by name.
    std::sort(Lines.begin(), Lines.end());
    FOut += "<!DOCTYPE " + UTF16ToUTF8(DocType->GetNodeName()) + " [\n";
    for (const std::string& L : Lines) FOut += L;
    FOut += "]>\n";
  }

  // Reduces each run of white space to one space and drops it at both ends: "  a \n b " becomes "a
  // b".
  static std::string NormalizedPublicID(const std::string& S) {
    std::string Out;
    bool Space = false;
    for (char C : S) {
      if (C == ' ' || C == '\t' || C == '\n' || C == '\r') {
        // A space is only noted here and written before the next other character, so trailing ones
        // vanish. While Out is empty it is not noted, which drops leading ones.
        Space = !Out.empty();
      } else {
        if (Space) Out += ' ';
        Space = false;
        Out += C;
      }
    }
    return Out;
  }

  // Copies unchanged stretches in one piece. For a<b it writes a at the <, then the replacement,
  // and b after the loop. Cuts fall only beside units that are replaced, so a surrogate pair is
  // never divided.
  void Escaped(const DOMString& S) {
    size_t Run = 0;  // start of the units not yet written
    for (size_t I = 0; I < S.size(); ++I) {
      const char* Replacement = nullptr;
      switch (S[I]) {
        case u'&': Replacement = "&amp;"; break;
        case u'<': Replacement = "&lt;"; break;
        case u'>': Replacement = "&gt;"; break;
        case u'"': Replacement = "&quot;"; break;
        case u'\t': Replacement = "&#9;"; break;
        case u'\n': Replacement = "&#10;"; break;
        case u'\r': Replacement = "&#13;"; break;
        default: break;
      }
      // In XML 1.1 output the remaining control characters become decimal references, for example
      // U+0085 as &#133;. Tab and the line ends already have a replacement in either version.
      bool Control = FXML11 && ((S[I] >= 0x01 && S[I] <= 0x1F) || (S[I] >= 0x7F && S[I] <= 0x9F));
      if (!Replacement && !Control) continue;
      FOut += UTF16ToUTF8(S.data() + Run, I - Run);
      if (Replacement)
        FOut += Replacement;
      else
        FOut += "&#" + std::to_string(static_cast<unsigned>(S[I])) + ";";
      Run = I + 1;
    }
    FOut += UTF16ToUTF8(S.data() + Run, S.size() - Run);
  }

  bool FXML11;
  std::string FOut;
};

}  // namespace

std::string WriteCanonical(TDOMDocument* Doc) {
  TCanonicalWriter W(Doc->GetXMLVersion() == u"1.1");
  W.Document(Doc);
  // Result returns a reference, so without the move the whole output would be copied.
  return std::move(W.Result());
}

}  // namespace skarvel
