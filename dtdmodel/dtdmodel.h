// The DTD model: element declarations with content models and attribute definitions, entity
// and notation declarations, and the model that holds a document type's declarations.
#pragma once

#include "dtdmodel/dtdobject.h"
#include "dtdmodel/contentmodel.h"
#include "dtdmodel/attributedef.h"
#include "dtdmodel/elementdecl.h"
#include "dtdmodel/entitydecl.h"
#include "dtdmodel/model.h"
