// Yardstick: loads a file into a pugixml document with load_file (default options) and frees it.
// pugixml skips the DOCTYPE and does not expand DTD-declared entities.
// usage: load_pugixml FILE   Exit 0 when loaded, 1 when pugixml refused it, 64 on wrong usage.
#include "pugixml_peer.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_pugixml FILE\n");
    return 64;
  }
  pugi::xml_document doc;
  if (!LoadPeerDocument(doc, argv[1]))
    return 1;
  return 0;
}
