#include "xmlread/nodestack.h"

#include <cstdlib>
#include <new>

#include "dom/nodepool.h"

namespace skarvel {

TNodeStack::~TNodeStack() {
  for (size_t I = 0; I < FSize; ++I)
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
  for (; FSize < Size; ++FSize)
    new (&(*this)[FSize]) TNodeData();
}

}  // namespace skarvel
