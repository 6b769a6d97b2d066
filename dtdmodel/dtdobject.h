// The common base of the DTD's declaration objects.
#pragma once

#include "xmlutils/object.h"

namespace skarvel {

class TDTDObject : public TObject {
public:
  // Read from the external subset or from the text of a parameter entity, not from the
  // document's internal subset itself.
  bool FExternallyDeclared = false;
};

}  // namespace skarvel
