/* Yardstick: parses a file with expat and builds NO tree: one element-count handler, nothing
   kept. It shows the cost of tokenizing and checking well-formedness alone.
   usage: load_expat FILE   Exit 0 when well-formed, 1 on a parse or read error, 64 on usage. */
#include <expat.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

enum { ChunkSize = 1 << 16 };

static void XMLCALL count_element(void* data, const XML_Char* name, const XML_Char** attrs) {
  (void)name;
  (void)attrs;
  ++*(unsigned long*)data;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: load_expat FILE\n");
    return 64;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  XML_Parser parser = XML_ParserCreate(NULL);
  unsigned long elements = 0;
  XML_SetUserData(parser, &elements);
  XML_SetStartElementHandler(parser, count_element);
  int status = 0;
  for (;;) {
    void* buffer = XML_GetBuffer(parser, ChunkSize);
    ssize_t got = buffer ? read(fd, buffer, ChunkSize) : -1;
    if (got < 0) {
      fprintf(stderr, "%s: read failed\n", argv[1]);
      status = 1;
      break;
    }
    if (XML_ParseBuffer(parser, (int)got, got == 0) == XML_STATUS_ERROR) {
      fprintf(stderr, "%s:%lu:%lu: %s\n", argv[1], (unsigned long)XML_GetCurrentLineNumber(parser),
              (unsigned long)XML_GetCurrentColumnNumber(parser), XML_ErrorString(XML_GetErrorCode(parser)));
      status = 1;
      break;
    }
    if (got == 0) break;
  }
  XML_ParserFree(parser);
  close(fd);
  return status;
}
