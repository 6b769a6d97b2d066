// Yardstick: loads a file into a pugixml document with load_file (default options), then visits
// every node once as a program using the document would: each attribute's value and each text's
// (and CDATA section's) data copied into a std::string. Prints what it visited, as
// bench_xmlread_walk does, with lengths in UTF-8 bytes.
// usage: walk_pugixml FILE   Exit 0 when loaded, 1 when pugixml refused it, 64 on wrong usage.
#include "pugixml_peer.h"

#include <cstdio>
#include <string>

namespace {

// Keeps the copy: without it the compiler may drop the allocation and the copying altogether.
void keep(const std::string& s) { asm volatile("" : : "r"(s.data()) : "memory"); }

struct WalkCounts {
  size_t elements = 0, attributes = 0, texts = 0, others = 0, bytes = 0;
};

void visit(const pugi::xml_node& node, WalkCounts& counts) {
  switch (node.type()) {
    case pugi::node_element:
      ++counts.elements;
      for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        ++counts.attributes;
        std::string value = attr.value();
        keep(value);
        counts.bytes += value.size();
      }
      break;
    case pugi::node_pcdata:
    case pugi::node_cdata: {
      ++counts.texts;
      std::string data = node.value();
      keep(data);
      counts.bytes += data.size();
      break;
    }
    default:
      ++counts.others;
  }
}

// Document order through the links, so that depth costs no stack.
void walk(const pugi::xml_node& root, WalkCounts& counts) {
  pugi::xml_node node = root;
  while (node) {
    visit(node, counts);
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    node = node && node != root ? node.next_sibling() : pugi::xml_node();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: walk_pugixml FILE\n");
    return 64;
  }
  pugi::xml_document doc;
  if (!LoadPeerDocument(doc, argv[1]))
    return 1;
  WalkCounts counts;
  walk(doc, counts);
  std::printf("elements %zu attributes %zu texts %zu others %zu bytes %zu\n", counts.elements,
              counts.attributes, counts.texts, counts.others, counts.bytes);
  return 0;
}
