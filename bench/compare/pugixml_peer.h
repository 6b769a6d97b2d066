// What the pugixml yardsticks share: loading FILE with load_file (default options), and the
// message when pugixml refuses it.
#include <pugixml.hpp>

#include <cstdio>

inline bool LoadPeerDocument(pugi::xml_document& doc, const char* file) {
  pugi::xml_parse_result result = doc.load_file(file);
  if (!result)
    std::fprintf(stderr, "%s: %s at byte %td\n", file, result.description(), result.offset);
  return bool(result);
}
