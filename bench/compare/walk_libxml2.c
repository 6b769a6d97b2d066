/* Yardstick: loads a file into a libxml2 tree with xmlReadFile (no options, as load_libxml2),
   then visits every node once as a program using the tree would: each attribute's value (and
   each namespace declaration's URI, which libxml2 keeps apart from the attributes) and each
   text's and CDATA section's content copied out with xmlNodeGetContent (xmlStrdup for the
   URIs) and freed. Entity references and the DTD are visited but not entered: libxml2 shares
   their content with the declarations. Prints what it visited, as bench_xmlread_walk does:
   whitespace-only texts, which libxml2 keeps, are counted apart as blanks, and lengths are in
   UTF-8 bytes, blanks left out.
   usage: walk_libxml2 [--huge] FILE   (--huge lifts libxml2's depth and size limits)
   Exit 0 when the document loaded, 1 when libxml2 refused it, 64 on wrong usage. */
#include "libxml2_peer.h"
#include <libxml/tree.h>
#include <stdio.h>
#include <string.h>

struct walk_counts {
  size_t elements, attributes, texts, blanks, others, bytes;
};

static int is_blank(const xmlChar* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return 0;
  return 1;
}

/* The length of a copy the caller owns, freed after. */
static size_t copied_length(xmlChar* copy) {
  size_t n = copy ? strlen((const char*)copy) : 0;
  xmlFree(copy);
  return n;
}

static void visit(xmlNodePtr node, struct walk_counts* counts) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      ++counts->elements;
      for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
        ++counts->attributes;
        counts->bytes += copied_length(xmlStrdup(ns->href));
      }
      for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        ++counts->attributes;
        counts->bytes += copied_length(xmlNodeGetContent((xmlNodePtr)attr));
      }
      break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: {
      xmlChar* data = xmlNodeGetContent(node);
      if (node->type == XML_TEXT_NODE && data && is_blank(data)) {
        ++counts->blanks;
        xmlFree(data);
      } else {
        ++counts->texts;
        counts->bytes += copied_length(data);
      }
      break;
    }
    default:
      ++counts->others;
  }
}

static xmlNodePtr first_child(xmlNodePtr node) {
  if (node->type == XML_ENTITY_REF_NODE || node->type == XML_DTD_NODE) return NULL;
  return node->children;
}

/* Document order through the links, so that depth costs no stack. */
static void walk(xmlNodePtr root, struct walk_counts* counts) {
  xmlNodePtr node = root;
  while (node) {
    visit(node, counts);
    xmlNodePtr child = first_child(node);
    if (child) {
      node = child;
      continue;
    }
    while (node && node != root && !node->next) node = node->parent;
    node = node && node != root ? node->next : NULL;
  }
}

int main(int argc, char** argv) {
  int status;
  xmlDocPtr doc = read_peer_document(argc, argv, "walk_libxml2", &status);
  if (doc == NULL) return status;
  struct walk_counts counts = {0};
  walk((xmlNodePtr)doc, &counts);
  printf("elements %zu attributes %zu texts %zu blanks %zu others %zu bytes %zu\n", counts.elements,
         counts.attributes, counts.texts, counts.blanks, counts.others, counts.bytes);
  xmlFreeDoc(doc);
  xmlCleanupParser();
  return 0;
}
