// Reading the entries of a catalog document: the entry elements of the catalog namespace,
// group elements, the prefer setting and xml:base, which both hold for the element that
// carries them and everything inside it.
#include "catalog/catalogfile.h"

#include "catalog/identifiers.h"
#include "dom/dom.h"
#include "uriparser/uriparser.h"
#include "xmlutils/strutils.h"

namespace skarvel {

namespace {

// Turns a parsed catalog document into a flat list of entries plus warnings. CatalogFromDocument
// checks the root and opens the outermost scope, ReadEntries walks the children and descends into
// groups, and AddEntry looks up what to read from an element in the EntryKinds table. Scopes are
// passed down by value, so a setting made on one element cannot leak to its siblings. Problems
// with an entry add a warning to the shared TCatalogFile and reading goes on.
struct TEntryKind {
  const char16_t* Element;
  TCatalogFamily Family;
  TCatalogRole Role;
  const char16_t* MatchAttr;   // nothing for nextCatalog
  const char16_t* TargetAttr;
};

// Element names are unique here, so at most one row fits an element. A row with a null MatchAttr
// needs no identifier, and AddEntry tests for that before using the pointer.
constexpr TEntryKind EntryKinds[] = {
    {u"system", cfSystem, crExact, u"systemId", u"uri"},
    {u"rewriteSystem", cfSystem, crRewrite, u"systemIdStartString", u"rewritePrefix"},
    {u"systemSuffix", cfSystem, crSuffix, u"systemIdSuffix", u"uri"},
    {u"delegateSystem", cfSystem, crDelegate, u"systemIdStartString", u"catalog"},
    {u"public", cfPublic, crExact, u"publicId", u"uri"},
    {u"delegatePublic", cfPublic, crDelegate, u"publicIdStartString", u"catalog"},
    {u"uri", cfURI, crExact, u"name", u"uri"},
    {u"rewriteURI", cfURI, crRewrite, u"uriStartString", u"rewritePrefix"},
    {u"uriSuffix", cfURI, crSuffix, u"uriSuffix", u"uri"},
    {u"delegateURI", cfURI, crDelegate, u"uriStartString", u"catalog"},
    {u"nextCatalog", cfURI, crNext, nullptr, u"catalog"},
};

const DOMString XMLNamespace = u"http://www.w3.org/XML/1998/namespace";

const TDOMNode* Attribute(TDOMElement& El, const DOMString& NamespaceURI, const DOMString& Name) {
  return El.GetAttributes()->GetNamedItemNS(NamespaceURI, Name);
}

// What holds inside an element: its base URI and prefer setting.
struct TScope {
  std::string Base;
  bool PreferPublic;
};

// Starts from a copy of the outer scope, so an absent, unresolvable or invalid setting leaves the
// inherited one in force. A relative xml:base is resolved against the outer base, which makes
// nested bases accumulate.
TScope Enter(TDOMElement& El, const TScope& Outer, TCatalogFile& File) {
  TScope Scope = Outer;
  if (const TDOMNode* Base = Attribute(El, XMLNamespace, u"base")) {
    std::string Resolved;
    if (ResolveRelativeURI(Outer.Base, UTF16ToUTF8(Base->GetNodeValue()), Resolved))
      Scope.Base = Resolved;
  }
  if (const TDOMNode* Prefer = Attribute(El, u"", u"prefer")) {
    const DOMString Value = Prefer->GetNodeValue();
    if (Value == u"public" || Value == u"system")
      Scope.PreferPublic = Value == u"public";
    else
      File.Warnings.push_back("Catalog '" + File.URI + "': prefer=\"" + UTF16ToUTF8(Value) +
                              "\" is neither \"public\" nor \"system\"");
  }
  return Scope;
}

// The entry element opens a scope of its own first, so its own xml:base and prefer already apply
// to it.
void AddEntry(TDOMElement& El, const TEntryKind& Kind, const TScope& Outer, TCatalogFile& File) {
  const TScope Scope = Enter(El, Outer, File);
  const TDOMNode* Match = Kind.MatchAttr ? Attribute(El, u"", Kind.MatchAttr) : nullptr;
  const TDOMNode* Target = Attribute(El, u"", Kind.TargetAttr);
  // When both attributes are absent the warning names the target one. MatchAttr is named only if
  // Target was found, and then it cannot be null.
  if ((Kind.MatchAttr && !Match) || !Target) {
    File.Warnings.push_back("Catalog '" + File.URI + "': entry '" + UTF16ToUTF8(Kind.Element) +
                            "' lacks its attribute '" +
                            UTF16ToUTF8(Target ? Kind.MatchAttr : Kind.TargetAttr) + "'");
    return;
  }
  TCatalogEntry Entry{Kind.Family, Kind.Role, {}, {}, Scope.PreferPublic};
  if (Match) {
    const std::string Value = UTF16ToUTF8(Match->GetNodeValue());
    Entry.Match = Kind.Family == cfPublic ? NormalizePublicID(Value) : NormalizeSystemID(Value);
  }
  if (!ResolveRelativeURI(Scope.Base, NormalizeSystemID(UTF16ToUTF8(Target->GetNodeValue())), Entry.Target)) {
    File.Warnings.push_back("Catalog '" + File.URI + "': entry '" + UTF16ToUTF8(Kind.Element) +
                            "' has no absolute base for its target");
    return;
  }
  File.Entries.push_back(std::move(Entry));
}

bool InCatalogNamespace(const TDOMNode* Node) {
  return Node->GetNodeType() == ELEMENT_NODE &&
         Node->GetNamespaceURI() == UTF8ToUTF16(CatalogNamespace);
}

// Groups hold entries; a group inside a group is not part of the vocabulary and is passed
// over like any unknown element.
void ReadEntries(TDOMElement& Parent, const TScope& Scope, bool AllowGroups, TCatalogFile& File) {
  for (TDOMNode* Child = Parent.GetFirstChild(); Child; Child = Child->GetNextSibling()) {
    if (!InCatalogNamespace(Child))
      continue;
    // The cast relies on InCatalogNamespace having accepted element nodes only.
    auto& El = *static_cast<TDOMElement*>(Child);
    const DOMString Name = El.GetLocalName();
    if (Name == u"group") {
      // The recursive call passes false, so recursion goes one level deep at most, however deeply
      // the document nests groups.
      if (AllowGroups)
        ReadEntries(El, Enter(El, Scope, File), false, File);
      continue;
    }
    for (const TEntryKind& Kind : EntryKinds)
      if (Name == Kind.Element) {
        AddEntry(El, Kind, Scope, File);
        break;
      }
  }
}

}  // namespace

TCatalogFile CatalogFromDocument(TXMLDocument& Doc, const std::string& URI) {
  TCatalogFile File;
  File.URI = URI;
  TDOMElement* Root = Doc.GetDocumentElement();
  // The null test must come first, since InCatalogNamespace dereferences its argument.
  if (!Root || !InCatalogNamespace(Root) || Root->GetLocalName() != u"catalog") {
    File.Warnings.push_back("Catalog '" + URI + "' is not an XML catalog: its root is not a catalog element of " +
                            CatalogNamespace);
    return File;
  }
  // Entries not under a prefer setting prefer public identifiers, as most catalogs expect.
  ReadEntries(*Root, Enter(*Root, TScope{URI, true}, File), true, File);
  return File;
}

}  // namespace skarvel
