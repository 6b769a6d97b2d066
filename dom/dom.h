// The document object model: node classes, documents and their factory, elements and
// attribute maps, namespace data, document type nodes and cloning.
#pragma once

#include "dom/domexcept.h"
#include "dom/node.h"
#include "dom/chardata.h"
#include "dom/nodelist.h"
#include "dom/nodepool.h"
#include "dom/document.h"
#include "dom/nsnode.h"
#include "dom/element.h"
#include "dom/namedmap.h"
#include "dom/doctype.h"
#include "dom/nodepath.h"
#include "dom/xmlwriter.h"
#include "dom/positions.h"
