// Replays the inputs kept under tests/regressions/ (see its README): reader documents under
// every combination of the main options, and programs of the DOM interpreter. Any outcome but
// a document, an EXMLReadError or an EDOMError fails; under the sanitizers a crash, leak or
// bad access of a fixed finding shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/dominterp.h"
#include "loadhelper.h"
#include "uriparser/uriparser.h"

namespace skarvel::testing {
namespace {

const std::filesystem::path Regressions = SKARVEL_SOURCE_DIR "/tests/regressions";

std::vector<std::filesystem::path> Inputs(const char* Folder, const char* Extension) {
  std::vector<std::filesystem::path> Files;
  std::filesystem::path Dir = Regressions / Folder;
  if (std::filesystem::exists(Dir))
    for (const auto& Entry : std::filesystem::directory_iterator(Dir))
      if (Entry.is_regular_file() && (!*Extension || Entry.path().extension() == Extension))
        Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string ReadBytes(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

TEST(Regressions, ReaderInputsLoadOrFailCleanly) {
  for (const auto& File : Inputs("reader", "")) {
    const std::string Bytes = ReadBytes(File);
    for (int Bits = 0; Bits < 16; ++Bits) {
      TDOMParseOptions O;
      O.Validate = Bits & 1;
      O.Namespaces = Bits & 2;
      O.ExpandEntities = Bits & 4;
      O.PreserveWhitespace = Bits & 8;
      try {
        LoadText(Bytes, O, FilenameToURI(File.string()));
      } catch (const std::exception& E) {
        ADD_FAILURE() << File.filename() << " options " << Bits << ": " << E.what();
      }
    }
  }
}

TEST(Regressions, DOMProgramsRaiseOnlyDOMErrors) {
  for (const auto& File : Inputs("dom", ".bin")) {
    const std::string Bytes = ReadBytes(File);
    try {
      fuzz::RunProgram(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    } catch (const std::exception& E) {
      ADD_FAILURE() << File.filename() << ": " << E.what();
    }
  }
}

// element-below-own-attribute.bin in short: an entity reference in an attribute value is a
// container, and an element inserted below it must not be that attribute's own element.
TEST(Regressions, ElementCannotGoBelowItsOwnAttribute) {
  TXMLDocument Doc;
  TDOMElement* E = Doc.CreateElement(u"e");
  Doc.AppendChild(E);
  TDOMAttr* A = Doc.CreateAttribute(u"a");
  TDOMNode* Ref = Doc.CreateEntityReference(u"x");
  A->AppendChild(Ref);
  Ref->SetReadOnly(false);
  E->SetAttributeNode(A);
  EXPECT_THROW(Ref->AppendChild(E), EDOMHierarchyRequest);
  EXPECT_EQ(E->GetParentNode(), &Doc);
}

}  // namespace
}  // namespace skarvel::testing
