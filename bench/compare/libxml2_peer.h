/* What the libxml2 yardsticks share: the command line [--huge] FILE and the reading of the file.
   Returns the document, or NULL with *status set to the exit status (1 refused, 64 usage). */
#include <libxml/parser.h>
#include <stdio.h>
#include <string.h>

static xmlDocPtr read_peer_document(int argc, char** argv, const char* program, int* status) {
  int options = 0;
  int i = 1;
  if (i < argc && strcmp(argv[i], "--huge") == 0) {
    options |= XML_PARSE_HUGE; /* lifts libxml2's depth and size limits */
    ++i;
  }
  if (i + 1 != argc) {
    fprintf(stderr, "usage: %s [--huge] FILE\n", program);
    *status = 64;
    return NULL;
  }
  xmlDocPtr doc = xmlReadFile(argv[i], NULL, options);
  *status = 1; /* when NULL, libxml2 has printed its message */
  return doc;
}
