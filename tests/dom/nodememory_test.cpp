// Where nodes and their strings live: pool slots given back by a constructor that raises, the
// document's string slots reused by later text without one string showing through another,
// and large blocks kept for reuse once released.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dom/dom.h"

using namespace skarvel;

namespace {

// A text node whose constructor raises once its base (and its string) is made.
class TRefusedText : public TDOMText {
public:
  explicit TRefusedText(TDOMDocument* AOwner) : TDOMText(AOwner, u"refused but long enough") {
    throw std::runtime_error("refused");
  }
};

}  // namespace

TEST(NodeMemory, ConstructorThatRaisesGivesTheSlotBack) {
  static_assert(sizeof(TRefusedText) == sizeof(TDOMText), "both come from one pool");
  TXMLDocument Doc;
  TDOMText* First = Doc.CreateTextNode(u"first");
  First->Free();
  // The freed slot is the next one handed out, to the refused node and then again.
  EXPECT_THROW(Doc.NewNode<TRefusedText>(&Doc), std::runtime_error);
  EXPECT_EQ(Doc.CreateTextNode(u"again"), First);
}

TEST(NodeMemory, StringSlotsReusedWithoutMixingData) {
  TXMLDocument Doc;
  TDOMElement* Root = Doc.CreateElement(u"r");
  Doc.AppendChild(Root);
  auto Data = [](int I, int Round) {
    // Short data fits a string's own buffer, long data has a buffer of its own.
    std::string S = "t" + std::to_string(I) + "." + std::to_string(Round);
    if (I % 2)
      S += std::string(40, char('a' + I % 26));
    return DOMString(S.begin(), S.end());
  };
  std::vector<TDOMText*> Texts;
  for (int I = 0; I < 64; ++I)
    Texts.push_back(static_cast<TDOMText*>(Root->AppendChild(Doc.CreateTextNode(Data(I, 0)))));
  for (int I = 0; I < 64; I += 2)
    Texts[I]->Free();
  for (int I = 0; I < 64; I += 2)
    Texts[I] = static_cast<TDOMText*>(Root->AppendChild(Doc.CreateTextNode(Data(I, 1))));
  for (int I = 0; I + 1 < 64; I += 3) {
    Texts[I]->SetNodeValue(Data(I, 2));
    Texts[I + 1]->AppendData(u"+");
  }
  for (int I = 0; I < 64; ++I) {
    const bool Set = I % 3 == 0 && I + 1 < 64;
    DOMString Expected = Data(I, Set ? 2 : I % 2 == 0 ? 1 : 0);
    if (I % 3 == 1)
      Expected += u"+";
    EXPECT_EQ(Texts[I]->GetData(), Expected) << I;
  }
}

TEST(NodeMemory, LargeBlocksKeptAndReleasedBeyondTheLimits) {
  // More blocks than are kept, then blocks whose sizes together pass the kept bytes: each
  // block handed out again must be whole, and those no longer kept really released (a leak
  // or a double release shows under the address sanitiser).
  std::vector<std::pair<void*, size_t>> Blocks;
  for (size_t I = 0; I < 70; ++I)
    Blocks.emplace_back(nullptr, (size_t(1) << 20) + I * 64);
  for (size_t I = 0; I < 3; ++I)
    Blocks.emplace_back(nullptr, size_t(100) << 20);
  for (int Round = 0; Round < 2; ++Round) {
    for (auto& [Block, Bytes] : Blocks) {
      Block = AllocBlock(Bytes);
      std::memset(Block, Round, 64);
      std::memset(static_cast<char*>(Block) + Bytes - 64, Round, 64);
    }
    for (auto& [Block, Bytes] : Blocks)
      FreeBlock(Block, Bytes);
  }
  void* Same = AllocBlock(size_t(100) << 20);
  EXPECT_NE(Same, nullptr);
  FreeBlock(Same, size_t(100) << 20);
}
