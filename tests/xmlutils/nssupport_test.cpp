// Namespace binding stack: levels, shadowing, the free list and the default namespace.
#include "xmlutils/xmlutils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace skarvel;

namespace {

const DOMString XmlNamespace = u"http://www.w3.org/XML/1998/namespace";

// Each test gets a new TNSSupport, so it starts at level 0 with only "xml" bound.
class NSSupport : public ::testing::Test {
protected:
  PHashItem Prefix(const DOMString& P) {
    return NS.GetPrefix(P.data(), static_cast<int32_t>(P.size()));
  }
  // GetPrefix must return an entry even for a prefix not seen before, since the result is
  // dereferenced unchecked. Data is the innermost binding, or null when there is none.
  TBinding* BindingOf(const DOMString& P) { return static_cast<TBinding*>(Prefix(P)->Data); }
  // The URI in scope for a prefix; "(unbound)" when no binding.
  DOMString Resolve(const DOMString& P) {
    // The empty prefix is looked up through DefaultNSBinding, not through its hash entry.
    TBinding* B = P.empty() ? NS.DefaultNSBinding() : BindingOf(P);
    return B ? B->FUri : u"(unbound)";
  }
  TNSSupport NS;
};

TEST_F(NSSupport, InitialState) {
  EXPECT_EQ(Resolve(u"xml"), XmlNamespace);
  EXPECT_EQ(BindingOf(u"xml")->FPrefix, Prefix(u"xml"));
  EXPECT_EQ(NS.DefaultNSBinding(), nullptr);
  EXPECT_EQ(BindingOf(u"p"), nullptr);
  // "xml" lives at level 0 and survives a balanced element
  NS.StartElement();
  NS.EndElement();
  EXPECT_EQ(Resolve(u"xml"), XmlNamespace);
}

TEST_F(NSSupport, InnerBindingHidesOuterUntilItsLevelCloses) {
  NS.StartElement();
  NS.BindPrefix(u"urn:a", Prefix(u"p"));
  NS.StartElement();
  NS.BindPrefix(u"urn:b", Prefix(u"p"));
  NS.BindPrefix(u"urn:q", Prefix(u"q"));
  EXPECT_EQ(Resolve(u"p"), u"urn:b");
  // Each binding links to the one it hides, and closing the level puts that one back.
  EXPECT_EQ(BindingOf(u"p")->FPrevPrefixBinding->FUri, u"urn:a");
  NS.EndElement();
  EXPECT_EQ(Resolve(u"p"), u"urn:a");
  EXPECT_EQ(BindingOf(u"q"), nullptr);
  NS.EndElement();
  EXPECT_EQ(BindingOf(u"p"), nullptr);
}

// Closing the inner level has to undo both of its bindings. Stopping after one, or undoing them in
// the wrong order, could leave "p" on urn:1.
TEST_F(NSSupport, PrefixBoundTwiceAtOneLevelEndsWithOuterBinding) {
  NS.StartElement();
  NS.BindPrefix(u"urn:outer", Prefix(u"p"));
  NS.StartElement();
  NS.BindPrefix(u"urn:1", Prefix(u"p"));
  NS.BindPrefix(u"urn:2", Prefix(u"p"));
  EXPECT_EQ(Resolve(u"p"), u"urn:2");
  NS.EndElement();
  EXPECT_EQ(Resolve(u"p"), u"urn:outer");
}

TEST_F(NSSupport, DefaultNamespaceUndeclaredAndRestored) {
  NS.StartElement();
  TBinding* D = NS.BindPrefix(u"urn:d", NS.GetPrefix(nullptr, 0));
  NS.StartElement();
  // An empty URI still creates a binding that hides the outer one, so the lookup gives an object
  // with an empty FUri and not null.
  NS.BindPrefix(u"", NS.GetPrefix(nullptr, 0));
  ASSERT_NE(NS.DefaultNSBinding(), nullptr);
  EXPECT_EQ(NS.DefaultNSBinding()->FUri, u"");
  NS.EndElement();
  // The same object returns to scope, not a new binding with an equal URI.
  EXPECT_EQ(NS.DefaultNSBinding(), D);
  EXPECT_EQ(D->FUri, u"urn:d");
  NS.EndElement();
  EXPECT_EQ(NS.DefaultNSBinding(), nullptr);
}

// Every level rebinds "p" and also binds a prefix of its own, such as "l7" at level 7. The first
// shows that shadowed bindings come back in order, the second that nothing outlives its level.
TEST_F(NSSupport, DeepNestingGrowsTheStackAndUnwindsEveryLevel) {
  for (int Level = 1; Level <= 40; ++Level) {
    NS.StartElement();
    NS.BindPrefix(UTF8ToUTF16("urn:" + std::to_string(Level)), Prefix(u"p"));
    NS.BindPrefix(UTF8ToUTF16("urn:" + std::to_string(Level)),
                  Prefix(UTF8ToUTF16("l" + std::to_string(Level))));
  }
  for (int Level = 40; Level >= 1; --Level) {
    EXPECT_EQ(Resolve(u"p"), UTF8ToUTF16("urn:" + std::to_string(Level)));
    NS.EndElement();
    EXPECT_EQ(BindingOf(UTF8ToUTF16("l" + std::to_string(Level))), nullptr) << Level;
  }
  EXPECT_EQ(BindingOf(u"p"), nullptr);
  EXPECT_EQ(Resolve(u"xml"), XmlNamespace);
}

// Bindings of a closed level go back for reuse, so a pointer kept past EndElement may later
// describe another prefix.
TEST_F(NSSupport, ClosedLevelsBindingsAreReused) {
  NS.StartElement();
  std::set<TBinding*> Made;
  for (const DOMString P : {u"a", u"b", u"c"})
    Made.insert(NS.BindPrefix(u"urn:x", Prefix(P)));
  NS.EndElement();
  NS.StartElement();
  std::set<TBinding*> Again;
  for (const DOMString P : {u"d", u"e", u"f"})
    Again.insert(NS.BindPrefix(u"urn:y", Prefix(P)));
  // Comparing sets proves that the same three objects were handed out again, whatever their order.
  EXPECT_EQ(Again, Made);
  EXPECT_EQ(Resolve(u"e"), u"urn:y");
  EXPECT_EQ(BindingOf(u"a"), nullptr);
}

// A null result means the prefix already has this URI and needs no new declaration. Otherwise the
// output is the binding just made, also when the prefix was bound to another URI at the same
// level.
TEST_F(NSSupport, DefineBindingSkipsTheUriAlreadyInScope) {
  TBinding* B = nullptr;
  NS.DefineBinding(u"xml", XmlNamespace, B);
  EXPECT_EQ(B, nullptr);
  NS.StartElement();
  NS.DefineBinding(u"p", u"urn:a", B);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B, BindingOf(u"p"));
  NS.DefineBinding(u"p", u"urn:a", B);
  EXPECT_EQ(B, nullptr);
  NS.DefineBinding(u"p", u"urn:b", B);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(Resolve(u"p"), u"urn:b");
  NS.DefineBinding(u"", u"urn:d", B);
  EXPECT_EQ(B, NS.DefaultNSBinding());
}

// The empty URI must affect the named prefix only, and the outer binding returns when the level
// closes.
TEST_F(NSSupport, DefineBindingWithEmptyUriUndeclaresThatPrefix) {
  TBinding* B = nullptr;
  NS.StartElement();
  NS.DefineBinding(u"", u"urn:d", B);
  NS.DefineBinding(u"p", u"urn:p", B);
  NS.StartElement();
  NS.DefineBinding(u"p", u"", B);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->FPrefix, Prefix(u"p"));
  EXPECT_EQ(Resolve(u"p"), u"");
  EXPECT_EQ(Resolve(u""), u"urn:d");  // the default namespace is untouched
  NS.EndElement();
  EXPECT_EQ(Resolve(u"p"), u"urn:p");
}

// A null pointer or a length of zero or less selects the default entry, whatever the other
// argument holds.
TEST_F(NSSupport, GetPrefixWithoutUnitsIsTheDefaultEntry) {
  PHashItem Default = NS.GetPrefix(nullptr, 0);
  EXPECT_EQ(NS.GetPrefix(u"x", 0), Default);
  EXPECT_EQ(NS.GetPrefix(u"x", -1), Default);
  EXPECT_EQ(NS.GetPrefix(nullptr, 3), Default);
  EXPECT_EQ(Default->Key, u"");
  EXPECT_NE(Prefix(u"x"), Default);
  // a prefix taken from a scanning buffer is the same entry as one from a string
  const char16_t Tag[] = u"x:local";
  // The length alone ends the prefix, so the text after it needs no terminator at that point.
  EXPECT_EQ(NS.GetPrefix(Tag, 1), Prefix(u"x"));
}

}  // namespace
