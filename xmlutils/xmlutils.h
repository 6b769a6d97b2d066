// The XML text utilities: string helpers, the name table, the node-data records, the XML name
// classes and the namespace binding stack.
#pragma once

#include "xmlutils/exception.h"
#include "xmlutils/strutils.h"
#include "xmlutils/object.h"
#include "xmlutils/hashtable.h"
#include "xmlutils/nodedata.h"
#include "xmlutils/names.h"
#include "xmlutils/nssupport.h"
