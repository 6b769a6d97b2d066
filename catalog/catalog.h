// XML catalogs: mapping public and system identifiers and URI references to local copies
// through OASIS XML Catalogs (1.1), with the process-wide cache of catalog files.
#pragma once

#include "catalog/cache.h"
#include "catalog/catalogfile.h"
#include "catalog/identifiers.h"
#include "catalog/resolver.h"
