// Reads the test catalogs of the W3C XML conformance suite: the top-level xmlconf.xml names
// its sub-catalogs as external entities, and each sub-catalog lists TEST elements. A small
// scanner of its own reads them, so the suite can be listed without the XML reader.
#pragma once

#include <string>
#include <vector>

namespace skarvel {

// One TEST entry with the catalog DTD's defaults applied; URI and Output are file names.
struct TSuiteTest {
  std::string Catalog;         // sub-catalog, relative to the suite folder
  std::string Id;
  std::string Type;            // valid, invalid, not-wf or error
  std::string Entities;        // none, general, parameter or both
  std::string Sections;
  std::string Recommendation;
  std::string Version;         // empty: every version
  std::string Edition;         // empty: every edition
  std::string Namespace;       // yes or no
  std::string URI;
  std::string Output;          // empty when the test has no expected output
};

// The sub-catalogs that xmlconf.xml includes, in its order, relative to SuiteDir.
std::vector<std::string> ReadSuiteCatalogs(const std::string& SuiteDir);

// Every test of every sub-catalog, in catalog order. Raises std::runtime_error when a
// catalog cannot be read or is malformed.
std::vector<TSuiteTest> ReadSuite(const std::string& SuiteDir);

// True for tests that apply only to the fifth edition of XML 1.0.
bool FifthEditionOnly(const TSuiteTest& Test);

}  // namespace skarvel
