#include "xmlread/nodestack.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "dom/nodepool.h"

namespace skarvel {

TNodeStack::~TNodeStack() {
  for (size_t I = 0; I < FMade; ++I)
    (*this)[I].~TNodeData();
  for (TNodeData* Block : FBlocks)
    std::free(Block);
}

void TNodeStack::resize(size_t Size) {
  while (FCapacity < Size) {
    const size_t Count = FirstBlock << FBlocks.size();
    FBlocks.reserve(FBlocks.size() + 1);
    FBlocks.push_back(static_cast<TNodeData*>(AllocBlock(Count * sizeof(TNodeData))));
    FCapacity += Count;
  }
  FSize = std::max(FSize, Size);
}

void TNodeStack::MakeRecords(size_t Index) {
  const size_t Through = std::min(FSize, (Index + MakeStep) / MakeStep * MakeStep);
  for (; FMade < Through; ++FMade)
    new (&(*this)[FMade]) TNodeData();
}

}  // namespace skarvel
