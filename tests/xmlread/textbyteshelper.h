// Text read straight from UTF-8 bytes must give what the unit scan gives: recording positions
// keeps the reader on the units, so a document is loaded both ways and the trees, texts and
// errors compared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "loadhelper.h"

namespace skarvel::testing {

// Text long enough after a tag to be read from the bytes.
inline const std::string Long70(70, 'x');

// Loads Prolog, then a root element whose content begins with text enough to need several
// refills of the reader's buffer (text goes to the bytes only once the root is open) and goes
// on with Content.
inline void ExpectSameAsUnits(const std::string& Prolog, const std::string& Content, TDOMParseOptions Options = {}) {
  std::string Xml = Prolog + "<r>";
  for (int I = 0; I < 60; ++I)
    Xml += "<f>" + Long70 + "</f>\n";
  Xml += Content;
  TLoadResult Bytes = LoadText(Xml, Options);
  Options.RecordPositions = true;
  TLoadResult Units = LoadText(Xml, Options);
  EXPECT_EQ(Bytes.Failed, Units.Failed) << Content;
  EXPECT_EQ(Bytes.What, Units.What) << Content;
  EXPECT_EQ(Bytes.Line, Units.Line) << Content;
  EXPECT_EQ(Bytes.LinePos, Units.LinePos) << Content;
  ASSERT_EQ(Bytes.Doc != nullptr, Units.Doc != nullptr) << Content;
  // Malformed bytes are reported when they are decoded, and the unit scan decodes ahead: its
  // partial tree may stop short of the error by what the buffer held. Error and position are
  // the same.
  if (Bytes.Doc && Bytes.Message != "Invalid character in input stream") {
    EXPECT_EQ(Render(Bytes.Doc.get()), Render(Units.Doc.get())) << Content;
  }
}

}  // namespace skarvel::testing
