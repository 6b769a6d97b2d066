// Content particles and content-model matching: the leaf-at-a-time queries, the exact
// matcher, models that would make naive matchers slow or recursive, and a comparison with a
// brute-force matcher on random models.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dtdmodel/dtdmodel.h"

namespace skarvel {
namespace {

// Element declarations by name, and a reader of content models written as in a DTD, without
// whitespace: "(a,b*,(c|d)+)", "(#PCDATA|a|b)*". Names are runs of letters.
class TModels {
public:
  TElementDecl* Decl(const std::string& Name) {
    auto& D = FDecls[Name];
    if (!D)
      D = std::make_unique<TElementDecl>();
    return D.get();
  }

  std::unique_ptr<TContentParticle> Parse(const std::string& Text) {
    auto Root = std::make_unique<TContentParticle>();
    size_t Pos = 0;
    if (Text.compare(0, 8, "(#PCDATA") == 0) {
      Pos = 8;
      while (Text[Pos] == '|') {
        ++Pos;
        Root->Add()->FElementDef = Decl(Name(Text, Pos));
      }
      Expect(Text, Pos, ')');
      Root->FKind = pkChoice;
      Root->FQuant = pqZeroOrMore;
      return Root;
    }
    Expect(Text, Pos, '(');
    Group(Text, Pos, Root.get());
    Root->FQuant = Quant(Text, Pos);
    EXPECT_EQ(Pos, Text.size()) << Text;
    return Root;
  }

  std::vector<TElementDecl*> Children(const std::string& Names) {
    std::vector<TElementDecl*> Result;
    for (size_t Pos = 0; Pos < Names.size();) {
      if (Names[Pos] == ' ') {
        ++Pos;
        continue;
      }
      Result.push_back(Decl(Name(Names, Pos)));
    }
    return Result;
  }

private:
  static void Expect(const std::string& Text, size_t& Pos, char C) {
    ASSERT_EQ(Text[Pos], C) << Text << " at " << Pos;
    ++Pos;
  }

  static std::string Name(const std::string& Text, size_t& Pos) {
    const size_t Start = Pos;
    while (Pos < Text.size() && isalpha(static_cast<unsigned char>(Text[Pos])))
      ++Pos;
    return Text.substr(Start, Pos - Start);
  }

  static TCPQuant Quant(const std::string& Text, size_t& Pos) {
    if (Pos < Text.size()) {
      switch (Text[Pos]) {
        case '?': ++Pos; return pqOptional;
        case '*': ++Pos; return pqZeroOrMore;
        case '+': ++Pos; return pqOneOrMore;
      }
    }
    return pqOnce;
  }

  // The members of a group after its "(", up to and including its ")".
  void Group(const std::string& Text, size_t& Pos, TContentParticle* CP) {
    char Delim = 0;
    for (;;) {
      TContentParticle* Child = CP->Add();
      if (Text[Pos] == '(') {
        ++Pos;
        Group(Text, Pos, Child);
      } else {
        Child->FElementDef = Decl(Name(Text, Pos));
      }
      Child->FQuant = Quant(Text, Pos);
      if (Text[Pos] == ')')
        break;
      if (!Delim)
        Delim = Text[Pos];
      Expect(Text, Pos, Delim);
    }
    ++Pos;
    CP->FKind = Delim == '|' ? pkChoice : pkSequence;
  }

  std::map<std::string, std::unique_ptr<TElementDecl>> FDecls;
};

constexpr int Valid = -1;
constexpr int Incomplete = -2;
// Otherwise: the position of the first child that is not allowed.

// The way the validator walks a model with the leaf-at-a-time queries.
int MatchByLeaves(const TContentParticle* Model, const std::vector<TElementDecl*>& Children) {
  TContentParticle* Leaf = nullptr;
  for (size_t I = 0; I < Children.size(); ++I) {
    TContentParticle* Next = Leaf ? Leaf->FindNext(Children[I], 0) : Model->FindFirst(Children[I]);
    if (!Next)
      return static_cast<int>(I);
    Leaf = Next;
  }
  const bool Missing = Leaf ? Leaf->MoreRequired(0) : Model->IsRequired();
  return Missing ? Incomplete : Valid;
}

int MatchExactly(const TContentParticle* Model, const std::vector<TElementDecl*>& Children) {
  TContentMatcher M;
  M.Start(Model);
  for (size_t I = 0; I < Children.size(); ++I)
    if (!M.Next(Children[I]))
      return static_cast<int>(I);
  return M.Complete() ? Valid : Incomplete;
}

struct TMatchCase {
  const char* Model;
  const char* Children;
  int Expected;
};

// Deterministic models: both ways of matching give these answers.
const TMatchCase DeterministicCases[] = {
    {"(a,b*,c)", "a b b c", Valid},
    {"(a,b*,c)", "a c", Valid},
    {"(a,b*,c)", "a", Incomplete},
    {"(a,b*,c)", "", Incomplete},
    {"(a,b*,c)", "b", 0},
    {"(a,b*,c)", "a b c c", 3},
    {"(#PCDATA)", "", Valid},
    {"(#PCDATA)", "a", 0},
    {"(#PCDATA|a|b)*", "b a a b", Valid},
    {"(#PCDATA|a|b)*", "a c", 1},
    {"(a)", "a", Valid},
    {"(a)", "a a", 1},
    {"(a|b)", "", Incomplete},
    {"(a|b)", "b", Valid},
    {"(a?|b?)", "", Valid},
    {"(a?|b?)", "b", Valid},
    {"((a|b)+,c)", "a b a c", Valid},
    {"((a|b)+,c)", "c", 0},
    {"((a|b)+,c)", "a b", Incomplete},
    {"(a,b)?", "", Valid},
    {"(a,b)?", "a", Incomplete},
    {"(a,b)?", "a b", Valid},
    {"(a,b)?", "a b a", 2},
    {"(a+,b)", "a a b", Valid},
    {"(a+,b)", "b", 0},
    {"(a,b)*", "a b a b", Valid},
    {"(a,b)*", "a b a", Incomplete},
    {"(a,b)*", "a a", 1},
    {"(x,(a,b)?,c)", "x c", Valid},
    {"(x,(a,b)?,c)", "x a b c", Valid},
    {"(x,(a,b)?,c)", "x a c", 2},
    {"((a,b?)*,c)", "a a b a c", Valid},
    {"((a,b)*,c)", "a b c", Valid},
    {"((a,b)*,c)", "a c", 1},
    {"(((a|b),c)|d)+", "a c d b c", Valid},
    {"(((a|b),c)|d)+", "a d", 1},
    {"((a?,b?)+,c)", "c", Valid},
    {"((a?,b?)+,c)", "b a b c", Valid},
    {"(a*,(b,c)+,d?)", "b c b c d", Valid},
    {"(a*,(b,c)+,d?)", "a a b c", Valid},
    {"(a*,(b,c)+,d?)", "a a b", Incomplete},
    {"(a*,(b,c)+,d?)", "a d", 1},
    {"(((((a)))))", "a", Valid},
    {"(((((a)*)?)+)?)", "a a a", Valid},
    {"(((((a)*)?)+)?)", "", Valid},
    // A choice with one alternative that may be empty may be empty itself.
    {"(a?|b)", "", Valid},
    {"(a?|b)", "a", Valid},
    {"((a?|b),c)", "c", Valid},
    {"((a?|b),c)", "a c", Valid},
    {"((a?|b),c)", "b", Incomplete},
    {"((a*|b)+,c)", "a a b c", Valid},
    {"((a*|b)+,c)", "c", Valid},
    {"(x,((a,b)|c?|(d,e)),f)", "x f", Valid},
    {"(x,((a,b)|c?|(d,e)),f)", "x d f", 2},
    {"(x,((a,b)|(c|d?)),f)", "x f", Valid},
    {"(x,((a,b)|(c,d?)),f)", "x f", 1},
};

TEST(ContentModelTest, DeterministicModelsMatchTheSameBothWays) {
  for (const TMatchCase& C : DeterministicCases) {
    TModels M;
    const auto Model = M.Parse(C.Model);
    const auto Children = M.Children(C.Children);
    EXPECT_EQ(MatchExactly(Model.get(), Children), C.Expected)
        << C.Model << " with \"" << C.Children << "\"";
    EXPECT_EQ(MatchByLeaves(Model.get(), Children), C.Expected)
        << C.Model << " with \"" << C.Children << "\" (by leaves)";
  }
}

// Models where one child fits more than one leaf: the exact matcher keeps every possibility.
const TMatchCase AmbiguousCases[] = {
    {"(a*,a)", "a", Valid},
    {"(a*,a)", "a a a", Valid},
    {"(a*,a)", "", Incomplete},
    {"(a?,a)", "a", Valid},
    {"(a?,a)", "a a", Valid},
    {"(a?,a)", "a a a", 2},
    {"((a,b)|(a,c))", "a c", Valid},
    {"((a,b)|(a,c))", "a b", Valid},
    {"((a,b)|(a,c))", "a d", 1},
    {"((a,b)|(a,c))", "a", Incomplete},
    {"((a|b)*,a,(a|b))", "b a a b", Valid},
    {"((a|b)*,a,(a|b))", "b b a", Incomplete},
    {"((a,b)*,a?)", "a b a", Valid},
    {"((a|b)*,(a|b)*,c)", "a b b a c", Valid},
    {"((a,b,c)|(a,b,d)|(a,e))+", "a b d a e a b c", Valid},
    {"((a,b,c)|(a,b,d)|(a,e))+", "a b e", 2},
};

TEST(ContentModelTest, AmbiguousModelsMatchExactly) {
  for (const TMatchCase& C : AmbiguousCases) {
    TModels M;
    const auto Model = M.Parse(C.Model);
    EXPECT_EQ(MatchExactly(Model.get(), M.Children(C.Children)), C.Expected)
        << C.Model << " with \"" << C.Children << "\"";
  }
}

TEST(ContentModelTest, LeafQueriesFollowTheDeclaredModel) {
  TModels M;
  // (a, b*, c): a sequence of the leaves a, b and c.
  const auto Model = M.Parse("(a,b*,c)");
  TContentParticle* A = Model->GetChild(0);
  TContentParticle* B = Model->GetChild(1);
  TContentParticle* C = Model->GetChild(2);
  EXPECT_EQ(Model->FindFirst(M.Decl("a")), A);
  EXPECT_EQ(A->FindNext(M.Decl("b"), 0), B);
  EXPECT_EQ(B->FindNext(M.Decl("b"), 0), B);
  EXPECT_EQ(B->FindNext(M.Decl("c"), 0), C);
  EXPECT_FALSE(C->MoreRequired(0));
  EXPECT_TRUE(A->MoreRequired(0));
  // A group position: after child 0 of the sequence, b or c may come, and c must.
  EXPECT_EQ(Model->FindNext(M.Decl("c"), 0), C);
  EXPECT_EQ(Model->FindNext(M.Decl("a"), 0), nullptr);
  EXPECT_TRUE(Model->MoreRequired(0));
  EXPECT_FALSE(Model->MoreRequired(2));
  // A leaf asked for an element of another name, and a null declaration.
  EXPECT_EQ(Model->FindFirst(M.Decl("b")), nullptr);
  EXPECT_EQ(Model->FindFirst(nullptr), nullptr);
}

TEST(ContentModelTest, EarliestAlternativeWins) {
  TModels M;
  const auto Model = M.Parse("((b,x)|a|(a,y))");
  EXPECT_EQ(Model->FindFirst(M.Decl("a")), Model->GetChild(1));
}

TEST(ContentModelTest, RequiredParticles) {
  const struct {
    const char* Model;
    bool Required;
  } Cases[] = {
      {"(#PCDATA)", false}, {"(a|b)", true},  {"(a?|b)", false},  {"(a?|b?)", false},
      {"(a,b)?", false},    {"(a?,b?)", false}, {"(a?,b)", true}, {"(a*)+", false},
      {"((a|b?)+)", false}, {"((a?|b?)+)", false}, {"((a|b)+)", true}, {"(a*|b*)", false},
      {"((a,b)|(c,d))", true}, {"((a,b?)|(c?,d?))", false}, {"((a|b),c?)", true},
      {"(x?,(a|(b|c?)))", false}, {"(x?,(a|(b|c)))", true},
  };
  for (const auto& C : Cases) {
    TModels M;
    EXPECT_EQ(M.Parse(C.Model)->IsRequired(), C.Required) << C.Model;
  }
}

TEST(ContentModelTest, AddNumbersChildren) {
  TContentParticle Root;
  TContentParticle* First = Root.Add();
  TContentParticle* Second = Root.Add();
  EXPECT_EQ(Root.GetChildCount(), 2);
  EXPECT_EQ(Root.GetChild(1), Second);
  EXPECT_EQ(First->FParent, &Root);
  EXPECT_EQ(First->FIndex, 0);
  EXPECT_EQ(Second->FIndex, 1);
  EXPECT_EQ(Second->FKind, pkName);
  EXPECT_EQ(Second->FQuant, pqOnce);
  EXPECT_EQ(First->GetChildCount(), 0);
}

TEST(ContentModelTest, OneMatcherServesElementAfterElement) {
  TModels M;
  const auto Seq = M.Parse("(a,b)");
  const auto Star = M.Parse("(a|b)*");
  TContentMatcher Matcher;
  Matcher.Start(Seq.get());
  EXPECT_TRUE(Matcher.Next(M.Decl("a")));
  EXPECT_FALSE(Matcher.Next(M.Decl("a")));  // refused: the state stays after a
  EXPECT_TRUE(Matcher.Next(M.Decl("b")));
  EXPECT_TRUE(Matcher.Complete());
  Matcher.Start(Star.get());
  EXPECT_TRUE(Matcher.Complete());
  EXPECT_TRUE(Matcher.Next(M.Decl("b")));
  Matcher.Start(Seq.get());
  EXPECT_FALSE(Matcher.Complete());
  // Two elements of one type open at once, each with its own matcher over the shared model.
  TContentMatcher Inner;
  Inner.Start(Seq.get());
  EXPECT_TRUE(Matcher.Next(M.Decl("a")));
  EXPECT_TRUE(Inner.Next(M.Decl("a")));
  EXPECT_TRUE(Inner.Next(M.Decl("b")));
  EXPECT_TRUE(Matcher.Next(M.Decl("b")));
  EXPECT_TRUE(Inner.Complete());
  EXPECT_TRUE(Matcher.Complete());
}

TEST(ContentModelTest, NullModelAllowsNoChild) {
  TModels M;
  TContentMatcher Matcher;
  Matcher.Start(nullptr);
  EXPECT_TRUE(Matcher.Complete());
  EXPECT_FALSE(Matcher.Next(M.Decl("a")));
}

// ((a|b)*,(a|b)*, ... ) with many groups, against a long run of children: backtracking
// matchers take exponential time here; this one keeps one position per group.
TEST(ContentModelTest, ManyOverlappingRepetitionsStayFast) {
  TModels M;
  std::string Text = "(";
  for (int I = 0; I < 60; ++I)
    Text += I ? ",(a|b)*" : "(a|b)*";
  Text += ",c)";
  const auto Model = M.Parse(Text);
  std::vector<TElementDecl*> Children;
  for (int I = 0; I < 20000; ++I)
    Children.push_back(M.Decl(I % 3 ? "a" : "b"));
  EXPECT_EQ(MatchExactly(Model.get(), Children), Incomplete);
  EXPECT_EQ(MatchByLeaves(Model.get(), Children), Incomplete);
  Children.push_back(M.Decl("c"));
  EXPECT_EQ(MatchExactly(Model.get(), Children), Valid);
  EXPECT_EQ(MatchByLeaves(Model.get(), Children), Valid);
}

// ((a|b)*,a,(a|b),...,(a|b)) accepts the runs whose k-th child from the end is an a; the
// leaves a matcher can have reached after a run are one set per choice of its last k + 1
// children, far more sets than the model remembers. Matchers past that point, matchers that
// start again on the same model and one moved on to another model must all stay exact.
TEST(ContentModelTest, MoreLeafSetsThanRemembered) {
  constexpr size_t K = 12;
  TModels M;
  std::string Text = "((a|b)*,a";
  for (size_t I = 0; I < K; ++I)
    Text += ",(a|b)";
  const auto Model = M.Parse(Text + ")");
  const auto Simple = M.Parse("(a,b)");
  std::mt19937 Rng(7);
  TContentMatcher Matcher;
  for (int Round = 0; Round < 3; ++Round) {
    Matcher.Start(Model.get());
    std::vector<bool> IsA;
    for (int I = 0; I < 20000; ++I) {
      IsA.push_back(Rng() % 2);
      ASSERT_TRUE(Matcher.Next(M.Decl(IsA.back() ? "a" : "b"))) << I;
      ASSERT_FALSE(Matcher.Next(M.Decl("c")));
      ASSERT_EQ(Matcher.Complete(), IsA.size() > K && IsA[IsA.size() - 1 - K]) << I;
    }
    Matcher.Start(Simple.get());
    EXPECT_FALSE(Matcher.Next(M.Decl("b")));
    EXPECT_TRUE(Matcher.Next(M.Decl("a")));
    EXPECT_FALSE(Matcher.Complete());
    EXPECT_TRUE(Matcher.Next(M.Decl("b")));
    EXPECT_TRUE(Matcher.Complete());
  }
}

// A child may be reached at 256 leaves at once; one that would reach more makes the matcher
// give up, which it says apart from a plain refusal, and leaves the state as it was.
TEST(ContentModelTest, GivesUpPastTheBoundOnLeavesReached) {
  TModels M;
  auto Run = [&M](int Parts) {
    std::string Text = "(";
    for (int I = 0; I < Parts; ++I)
      Text += I ? ",a?" : "a?";
    return M.Parse(Text + ",b)");
  };
  const auto AtBound = Run(256);
  TContentMatcher Matcher;
  Matcher.Start(AtBound.get());
  for (int I = 0; I < 256; ++I)
    ASSERT_TRUE(Matcher.Next(M.Decl("a"))) << I;
  EXPECT_FALSE(Matcher.Next(M.Decl("a")));
  EXPECT_FALSE(Matcher.GaveUp());
  EXPECT_TRUE(Matcher.Next(M.Decl("b")));
  EXPECT_TRUE(Matcher.Complete());

  const auto PastBound = Run(257);
  Matcher.Start(PastBound.get());
  EXPECT_FALSE(Matcher.Next(M.Decl("a")));
  EXPECT_TRUE(Matcher.GaveUp());
  EXPECT_FALSE(Matcher.Complete());
  EXPECT_TRUE(Matcher.Next(M.Decl("b")));
  EXPECT_FALSE(Matcher.GaveUp());
  EXPECT_TRUE(Matcher.Complete());
}

// A model nested far deeper than the call stack could follow, built, matched and destroyed.
TEST(ContentModelTest, DeepNestingNeedsNoRecursion) {
  constexpr int Depth = 200000;
  TModels M;
  auto Root = std::make_unique<TContentParticle>();
  Root->FKind = pkSequence;
  TContentParticle* Group = Root.get();
  for (int I = 1; I < Depth; ++I) {
    Group = Group->Add();
    Group->FKind = I % 2 ? pkChoice : pkSequence;
    Group->FQuant = I % 3 ? pqOnce : pqOneOrMore;
  }
  TContentParticle* A = Group->Add();
  A->FElementDef = M.Decl("a");
  TContentParticle* B = Root->Add();
  B->FElementDef = M.Decl("b");
  B->FQuant = pqOptional;

  EXPECT_TRUE(Root->IsRequired());
  EXPECT_EQ(Root->FindFirst(M.Decl("a")), A);
  EXPECT_EQ(A->FindNext(M.Decl("a"), 0), A);
  EXPECT_EQ(A->FindNext(M.Decl("b"), 0), B);
  EXPECT_FALSE(A->MoreRequired(0));
  EXPECT_EQ(MatchExactly(Root.get(), M.Children("a a a b")), Valid);
  EXPECT_EQ(MatchExactly(Root.get(), M.Children("b")), 0);
  // Many children that each end every group up to the root: a step must not walk the chain.
  std::vector<TElementDecl*> Children(50000, M.Decl("a"));
  Children.push_back(M.Decl("b"));
  EXPECT_EQ(MatchExactly(Root.get(), Children), Valid);
  EXPECT_EQ(MatchByLeaves(Root.get(), Children), Valid);
  Root.reset();
}

// --- Comparison with a brute-force matcher on random models ---

// The end positions j for which Word[I, j) matches P.
std::set<size_t> Ends(const TContentParticle* P, const std::vector<TElementDecl*>& Word,
                      size_t I) {
  std::set<size_t> Once;
  if (P->FKind == pkName) {
    if (I < Word.size() && Word[I] == P->FElementDef)
      Once.insert(I + 1);
  } else if (P->GetChildCount() > 0) {
    if (P->FKind == pkChoice) {
      for (int C = 0; C < P->GetChildCount(); ++C) {
        const auto E = Ends(P->GetChild(C), Word, I);
        Once.insert(E.begin(), E.end());
      }
    } else {
      Once = {I};
      for (int C = 0; C < P->GetChildCount(); ++C) {
        std::set<size_t> Next;
        for (size_t J : Once) {
          const auto E = Ends(P->GetChild(C), Word, J);
          Next.insert(E.begin(), E.end());
        }
        Once = Next;
      }
    }
  }
  std::set<size_t> Result = Once;
  if (P->FQuant == pqOptional || P->FQuant == pqZeroOrMore)
    Result.insert(I);
  if (P->FQuant == pqZeroOrMore || P->FQuant == pqOneOrMore) {
    std::vector<size_t> Work(Once.begin(), Once.end());
    while (!Work.empty()) {
      const size_t J = Work.back();
      Work.pop_back();
      if (J == I)
        continue;
      for (size_t K : Ends(P, Word, J))
        if (Result.insert(K).second)
          Work.push_back(K);
    }
  }
  return Result;
}

bool ReferenceAccepts(const TContentParticle* Model, const std::vector<TElementDecl*>& Word) {
  return Ends(Model, Word, 0).count(Word.size()) > 0;
}

void RandomGroup(std::mt19937& Rng, TModels& M, TContentParticle* P, int Depth) {
  P->FKind = Rng() % 2 ? pkChoice : pkSequence;
  const int Count = 1 + Rng() % 3;
  for (int I = 0; I < Count; ++I) {
    TContentParticle* C = P->Add();
    if (Depth < 3 && Rng() % 3 == 0)
      RandomGroup(Rng, M, C, Depth + 1);
    else
      C->FElementDef = M.Decl(std::string(1, static_cast<char>('a' + Rng() % 3)));
    C->FQuant = static_cast<TCPQuant>(Rng() % 4);
  }
}

void AllWords(TModels& M, size_t MaxLen, std::vector<std::vector<TElementDecl*>>& Out) {
  Out.push_back({});
  for (size_t I = 0; I < Out.size(); ++I) {
    if (Out[I].size() == MaxLen)
      continue;
    for (const char* N : {"a", "b", "c"}) {
      auto W = Out[I];
      W.push_back(M.Decl(N));
      Out.push_back(W);
    }
  }
}

// The leaf-at-a-time walks written plainly as recursions over the tree, to check that the
// indexed queries choose the very same leaves, also where a child fits two leaves.
struct TPlainWalk {
  static bool Required(const TContentParticle* P) {
    bool R = P->FQuant == pqOnce || P->FQuant == pqOneOrMore;
    if (R && P->FKind != pkName && P->GetChildCount() > 0) {
      // A sequence needs one required child, a choice all alternatives required.
      const bool All = P->FKind == pkChoice;
      R = All;
      for (int C = 0; C < P->GetChildCount() && R == All; ++C)
        R = Required(P->GetChild(C));
    }
    return R;
  }
  static bool MoreRequired(const TContentParticle* P, int Pos) {
    if (P->FKind == pkSequence)
      for (int C = Pos + 1; C < P->GetChildCount(); ++C)
        if (Required(P->GetChild(C)))
          return true;
    return P->FParent ? MoreRequired(P->FParent, P->FIndex) : false;
  }
  static TContentParticle* First(const TContentParticle* P, const TElementDecl* E) {
    if (P->FKind == pkName)
      return P->FElementDef == E ? const_cast<TContentParticle*>(P) : nullptr;
    for (int C = 0; C < P->GetChildCount(); ++C) {
      if (TContentParticle* L = First(P->GetChild(C), E))
        return L;
      if (P->FKind == pkSequence && Required(P->GetChild(C)))
        return nullptr;
    }
    return nullptr;
  }
  static TContentParticle* Next(const TContentParticle* P, const TElementDecl* E, int Pos) {
    if (P->FKind == pkSequence)
      for (int C = Pos + 1; C < P->GetChildCount(); ++C) {
        if (TContentParticle* L = First(P->GetChild(C), E))
          return L;
        if (Required(P->GetChild(C)))
          return nullptr;
      }
    TContentParticle* L = nullptr;
    if (P->FQuant == pqZeroOrMore || P->FQuant == pqOneOrMore)
      L = First(P, E);
    if (!L && P->FParent)
      L = Next(P->FParent, E, P->FIndex);
    return L;
  }
};

// A copy of a model whose leaves each name an element of their own, so that the children it
// accepts spell out the leaves they went through. Labels maps each new declaration to the
// declaration the leaf named.
std::unique_ptr<TContentParticle> MarkLeaves(
    const TContentParticle* P, std::vector<std::unique_ptr<TElementDecl>>& Decls,
    std::map<const TElementDecl*, const TElementDecl*>& Labels) {
  auto Copy = std::make_unique<TContentParticle>();
  Copy->FKind = P->FKind;
  Copy->FQuant = P->FQuant;
  if (P->FKind == pkName) {
    Decls.push_back(std::make_unique<TElementDecl>());
    Copy->FElementDef = Decls.back().get();
    Labels[Copy->FElementDef] = P->FElementDef;
  }
  for (int C = 0; C < P->GetChildCount(); ++C) {
    auto Child = MarkLeaves(P->GetChild(C), Decls, Labels);
    TContentParticle* Slot = Copy->Add();
    Slot->FKind = Child->FKind;
    Slot->FQuant = Child->FQuant;
    Slot->FElementDef = Child->FElementDef;
    Slot->FChildren = std::move(Child->FChildren);
    for (auto& G : Slot->FChildren)
      G->FParent = Slot;
  }
  return Copy;
}

// Whether no child can ever fit two leaves: from the start and from every leaf reached, the
// leaves that may come next name distinct elements.
bool Deterministic(const TContentParticle* Model) {
  std::vector<std::unique_ptr<TElementDecl>> Decls;
  std::map<const TElementDecl*, const TElementDecl*> Labels;
  const auto Marked = MarkLeaves(Model, Decls, Labels);
  TContentMatcher Start;
  Start.Start(Marked.get());
  std::vector<TContentMatcher> Work{Start};
  std::set<const TElementDecl*> Seen;
  while (!Work.empty()) {
    const TContentMatcher State = Work.back();
    Work.pop_back();
    std::set<const TElementDecl*> Names;
    for (const auto& D : Decls) {
      TContentMatcher Next = State;
      if (!Next.Next(D.get()))
        continue;
      if (!Names.insert(Labels[D.get()]).second)
        return false;
      if (Seen.insert(D.get()).second)
        Work.push_back(Next);
    }
  }
  return true;
}

TEST(ContentModelTest, RandomModelsAgreeWithBruteForce) {
  std::mt19937 Rng(20261220);
  TModels M;
  std::vector<std::vector<TElementDecl*>> Words;
  AllWords(M, 4, Words);
  int DeterministicModels = 0;
  for (int Round = 0; Round < 400; ++Round) {
    TContentParticle Model;
    RandomGroup(Rng, M, &Model, 0);
    Model.FQuant = static_cast<TCPQuant>(Rng() % 4);
    // Every query on every particle and position against the plain walks.
    std::vector<const TContentParticle*> All{&Model};
    for (size_t I = 0; I < All.size(); ++I)
      for (int C = 0; C < All[I]->GetChildCount(); ++C)
        All.push_back(All[I]->GetChild(C));
    for (const TContentParticle* P : All) {
      ASSERT_EQ(P->IsRequired(), TPlainWalk::Required(P)) << "round " << Round;
      for (int Pos = -1; Pos <= P->GetChildCount(); ++Pos) {
        ASSERT_EQ(P->MoreRequired(Pos), TPlainWalk::MoreRequired(P, Pos)) << "round " << Round;
        for (const char* N : {"a", "b", "c"}) {
          ASSERT_EQ(P->FindNext(M.Decl(N), Pos), TPlainWalk::Next(P, M.Decl(N), Pos));
          ASSERT_EQ(P->FindFirst(M.Decl(N)), TPlainWalk::First(P, M.Decl(N)));
        }
      }
    }
    const bool LeafByLeaf = Deterministic(&Model);
    DeterministicModels += LeafByLeaf;
    for (const auto& W : Words) {
      // The indexed leaf queries against the plain walks, child by child.
      const TContentParticle* Leaf = nullptr;
      for (TElementDecl* E : W) {
        TContentParticle* Got = Leaf ? Leaf->FindNext(E, 0) : Model.FindFirst(E);
        ASSERT_EQ(Got, Leaf ? TPlainWalk::Next(Leaf, E, 0) : TPlainWalk::First(&Model, E))
            << "round " << Round;
        if (!Got)
          break;
        Leaf = Got;
        ASSERT_EQ(Leaf->MoreRequired(0), TPlainWalk::MoreRequired(Leaf, 0)) << "round " << Round;
      }
      ASSERT_EQ(Model.IsRequired(), TPlainWalk::Required(&Model));
      const int Exact = MatchExactly(&Model, W);
      ASSERT_EQ(Exact == Valid, ReferenceAccepts(&Model, W)) << "round " << Round;
      if (LeafByLeaf) {
        ASSERT_EQ(MatchByLeaves(&Model, W), Exact) << "round " << Round;
      }
    }
  }
  // Both kinds of model must have come up for the comparison to mean anything.
  EXPECT_GT(DeterministicModels, 0);
  EXPECT_LT(DeterministicModels, 400);
}

}  // namespace
}  // namespace skarvel
