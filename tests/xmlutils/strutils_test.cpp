/*
 * Checks the string helpers on ordinary and malformed input: conversion between UTF-16 and UTF-8,
 * placeholder formatting, case-blind comparison and strict integer parsing.
 */
#include "xmlutils/strutils.h"

#include <gtest/gtest.h>

using namespace skarvel;

TEST(StrUtils, UTF16ToUTF8ReplacesLoneSurrogates) {
  EXPECT_EQ(UTF16ToUTF8(u"a\u00e9\u4e00"), "a\xc3\xa9\xe4\xb8\x80");
  const char16_t Pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(UTF16ToUTF8(Pair, 2), "\xf0\x9f\x98\x80");
  // Neither half has its partner next to it, so each becomes U+FFFD, the bytes EF BF BD, and the
  // letters between survive.
  const char16_t Lone[] = {u'x', 0xD800, u'y', 0xDC00};
  EXPECT_EQ(UTF16ToUTF8(Lone, 4), "x\xef\xbf\xbdy\xef\xbf\xbd");
}

TEST(StrUtils, UTF8RoundTripAndMalformed) {
  EXPECT_EQ(UTF8ToUTF16("a\xc3\xa9\xf0\x9f\x98\x80"), (DOMString{u'a', 0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(UTF8ToUTF16("\xc0\x80z"), u"\uFFFDz");   // overlong
  EXPECT_EQ(UTF8ToUTF16("\xe4\xb8"), u"\uFFFD");      // truncated
}

TEST(StrUtils, FormatFillsPlaceholdersInOrder) {
  EXPECT_EQ(Format("In '%s' (line %d pos %d): %s", {"file:///a.xml", 3, 14, "bad"}),
            "In 'file:///a.xml' (line 3 pos 14): bad");
  EXPECT_EQ(Format("100%% %s", {"done"}), "100% done");
}

TEST(StrUtils, SameTextAndStrToInt) {
  EXPECT_TRUE(SameText("UTF-8", "utf-8"));
  EXPECT_FALSE(SameText("UTF-8", "UTF-16"));
  EXPECT_EQ(StrToInt("8080"), 8080);
  EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
  // The whole text must be a number that fits in 32 bits; 2147483648 is one too many.
  for (const char* Bad : {"", "+", "12a", " 1", "2147483648", "99999999999"})
    EXPECT_THROW(StrToInt(Bad), EConvertError) << Bad;
}
