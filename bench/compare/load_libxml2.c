/* Yardstick: loads a file into a libxml2 tree with xmlReadFile and frees it.
   usage: load_libxml2 [--huge] FILE   (--huge lifts libxml2's depth and size limits)
   Exit 0 when the document loaded, 1 when libxml2 refused it, 64 on wrong usage. */
#include "libxml2_peer.h"

int main(int argc, char** argv) {
  int status;
  xmlDocPtr doc = read_peer_document(argc, argv, "load_libxml2", &status);
  if (doc == NULL) return status;
  xmlFreeDoc(doc);
  xmlCleanupParser();
  return 0;
}
