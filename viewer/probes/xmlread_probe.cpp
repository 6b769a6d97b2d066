// Compiled at configure time: the program is built once the reader declares its file entry point.
#include "xmlread/xmlread.h"

void (*Probe)(skarvel::TXMLDocument*&, const std::string&) = &skarvel::ReadXMLFile;
