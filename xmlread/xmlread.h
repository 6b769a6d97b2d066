// The XML reader: byte streams, input sources and decoders, and the reader itself.
#pragma once

#include "xmlread/charbuf.h"
#include "xmlread/decoders.h"
#include "xmlread/loader.h"
#include "xmlread/parser.h"
#include "xmlread/reader.h"
#include "xmlread/readerror.h"
#include "xmlread/sources.h"
#include "xmlread/streams.h"
