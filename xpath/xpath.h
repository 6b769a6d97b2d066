// XPath 1.0 over the document model: compiling expressions, evaluating them on DOM trees, and
// the values they give.
#pragma once

#include "xpath/xpathvalue.h"
#include "xpath/xpathsyntax.h"
#include "xpath/xpathtree.h"
#include "xpath/xpathexpression.h"
