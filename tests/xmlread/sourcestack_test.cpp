// The reader's stack of sources: pushing and popping entity texts, what a pop hands back to the
// entity, which sources leave only by force, and error reports from inside an entity's text.
#include <gtest/gtest.h>

#include "dtdmodel/dtdmodel.h"
#include "harness.h"

namespace skarvel::testing {
namespace {

TEST(SourceStack, PopReturnsToTheParentAndUpdatesTheEntity) {
  TEntityDecl Entity;
  Entity.FInUse = true;
  DOMString Text = u"abc";
  TTestReader R;
  R.OpenBytes("<r/>");
  TXMLCharSource* Doc = R.FSource;
  auto* Src = new TXMLCharSource(Text);
  Src->FEntity = &Entity;
  R.Initialize(Src);
  R.CheckMaxChars(5);
  EXPECT_EQ(R.FSource, Src);
  EXPECT_TRUE(R.ContextPop());
  EXPECT_EQ(R.FSource, Doc);
  EXPECT_FALSE(Entity.FInUse);
  EXPECT_EQ(Entity.FCharCount, 8u) << "its text plus what was counted inside it";
  EXPECT_FALSE(R.ContextPop()) << "the bottom source is never popped";
}

TEST(SourceStack, SpecialKindsLeaveOnlyByForce) {
  for (TXMLSourceKind Kind : {skInternalSubset, skManualPop}) {
    DOMString Text = u"x";
    TTestReader R;
    R.OpenBytes("<r/>");
    auto* Src = new TXMLCharSource(Text);
    Src->Kind = Kind;
    R.Initialize(Src);
    EXPECT_FALSE(R.ContextPop(false));
    EXPECT_TRUE(R.ContextPop(true));
  }
}

// A parameter entity entered between declarations must not end inside one; but tearing the
// stack down after another error must neither report that nor raise from the destructor.
TEST(SourceStack, ImproperPENestingIsFatalExceptOnForcedPops) {
  TEntityDecl PE;
  PE.FIsParameter = true;
  PE.FStartedBetweenDecls = true;
  DOMString Text = u"x";
  {
    TTestReader R;
    R.OpenBytes("<r/>");
    auto* Src = new TXMLCharSource(Text);
    Src->FEntity = &PE;
    R.Initialize(Src);
    R.FInMarkupDecl = true;
    EXMLReadError E = ExpectReadError([&] { R.ContextPop(false); });
    EXPECT_EQ(E.FErrorMessage, "Parameter entities must be properly nested");
  }
  {
    auto R = std::make_unique<TTestReader>();
    R->OpenBytes("<r/>");
    auto* Src = new TXMLCharSource(Text);
    Src->FEntity = &PE;
    R->Initialize(Src);
    R->FInMarkupDecl = true;
    EXPECT_NO_THROW(R.reset());
  }
}

TEST(SourceStack, ErrorInsideAnInternalEntityNamesWhereItWasDeclared) {
  TEntityDecl Entity;
  Entity.FBaseURI = u"file:///dtd/decls.ent";
  DOMString Text = u"ab<";
  TTestReader R;
  R.OpenBytes("<r/>", u"file:///doc.xml");
  auto* Src = new TXMLCharSource(Text);
  Src->FEntity = &Entity;
  Src->FLineNo = 4;
  R.Initialize(Src);
  Src->SetColumn(10);
  R.ReadUntil({0, '<'});
  EXMLReadError E = ExpectReadError([&] { R.ExpectChar(u'>'); });
  EXPECT_STREQ(E.what(), "In 'file:///dtd/decls.ent' (line 4 pos 12): Expected \">\"");
}

}  // namespace
}  // namespace skarvel::testing
