// Live node lists: a list of the nodes under one node that a filter selects, rebuilt on the
// first read after any modification of the document.
#pragma once

#include <cstdint>
#include <vector>

#include "xmlutils/object.h"

namespace skarvel {

class TDOMNode;

enum TFilterResult {
  frFalse,           // not listed; its children are visited
  frNorecurseFalse,  // not listed; its children are skipped
  frTrue,            // listed; its children are visited
  frNorecurseTrue,   // listed; its children are skipped
};

// The child list of a node: exactly its direct children in order.
class TDOMNodeList : public TObject {
public:
  explicit TDOMNodeList(TDOMNode* ANode);
  ~TDOMNodeList() override;
  TDOMNodeList(const TDOMNodeList&) = delete;
  TDOMNodeList& operator=(const TDOMNodeList&) = delete;

  uint32_t GetCount();
  // Nothing when Index is not below the count.
  TDOMNode* GetItem(uint32_t Index);

protected:
  friend class TDOMNode_WithChildren;
  friend class TDOMDocument;

  virtual TFilterResult NodeFilter(TDOMNode* Node);
  virtual void BuildList();

  TDOMNode* FNode;  // nothing once the node is being destroyed
  uint32_t FRevision;  // document revision at the last build
  std::vector<TDOMNode*> FList;

private:
  void Update();
};

}  // namespace skarvel
