/* Yardstick: loads a file into a libxml2 tree with xmlReadFile and frees it.
   usage: load_libxml2 [--huge] FILE   (--huge lifts libxml2's depth and size limits)
   Exit 0 when the document loaded, 1 when libxml2 refused it, 64 on wrong usage. */
#include <libxml/parser.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  int options = 0;
  int i = 1;
  if (i < argc && strcmp(argv[i], "--huge") == 0) {
    options |= XML_PARSE_HUGE;
    ++i;
  }
  if (i + 1 != argc) {
    fprintf(stderr, "usage: load_libxml2 [--huge] FILE\n");
    return 64;
  }
  xmlDocPtr doc = xmlReadFile(argv[i], NULL, options);
  if (doc == NULL) return 1; /* libxml2 has printed its message */
  xmlFreeDoc(doc);
  xmlCleanupParser();
  return 0;
}
