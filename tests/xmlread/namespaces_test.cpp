// Namespace processing in the reader: every namespace error with its message and position, the
// scoping of bindings across element levels, the namespace information of the tree's elements
// and attributes, redundant declarations in canonical form, colons in entity, notation and PI
// names, and the bindings seen by entity content.
#include <gtest/gtest.h>

#include <string>

#include "loadhelper.h"

namespace skarvel::testing {
namespace {

const std::string XmlUri = "http://www.w3.org/XML/1998/namespace";
const std::string XmlnsUri = "http://www.w3.org/2000/xmlns/";

TDOMParseOptions NsOptions(bool ExpandEntities = false) {
  TDOMParseOptions O;
  O.Namespaces = true;
  O.ExpandEntities = ExpandEntities;
  return O;
}

// Canonical form needs these options together.
TDOMParseOptions CanonicalOptions() {
  TDOMParseOptions O = NsOptions(true);
  O.CanonicalForm = true;
  O.CDataAsText = true;
  O.PreserveWhitespace = true;
  return O;
}

// Like Render, with the namespace URI in braces after the name of every namespace-aware
// element and attribute, and with the children of entity references.
void RenderNS(TDOMNode* N, std::string& Out) {
  auto Name = [&](TDOMNode* X) {
    Out += UTF16ToUTF8(X->GetNodeName());
    if (X->HasFlag(nfLevel2))
      Out += '{' + UTF16ToUTF8(X->GetNamespaceURI()) + '}';
  };
  switch (N->GetNodeType()) {
    case ELEMENT_NODE:
      Name(N);
      if (N->HasAttributes()) {
        TDOMNamedNodeMap* Map = N->GetAttributes();
        Out += '[';
        for (uint32_t I = 0; I < Map->GetLength(); ++I) {
          if (I)
            Out += ' ';
          Name(Map->GetItem(I));
          Out += '=' + UTF16ToUTF8(Map->GetItem(I)->GetNodeValue());
        }
        Out += ']';
      }
      break;
    case TEXT_NODE: Out += '"' + UTF16ToUTF8(N->GetNodeValue()) + '"'; break;
    case ENTITY_REFERENCE_NODE: Out += '&' + UTF16ToUTF8(N->GetNodeName()); break;
    case PROCESSING_INSTRUCTION_NODE: Out += '?' + UTF16ToUTF8(N->GetNodeName()); break;
    default: return;  // the document type, comments
  }
  if (N->GetNodeType() != ELEMENT_NODE && N->GetNodeType() != ENTITY_REFERENCE_NODE)
    return;
  if (!N->HasChildNodes())
    return;
  Out += '(';
  for (TDOMNode* C = N->GetFirstChild(); C; C = C->GetNextSibling()) {
    if (C != N->GetFirstChild())
      Out += ' ';
    RenderNS(C, Out);
  }
  Out += ')';
}

std::string RenderNS(const TLoadResult& R) {
  std::string Out;
  if (R.Doc)
    if (TDOMElement* Root = R.Doc->GetDocumentElement())
      RenderNS(Root, Out);
  return Out;
}

struct TreeCase {
  const char* Xml;
  const char* Tree;
};

void CheckTrees(const TreeCase* Begin, const TreeCase* End, const TDOMParseOptions& Options) {
  for (const TreeCase* C = Begin; C != End; ++C) {
    TLoadResult R = LoadText(C->Xml, Options);
    EXPECT_FALSE(R.Failed) << C->Xml << ": " << R.What;
    EXPECT_EQ(RenderNS(R), C->Tree) << C->Xml;
  }
}

TEST(NamespaceErrors, MessagesAndPositions) {
  const TErrorCase Cases[] = {
      {"<a:b/>", "Unbound element name prefix \"a\"", 1, 2},
      {"<x a:b=\"1\"/>", "Unbound attribute name prefix \"a\"", 1, 4},
      {"<r\n  xmlns:p='u'\n  q:k='1'/>", "Unbound attribute name prefix \"q\"", 3, 3},
      // The prefix xmlns is never bound, so it names no element.
      {"<xmlns:a/>", "Unbound element name prefix \"xmlns\"", 1, 2},
      // The binding of p ends with a.
      {"<r><a xmlns:p=\"u\"><p:b/></a><p:c/></r>", "Unbound element name prefix \"p\"", 1, 30},
      // Undeclaring the default namespace does not bind anything.
      {"<r xmlns='u'><p:a xmlns=''/></r>", "Unbound element name prefix \"p\"", 1, 15},
      // Expanded names of prefixed attributes must differ.
      {"<x xmlns:a=\"u\" xmlns:b=\"u\" a:k=\"1\" b:k=\"2\"/>", "Duplicate prefixed attribute", 1, 36},
      {"<r xmlns:a='u'><x xmlns:b='u' b:k='1' a:k='2'/></r>", "Duplicate prefixed attribute", 1, 39},
      {"<x xmlns:p='u' xmlns:p='v'/>", "Duplicate attribute", 1, 16},
      // Reserved prefixes and namespace names.
      {"<x xmlns:xml=\"u\"/>", "Illegal usage of reserved prefix 'xml'", 1, 4},
      {"<x xmlns:xmlns=\"u\"/>", "Illegal usage of reserved prefix 'xmlns'", 1, 4},
      {"<x xmlns:xmlns='" + XmlnsUri + "'/>", "Illegal usage of reserved prefix 'xmlns'", 1, 4},
      {"<x xmlns:xml='" + XmlnsUri + "'/>", "Illegal usage of reserved prefix 'xml'", 1, 4},
      {"<x xmlns:p='" + XmlUri + "'/>", "Illegal usage of reserved namespace URI '" + XmlUri + "'", 1, 13},
      {"<x xmlns='" + XmlUri + "'/>", "Illegal usage of reserved namespace URI '" + XmlUri + "'", 1, 11},
      {"<x xmlns='" + XmlnsUri + "'/>", "Illegal usage of reserved namespace URI '" + XmlnsUri + "'", 1, 11},
      {"<x xmlns:p='" + XmlnsUri + "'/>", "Illegal usage of reserved namespace URI '" + XmlnsUri + "'", 1, 13},
      {"<x xmlns:p=\"\"/>", "Illegal undefining of namespace", 1, 13},
      // Names under namespace rules.
      {"<a:/>", "Bad QName syntax, local part is missing", 1, 4},
      {"<a::b/>", "Bad QName syntax, local part is missing", 1, 4},
      {"<:a/>", "Name starts with invalid character", 1, 2},
      {"<r a:='1'/>", "Bad QName syntax, local part is missing", 1, 6},
      // Entity, notation and PI names may not have a colon.
      {"<?a:b x?><r/>", "Names of entities, notations and processing instructions may not contain colons", 1, 3},
      {"<r><?a:b x?></r>", "Names of entities, notations and processing instructions may not contain colons", 1, 6},
      {"<!DOCTYPE r [<!ENTITY a:b \"x\">]><r/>",
       "Names of entities, notations and processing instructions may not contain colons", 1, 23},
      {"<!DOCTYPE r [<!ENTITY % a:b \"x\">]><r/>",
       "Names of entities, notations and processing instructions may not contain colons", 1, 25},
      {"<!DOCTYPE r [<!NOTATION a:b SYSTEM \"x\">]><r/>",
       "Names of entities, notations and processing instructions may not contain colons", 1, 25},
      {"<!DOCTYPE r [<!ATTLIST r n NOTATION (a | b:c) #IMPLIED>]><r/>",
       "Names of entities, notations and processing instructions may not contain colons", 1, 42},
      {"<!DOCTYPE r [<?a:b?>]><r/>",
       "Names of entities, notations and processing instructions may not contain colons", 1, 16},
  };
  ExpectFatalErrors(Cases, NsOptions());
}

TEST(NamespaceErrors, XML11UndeclaresPrefixes) {
  const TErrorCase Cases[] = {
      {"<?xml version='1.1'?><r xmlns:p='u'><x xmlns:p=''><p:a/></x></r>", "Unbound element name prefix \"p\"", 1,
       52},
      {"<?xml version='1.1'?><r xmlns:p='u'><x xmlns:p='' p:k='1'/></r>", "Unbound attribute name prefix \"p\"", 1,
       51},
  };
  ExpectFatalErrors(Cases, NsOptions());
  const TreeCase Trees[] = {
      {"<?xml version='1.1'?><x xmlns:p=''/>", "x[xmlns:p{" "http://www.w3.org/2000/xmlns/" "}=]"},
      {"<?xml version='1.1'?><r xmlns:p='u'><x xmlns:p=''/><p:y/></r>",
       "r[xmlns:p{http://www.w3.org/2000/xmlns/}=u](x[xmlns:p{http://www.w3.org/2000/xmlns/}=] p:y{u})"},
  };
  CheckTrees(std::begin(Trees), std::end(Trees), NsOptions());
}

// The entity's content is parsed in a nested reader; its errors are positioned in the
// entity's text, counted from where its literal began.
TEST(NamespaceErrors, InEntityContent) {
  const TErrorCase Cases[] = {
      {"<!DOCTYPE r [<!ENTITY e \"<p:a/>\">]><r>&e;</r>", "Unbound element name prefix \"p\"", 1, 27},
      {"<!DOCTYPE r [<!ENTITY e \"<p:a/>\">]><r><x xmlns:p='u'/>&e;</r>", "Unbound element name prefix \"p\"", 1,
       27},
  };
  ExpectFatalErrors(Cases, NsOptions());
  ExpectFatalErrors(Cases, NsOptions(true));
}

TEST(NamespaceErrors, AcceptedWithTheOptionClear) {
  const TreeCase Cases[] = {
      {"<a:b xmlns:a=\"u\"/>", "a:b[xmlns:a=u]"},
      {"<:a/>", ":a"},
      {"<a:/>", "a:"},
      {"<a::b a:b:c='1'/>", "a::b[a:b:c=1]"},
      {"<x xmlns:xml='u' a:k='1'/>", "x[a:k=1 xmlns:xml=u]"},
      {"<?a:b x?><r/>", "r"},
      {"<!DOCTYPE r [<!ENTITY a:b \"x\"><!NOTATION n:m SYSTEM \"y\">]><r>&a:b;</r>", "r(&a:b(\"x\"))"},
  };
  CheckTrees(std::begin(Cases), std::end(Cases), TDOMParseOptions());
}

TEST(NamespaceTree, ElementsAndAttributes) {
  const TreeCase Cases[] = {
      // Unprefixed names without a default namespace carry no namespace information.
      {"<r k='1'/>", "r[k=1]"},
      {"<r xmlns='u' k='1'/>", "r{u}[k=1 xmlns{http://www.w3.org/2000/xmlns/}=u]"},
      {"<p:r xmlns:p='u' p:k='1' k='2'/>", "p:r{u}[k=2 p:k{u}=1 xmlns:p{http://www.w3.org/2000/xmlns/}=u]"},
      // xml is bound from the start; declaring it with its own name is allowed and changes nothing.
      {"<x xml:lang='en'/>", "x[xml:lang{http://www.w3.org/XML/1998/namespace}=en]"},
      {"<xml:x xmlns:xml='http://www.w3.org/XML/1998/namespace'/>",
       "xml:x{http://www.w3.org/XML/1998/namespace}[xmlns:xml{http://www.w3.org/2000/xmlns/}=http://www.w3.org/"
       "XML/1998/namespace]"},
      // Prefixes are resolved once the whole tag is read.
      {"<p:x p:k='1' xmlns:p='u'/>", "p:x{u}[p:k{u}=1 xmlns:p{http://www.w3.org/2000/xmlns/}=u]"},
      // The same local name in different namespaces, or unprefixed, is no duplicate.
      {"<x xmlns:a='u' xmlns:b='v' a:k='1' b:k='2'/>",
       "x[a:k{u}=1 b:k{v}=2 xmlns:a{http://www.w3.org/2000/xmlns/}=u xmlns:b{http://www.w3.org/2000/xmlns/}=v]"},
      {"<x xmlns:a='u' a:k='1' a:y='2' k='3'/>", "x[k=3 a:k{u}=1 a:y{u}=2 xmlns:a{http://www.w3.org/2000/xmlns/}=u]"},
      // Each tag starts its duplicate test afresh.
      {"<r xmlns:a='u'><x a:k='1'/><y a:k='1'/></r>",
       "r[xmlns:a{http://www.w3.org/2000/xmlns/}=u](x[a:k{u}=1] y[a:k{u}=1])"},
      // An undeclared default namespace still gives namespace information, with no URI.
      {"<a xmlns='u'><b xmlns=''/></a>",
       "a{u}[xmlns{http://www.w3.org/2000/xmlns/}=u](b{}[xmlns{http://www.w3.org/2000/xmlns/}=])"},
      {"<x xmlns=''/>", "x{}[xmlns{http://www.w3.org/2000/xmlns/}=]"},
      {"<?xml version='1.1'?><x xmlns=''/>", "x{}[xmlns{http://www.w3.org/2000/xmlns/}=]"},
  };
  CheckTrees(std::begin(Cases), std::end(Cases), NsOptions());
}

TEST(NamespaceTree, BindingsFollowTheElementLevels) {
  const TreeCase Cases[] = {
      // An inner declaration hides the outer one until its element ends.
      {"<r xmlns:p='u' xmlns='d'><p:a xmlns:p='v'><p:b/><c/></p:a><p:c/><a xmlns=''><b/></a><e/></r>",
       "r{d}[xmlns{http://www.w3.org/2000/xmlns/}=d xmlns:p{http://www.w3.org/2000/xmlns/}=u]("
       "p:a{v}[xmlns:p{http://www.w3.org/2000/xmlns/}=v](p:b{v} c{d}) p:c{u} "
       "a{}[xmlns{http://www.w3.org/2000/xmlns/}=](b{}) e{d})"},
      // A redeclaration with the same URI keeps its attribute when the form is not canonical.
      {"<a xmlns:p='u'><b xmlns:p='u'/></a>",
       "a[xmlns:p{http://www.w3.org/2000/xmlns/}=u](b[xmlns:p{http://www.w3.org/2000/xmlns/}=u])"},
      // Siblings bind and unbind the same prefix over and over.
      {"<r><p:a xmlns:p='1'/><p:a xmlns:p='2'/><p:a xmlns:p='3'><p:b xmlns:p='4'/></p:a></r>",
       "r(p:a{1}[xmlns:p{http://www.w3.org/2000/xmlns/}=1] p:a{2}[xmlns:p{http://www.w3.org/2000/xmlns/}=2] "
       "p:a{3}[xmlns:p{http://www.w3.org/2000/xmlns/}=3](p:b{4}[xmlns:p{http://www.w3.org/2000/xmlns/}=4]))"},
  };
  CheckTrees(std::begin(Cases), std::end(Cases), NsOptions());
}

TEST(NamespaceTree, DeepNestingUnwindsEveryLevel) {
  // Deeper than the stack's first 16 levels; every level binds p anew.
  std::string Xml, Close;
  for (int I = 0; I < 40; ++I) {
    Xml += "<p:e xmlns:p='u" + std::to_string(I) + "'>";
    Close = "</p:e>" + Close;
  }
  TLoadResult R = LoadText("<r xmlns:p='top'>" + Xml + Close + "<p:z/></r>", NsOptions());
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMNode* N = R.Doc->GetDocumentElement()->GetFirstChild();
  for (int I = 0; I < 40; ++I, N = N->GetFirstChild())
    ASSERT_EQ(UTF16ToUTF8(N->GetNamespaceURI()), "u" + std::to_string(I));
  TDOMNode* Z = R.Doc->GetDocumentElement()->GetLastChild();
  EXPECT_EQ(UTF16ToUTF8(Z->GetNamespaceURI()), "top");
}

TEST(NamespaceTree, DuplicatesAmongManyPrefixedAttributes) {
  std::string Atts;
  for (int I = 0; I < 60; ++I)
    Atts += " a:k" + std::to_string(I) + "='1' b:j" + std::to_string(I) + "='2'";
  TLoadResult Ok = LoadText("<x xmlns:a='u' xmlns:b='u'" + Atts + "/>", NsOptions());
  EXPECT_FALSE(Ok.Failed) << Ok.What;
  EXPECT_EQ(Ok.Doc->GetDocumentElement()->GetAttributes()->GetLength(), 122u);

  const std::string Xml = "<x xmlns:a='u' xmlns:b='u'" + Atts + " b:k37='3'/>";
  TLoadResult Dup = LoadText(Xml, NsOptions());
  EXPECT_TRUE(Dup.Failed);
  EXPECT_EQ(Dup.Message, "Duplicate prefixed attribute");
  EXPECT_EQ(Dup.LinePos, int32_t(Xml.size() - 10));
}

TEST(NamespaceTree, NamesAndLookupOnTheDocument) {
  TLoadResult R = LoadText("<r xmlns:p='u'><p:a p:k='1'/><b/></r>", NsOptions());
  ASSERT_FALSE(R.Failed) << R.What;
  TDOMElement* Root = R.Doc->GetDocumentElement();
  TDOMNode* A = Root->GetFirstChild();
  EXPECT_EQ(UTF16ToUTF8(A->GetLocalName()), "a");
  EXPECT_EQ(UTF16ToUTF8(A->GetPrefix()), "p");
  TDOMNode* K = A->GetAttributes()->GetItem(0);
  EXPECT_EQ(UTF16ToUTF8(K->GetLocalName()), "k");
  EXPECT_EQ(UTF16ToUTF8(K->GetPrefix()), "p");
  // The unprefixed element outside any default namespace has no namespace information, so
  // no local name either.
  TDOMNode* B = A->GetNextSibling();
  EXPECT_FALSE(B->HasFlag(nfLevel2));
  EXPECT_EQ(UTF16ToUTF8(B->GetLocalName()), "");
  EXPECT_EQ(UTF16ToUTF8(B->LookupNamespaceURI(u"p")), "u");
  EXPECT_EQ(UTF16ToUTF8(Root->LookupNamespaceURI(u"q")), "");
  // Each URI enters the document's table once.
  EXPECT_EQ(R.Doc->GetNamespaces().size(), 4u);
}

TEST(NamespaceTree, CanonicalFormDropsRedundantDeclarations) {
  const TreeCase Cases[] = {
      {"<a xmlns:p='u'><b xmlns:p='u'/></a>", "a[xmlns:p{http://www.w3.org/2000/xmlns/}=u](b)"},
      {"<a xmlns='u'><b xmlns='u' xmlns:q='v' k='1'/></a>",
       "a{u}[xmlns{http://www.w3.org/2000/xmlns/}=u](b{u}[k=1 xmlns:q{http://www.w3.org/2000/xmlns/}=v])"},
      // xml is already bound to its namespace name.
      {"<a xmlns:xml='http://www.w3.org/XML/1998/namespace'/>", "a"},
  };
  CheckTrees(std::begin(Cases), std::end(Cases), CanonicalOptions());
  // A dropped declaration is still written in the tag: writing it twice is an error.
  const TErrorCase Errors[] = {
      {"<a xmlns:p='u'><b xmlns:p='u' xmlns:p='u'/></a>", "Duplicate attribute", 1, 31},
      {"<a xmlns='u'><b xmlns='u' xmlns='v'/></a>", "Duplicate attribute", 1, 27},
  };
  ExpectFatalErrors(Errors, CanonicalOptions());

  // Many redundant declarations in one tag: all dropped, and one written twice still caught.
  std::string Outer, Inner;
  for (int I = 0; I < 100; ++I) {
    Outer += " xmlns:p" + std::to_string(I) + "='u'";
    Inner += " xmlns:p" + std::to_string(I) + "='u'";
  }
  TLoadResult R = LoadText("<a" + Outer + "><b" + Inner + "/></a>", CanonicalOptions());
  ASSERT_FALSE(R.Failed) << R.What;
  EXPECT_FALSE(R.Doc->GetDocumentElement()->GetFirstChild()->HasAttributes());
  const std::string Twice = "<a" + Outer + "><b" + Inner + " xmlns:p42='u'/></a>";
  R = LoadText(Twice, CanonicalOptions());
  EXPECT_EQ(R.Message, "Duplicate attribute");
  EXPECT_EQ(R.LinePos, int32_t(Twice.size() - 18));
}

// Defaults from the DTD declare namespaces and take part in the resolution like written
// attributes; errors about them point at their element's name.
TEST(NamespaceTree, DefaultAttributes) {
  const TreeCase Cases[] = {
      {"<!DOCTYPE r [<!ATTLIST r xmlns CDATA 'u'>]><r><x/></r>",
       "r{u}[xmlns{http://www.w3.org/2000/xmlns/}=u](x{u})"},
      {"<!DOCTYPE p:r [<!ATTLIST p:r xmlns:p CDATA 'u' p:k CDATA 'd' k CDATA 'e'>]><p:r/>",
       "p:r{u}[k=e p:k{u}=d xmlns:p{http://www.w3.org/2000/xmlns/}=u]"},
      // A written declaration overrides the default.
      {"<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA 'u' p:k CDATA 'd'>]><r xmlns:p='v'/>",
       "r[p:k{v}=d xmlns:p{http://www.w3.org/2000/xmlns/}=v]"},
  };
  CheckTrees(std::begin(Cases), std::end(Cases), NsOptions());

  const TreeCase Canonical[] = {
      {"<!DOCTYPE a [<!ATTLIST b xmlns:p CDATA 'u'>]><a xmlns:p='u'><b/><b xmlns:p='v'/></a>",
       "a[xmlns:p{http://www.w3.org/2000/xmlns/}=u](b b[xmlns:p{http://www.w3.org/2000/xmlns/}=v])"},
  };
  CheckTrees(std::begin(Canonical), std::end(Canonical), CanonicalOptions());

  const TErrorCase Errors[] = {
      {"<!DOCTYPE r [<!ATTLIST r q:k CDATA 'd'>]>\n<r/>", "Unbound attribute name prefix \"q\"", 2, 2},
      {"<!DOCTYPE r [<!ATTLIST r a:k CDATA 'd'>]>\n<r xmlns:a='u' xmlns:b='u' b:k='1'/>",
       "Duplicate prefixed attribute", 2, 2},
      {"<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA '" + XmlnsUri + "'>]>\n<r/>",
       "Illegal usage of reserved namespace URI '" + XmlnsUri + "'", 2, 2},
      {"<!DOCTYPE r [<!ATTLIST r xmlns:xml CDATA 'u'>]>\n<r/>", "Illegal usage of reserved prefix 'xml'", 2, 2},
  };
  ExpectFatalErrors(Errors, NsOptions());
}

// Entity content sees the bindings in scope where the entity is referenced, as it does when
// read in place.
TEST(NamespaceTree, EntityContentSeesTheBindingsAroundTheReference) {
  const char* Xml = "<!DOCTYPE r [<!ENTITY e \"<p:a k='1' p:k='2'><b/></p:a>\">]><r xmlns:p='u' xmlns='d'>&e;</r>";
  TLoadResult Expanded = LoadText(Xml, NsOptions(true));
  ASSERT_FALSE(Expanded.Failed) << Expanded.What;
  EXPECT_EQ(RenderNS(Expanded),
            "r{d}[xmlns{http://www.w3.org/2000/xmlns/}=d xmlns:p{http://www.w3.org/2000/xmlns/}=u]"
            "(p:a{u}[k=1 p:k{u}=2](b{d}))");
  TLoadResult AsNode = LoadText(Xml, NsOptions());
  ASSERT_FALSE(AsNode.Failed) << AsNode.What;
  EXPECT_EQ(RenderNS(AsNode),
            "r{d}[xmlns{http://www.w3.org/2000/xmlns/}=d xmlns:p{http://www.w3.org/2000/xmlns/}=u]"
            "(&e(p:a{u}[k=1 p:k{u}=2](b{d})))");
  // The bindings of the entity's own elements end with them.
  TLoadResult Scoped =
      LoadText("<!DOCTYPE r [<!ENTITY e \"<q:a xmlns:q='v'/>\">]><r>&e;<q:b/></r>", NsOptions());
  EXPECT_TRUE(Scoped.Failed);
  EXPECT_EQ(Scoped.Message, "Unbound element name prefix \"q\"");
}

}  // namespace
}  // namespace skarvel::testing
