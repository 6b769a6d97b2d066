// Attribute definitions, element declarations, entity and notation declarations and the
// counted DTD model.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dtdmodel/dtdmodel.h"
#include "xmlutils/strutils.h"

namespace skarvel {
namespace {

// Returns the table's one entry for Name, adding it on first use. Equal names in one table give
// the same pointer, which is why the tests can compare names by comparing entries.
PHashItem Intern(THashTable& Table, std::u16string_view Name) {
  return Table.FindOrAdd(Name.data(), Name.size());
}

// Builds a definition as the caller's own object. The second constructor argument is the index of
// the first colon, or -1 when there is none: "p:a" gives 1 and "a" gives -1.
std::unique_ptr<TAttributeDef> NewDef(THashTable& Names, std::u16string_view Name,
                                      TAttrDefault Default = adImplied) {
  const size_t Colon = Name.find(u':');
  auto Def = std::make_unique<TAttributeDef>(
      Intern(Names, Name), Colon == Name.npos ? -1 : static_cast<int32_t>(Colon));
  // The kind of default has to be in place before the definition goes to AddAttrDef, because the
  // element's FHasDefaults is expected to reflect it right after the call.
  Def->FDefault = Default;
  return Def;
}

TEST(AttributeDefTest, DefaultRecordCarriesTheAttribute) {
  THashTable Names(256, true);
  const auto Def = NewDef(Names, u"p:a");
  // A borrowed pointer: the record belongs to Def and goes away with it.
  const TNodeData* R = Def->FDefaultData;
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->FQName, Intern(Names, u"p:a"));
  EXPECT_EQ(R->FColonPos, 1);
  EXPECT_EQ(R->FAttrDef, Def.get());
  EXPECT_TRUE(R->FIsDefault);
  EXPECT_EQ(R->FNodeType, ntAttribute);
  EXPECT_EQ(R->FNext, nullptr);
  EXPECT_TRUE(R->FValueText.empty());
  EXPECT_EQ(Def->FDataType, dtCdata);
  EXPECT_TRUE(Def->FEnumeration.empty());
}

TEST(AttributeDefTest, DeclaresNamespace) {
  // A name declares a namespace when it is exactly "xmlns" or when "xmlns" is followed at once by
  // a colon. So "xmlnsp:q", with its colon at index 6, does not count, while "xmlns:" does
  // although nothing follows the colon. Case matters.
  const struct {
    const char16_t* Name;
    bool Declares;
  } Cases[] = {
      {u"xmlns", true},   {u"xmlns:p", true},  {u"xmlnsx", false}, {u"xmlnsp:q", false},
      {u"p:xmlns", false}, {u"xmln", false},   {u"XMLNS", false},  {u"xmlns:", true},
  };
  THashTable Names(256, true);
  for (const auto& C : Cases)
    EXPECT_EQ(NewDef(Names, C.Name)->FDeclaresNamespace, C.Declares)
        << UTF16ToUTF8(std::u16string_view(C.Name));
}

// The value chunks hung on the default record belong to the definition (the sanitizer build
// reports any that destruction leaves behind).
TEST(AttributeDefTest, DestructionFreesTheChunkChain) {
  THashTable Names(256, true);
  auto Def = NewDef(Names, u"a", adDefault);
  // Tail starts at the default record itself, so the first chunk hangs on its FNext and the chain
  // becomes record, "x", "e", "y".
  PNodeData Tail = Def->FDefaultData;
  for (const char16_t* Text : {u"x", u"e", u"y"}) {
    Tail->FNext = new TNodeData();
    Tail = Tail->FNext;
    Tail->FValueText = Text;
  }
  // From here on Tail dangles, since the chunks went with the definition. There is no expectation
  // to check; the test passes by leaving nothing behind.
  Def.reset();
}

TEST(AttributeDefTest, EnumTokensAreExactAndUnique) {
  THashTable Names(256, true);
  const auto Def = NewDef(Names, u"a");
  // Without an enumeration there is no restriction, so any token is accepted, even an empty one.
  // Once the first token is added only listed ones match, and the empty token is refused further
  // down.
  EXPECT_TRUE(Def->HasEnumToken(u""));
  EXPECT_TRUE(Def->HasEnumToken(u"anything"));
  // The second argument is the token's length in UTF-16 units. The result tells whether the token
  // was new; a refused duplicate leaves FEnumeration as it was.
  EXPECT_TRUE(Def->AddEnumToken(u"a", 1));
  EXPECT_FALSE(Def->AddEnumToken(u"a", 1));
  EXPECT_TRUE(Def->AddEnumToken(u"A", 1));
  EXPECT_TRUE(Def->AddEnumToken(u"ab", 2));
  EXPECT_TRUE(Def->HasEnumToken(u"A"));
  EXPECT_FALSE(Def->HasEnumToken(u""));
  EXPECT_FALSE(Def->HasEnumToken(u"b"));
  EXPECT_EQ(Def->FEnumeration, (std::vector<DOMString>{u"a", u"A", u"ab"}));
}

// A long enumeration keeps its order and still refuses duplicates, before and after it
// outgrows a linear search.
TEST(AttributeDefTest, LongEnumerations) {
  THashTable Names(256, true);
  const auto Def = NewDef(Names, u"a");
  std::vector<DOMString> Expected;
  for (int I = 0; I < 1000; ++I) {
    const DOMString T = UTF8ToUTF16("t" + std::to_string(I));
    EXPECT_TRUE(Def->AddEnumToken(T.data(), T.size()));
    Expected.push_back(T);
    // The oldest and the newest token are offered again after every addition, so duplicates are
    // checked at each size from 1 to 1000, including the size where the way of searching changes.
    const DOMString First = u"t0";
    EXPECT_FALSE(Def->AddEnumToken(First.data(), First.size()));
    EXPECT_FALSE(Def->AddEnumToken(T.data(), T.size()));
  }
  EXPECT_EQ(Def->FEnumeration, Expected);
  EXPECT_TRUE(Def->HasEnumToken(u"t999"));
  EXPECT_TRUE(Def->HasEnumToken(u"t5"));
  // One past the last token, "t999"; the next check differs from a listed token by case alone.
  EXPECT_FALSE(Def->HasEnumToken(u"t1000"));
  EXPECT_FALSE(Def->HasEnumToken(u"T5"));
}

TEST(AttributeDefTest, TypeKeywords) {
  // The table is indexed by the enumerators, so it needs one entry for each value up to
  // dtNotation. This is an ASSERT because a shorter table would make the lookups below read past
  // its end.
  ASSERT_EQ(std::size(AttrDataTypeNames), static_cast<size_t>(dtNotation) + 1);
  EXPECT_EQ(AttrDataTypeNames[dtCdata], u"CDATA");
  EXPECT_EQ(AttrDataTypeNames[dtIdRefs], u"IDREFS");
  EXPECT_EQ(AttrDataTypeNames[dtNmTokens], u"NMTOKENS");
  EXPECT_EQ(AttrDataTypeNames[dtNotation], u"NOTATION");
}

TEST(ElementDeclTest, StartsUndeclaredWithoutDefinitions) {
  TElementDecl E;
  EXPECT_EQ(E.FContentType, ecUndeclared);
  EXPECT_EQ(E.GetAttrDefCount(), 0);
  // An index outside the list gives null instead of failing, so callers can probe without asking
  // for the count first.
  EXPECT_EQ(E.AttrDefByIndex(0), nullptr);
  EXPECT_FALSE(E.FHasDefaults);
  EXPECT_EQ(E.FContentModel, nullptr);
  THashTable Names(256, true);
  EXPECT_EQ(E.GetAttrDef(Intern(Names, u"a")), nullptr);
}

TEST(ElementDeclTest, DefaultsFlag) {
  // The flag is raised by every kind except adImplied. A required attribute raises it too,
  // although it has no default value, so the flag must not be read as "has a default value".
  const struct {
    TAttrDefault Default;
    bool HasDefaults;
  } Cases[] = {
      {adImplied, false}, {adDefault, true}, {adRequired, true}, {adFixed, true}};
  THashTable Names(256, true);
  for (const auto& C : Cases) {
    TElementDecl E;
    // An implied definition goes in first, so the flag has to come from the second one and not
    // merely from the list being non-empty.
    E.AddAttrDef(NewDef(Names, u"i"));
    E.AddAttrDef(NewDef(Names, u"a", C.Default));
    EXPECT_EQ(E.FHasDefaults, C.HasDefaults) << int(C.Default);
  }
}

TEST(ElementDeclTest, AttrDefsInDeclarationOrder) {
  THashTable Names(256, true);
  TElementDecl E;
  // AddAttrDef takes the definition over and hands back a plain pointer for later comparison. It
  // must not be deleted here.
  TAttributeDef* B = E.AddAttrDef(NewDef(Names, u"b"));
  TAttributeDef* A = E.AddAttrDef(NewDef(Names, u"a"));
  EXPECT_EQ(E.GetAttrDefCount(), 2);
  EXPECT_EQ(E.AttrDefByIndex(0), B);
  EXPECT_EQ(E.AttrDefByIndex(1), A);
  EXPECT_EQ(E.AttrDefByIndex(2), nullptr);
  EXPECT_EQ(E.GetAttrDef(Intern(Names, u"a")), A);
}

// Lookup is by the very name entry: an equal name of another table is another name. With
// many definitions (and a name added twice) the first definition of a name is found.
TEST(ElementDeclTest, GetAttrDefByEntry) {
  // The same checks run on a short list and on a long one, so both have to give the same answers
  // however the lookup is done.
  for (int Count : {3, 500}) {
    THashTable Names(256, true);
    THashTable Other(256, true);
    TElementDecl E;
    std::vector<TAttributeDef*> Defs;
    for (int I = 0; I < Count; ++I)
      Defs.push_back(E.AddAttrDef(NewDef(Names, UTF8ToUTF16("a" + std::to_string(I)))));
    // A second "a1" is kept as an entry of its own, which makes the count 4 or 501, but looking up
    // "a1" must still return Defs[1].
    E.AddAttrDef(NewDef(Names, u"a1"));
    for (int I = 0; I < Count; ++I)
      EXPECT_EQ(E.GetAttrDef(Intern(Names, UTF8ToUTF16("a" + std::to_string(I)))), Defs[I]);
    EXPECT_EQ(E.GetAttrDef(Intern(Other, u"a0")), nullptr);
    EXPECT_EQ(E.GetAttrDef(Intern(Names, u"zz")), nullptr);
    EXPECT_EQ(E.GetAttrDefCount(), Count + 1);
  }
}

TEST(EntityDeclTest, ConstructedEmpty) {
  TEntityDecl E;
  EXPECT_TRUE(E.FName.empty());
  EXPECT_TRUE(E.FSystemID.empty());
  EXPECT_TRUE(E.FReplacementText.empty());
  EXPECT_FALSE(E.FExternallyDeclared);
  EXPECT_FALSE(E.FTextRead || E.FNodeLoaded || E.FInUse || E.FStartedBetweenDecls ||
               E.FIsParameter);
  EXPECT_EQ(E.FTextStart.Line, 0);
  EXPECT_EQ(E.FTextStart.LinePos, 0);
  EXPECT_EQ(E.FCharCount, 0u);
  TNotationDecl N;
  EXPECT_TRUE(N.FName.empty() && N.FPublicID.empty() && N.FSystemID.empty());
}

// Counts the destruction of declarations.
struct TCountedEntity : TEntityDecl {
  // Only a reference is kept, so the counter has to outlive the declaration that raises it on
  // destruction.
  explicit TCountedEntity(int& Count) : FCount(Count) {}
  ~TCountedEntity() override { ++FCount; }
  int& FCount;
};
struct TCountedNotation : TNotationDecl {
  explicit TCountedNotation(int& Count) : FCount(Count) {}
  ~TCountedNotation() override { ++FCount; }
  int& FCount;
};
struct TCountedElement : TElementDecl {
  explicit TCountedElement(int& Count) : FCount(Count) {}
  ~TCountedElement() override { ++FCount; }
  int& FCount;
};

TEST(DTDModelTest, TablesAreCreatedOnFirstUse) {
  THashTable Names(256, true);
  // A new model starts with one reference, held by its creator. It is given back through Release,
  // not with delete.
  TDTDModel* M = new TDTDModel(&Names);
  EXPECT_EQ(M->FRefCount, 1);
  EXPECT_EQ(M->FNameTable, &Names);
  EXPECT_EQ(M->FEntities, nullptr);
  EXPECT_EQ(M->FNotations, nullptr);
  THashTable* Entities = M->GetEntities();
  ASSERT_NE(Entities, nullptr);
  EXPECT_EQ(M->GetEntities(), Entities);
  EXPECT_EQ(Entities->BucketCount(), 256u);
  EXPECT_TRUE(Entities->OwnsObjects());
  THashTable* Notations = M->GetNotations();
  ASSERT_NE(Notations, nullptr);
  EXPECT_NE(Notations, Entities);
  EXPECT_TRUE(Notations->OwnsObjects());
  TDTDModel::Release(M);
}

TEST(DTDModelTest, LastReleaseDestroysEntitiesAndNotationsOnly) {
  // Both counters stand outside the inner block because the name table, destroyed at the end of
  // that block, still writes to ElementsDestroyed.
  int Destroyed = 0;
  int ElementsDestroyed = 0;
  {
    THashTable Names(256, true);
    TDTDModel* M = new TDTDModel(&Names);
    // The model's tables own their objects, so storing the entity in Data hands it over and
    // nothing here deletes it.
    Intern(*M->GetEntities(), u"e")->Data = new TCountedEntity(Destroyed);
    Intern(*M->GetNotations(), u"n")->Data = new TCountedNotation(Destroyed);
    PHashItem Root = Intern(Names, u"r");
    Root->Data = new TCountedElement(ElementsDestroyed);
    // Reference returns the model itself and raises the count from 1 to 2. The first Release
    // therefore destroys nothing, and the second brings the count to 0 and takes the entity and
    // the notation along.
    EXPECT_EQ(M->Reference(), M);
    EXPECT_EQ(M->FRefCount, 2);
    TDTDModel::Release(M);
    EXPECT_EQ(Destroyed, 0);
    TDTDModel::Release(M);
    EXPECT_EQ(Destroyed, 2);
    // The element declaration lives on with the name table.
    EXPECT_EQ(ElementsDestroyed, 0);
    // The cast reads the object itself, so it relies on the declaration still being alive. M, in
    // contrast, must not be touched after the second Release.
    EXPECT_NE(dynamic_cast<TElementDecl*>(Root->Data), nullptr);
  }
  EXPECT_EQ(ElementsDestroyed, 1);
}

TEST(DTDModelTest, ReleaseOfNullDoesNothing) { TDTDModel::Release(nullptr); }

}  // namespace
}  // namespace skarvel
