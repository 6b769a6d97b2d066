// URI handling: parsing, building, escaping and resolving URIs, and file-name conversion.
#pragma once

#include "uriparser/filenames.h"
#include "uriparser/uri.h"
