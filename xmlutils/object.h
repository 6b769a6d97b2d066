// The root class of the processor's objects: what a name-table entry can hold and free.
#pragma once

namespace skarvel {

// Objects that a name table may own and release through a base pointer derive from this.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

}  // namespace skarvel
