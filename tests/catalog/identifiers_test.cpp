// Identifier forms that catalogs compare: public identifiers, urn:publicid: URNs and system
// identifiers.
#include <gtest/gtest.h>

#include "catalog/catalog.h"

namespace skarvel {
namespace {

TEST(CatalogIdentifiers, PublicIdentifiersAreSpaceNormalised) {
  EXPECT_EQ(NormalizePublicID("  -//A//DTD\tB \r\n\n C//EN  "), "-//A//DTD B C//EN");
  EXPECT_EQ(NormalizePublicID(" \t\n"), "");
  EXPECT_EQ(NormalizePublicID("-//A//EN"), "-//A//EN");
}

TEST(CatalogIdentifiers, PublicIdentifierURNsAreUnwrapped) {
  const struct {
    const char* URN;
    const char* Public;
  } Cases[] = {
      {"urn:publicid:-:OASIS:DTD+DocBook+XML+V4.1.2:EN", "-//OASIS//DTD DocBook XML V4.1.2//EN"},
      {"URN:PublicID:ISO%2FIEC+10179%3A1996:DTD+DSSSL+Architecture:EN",
       "ISO/IEC 10179:1996//DTD DSSSL Architecture//EN"},
      {"urn:publicid:a;b%3bc%2B%27%3F%23%25", "a::b;c+'?#%"},
      {"urn:publicid:100%+%zz", "100% %zz"},  // escapes it does not know stay as written
  };
  for (const auto& C : Cases) {
    std::optional<std::string> Public = UnwrapPublicIDURN(C.URN);
    ASSERT_TRUE(Public.has_value()) << C.URN;
    EXPECT_EQ(*Public, C.Public) << C.URN;
  }
  EXPECT_FALSE(UnwrapPublicIDURN("urn:publicid").has_value());
  EXPECT_FALSE(UnwrapPublicIDURN("urn:isbn:0451450523").has_value());
  EXPECT_FALSE(UnwrapPublicIDURN("-//OASIS//DTD DocBook XML V4.5//EN").has_value());
}

TEST(CatalogIdentifiers, SystemIdentifiersEscapeWhatURIsMayNotHold) {
  EXPECT_EQ(NormalizeSystemID("http://x/a b\xC3\xA9{}|\\^`<>\"\t\x7F"),
            "http://x/a%20b%C3%A9%7B%7D%7C%5C%5E%60%3C%3E%22%09%7F");
  // Already escaped text and everything URIs allow stay as they are: normalising twice
  // changes nothing.
  const std::string Plain = "http://x/a%20b?q=1&r=~#f";
  EXPECT_EQ(NormalizeSystemID(Plain), Plain);
  EXPECT_EQ(NormalizeSystemID(NormalizeSystemID("a b")), "a%20b");
}

}  // namespace
}  // namespace skarvel
