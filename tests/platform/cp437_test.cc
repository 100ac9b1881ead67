// Code page 437 and Unicode, both ways.
#include "platform/dos/cp437.h"

#include <gtest/gtest.h>

namespace arpk {
namespace {

TEST(Cp437Test, KnownCodes) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  } cases[] = {{'A', U'A'},       {196, U'\u2500'},  {0x84, U'\u00E4'}, {0x9A, U'\u00DC'},
               {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'}, {1, U'\u263A'},    {127, U'\u2302'}};
  for (const Case& c : cases) {
    // The cast makes a failure print a number such as 196; a stream shows uint8_t as a character.
    EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int(c.code);
  }
}

// Also proves that no two codes from 128 up share a character: the way back could return just one
// of them, and the other would fail here.
TEST(Cp437Test, EveryHighCodeRoundTrips) {
  for (int c = 128; c < 256; ++c) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(c)));
    ASSERT_TRUE(back.has_value()) << c;
    EXPECT_EQ(*back, c);
  }
}

TEST(Cp437Test, CharacterWithoutFormIsRefused) {
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());  // euro sign
  EXPECT_FALSE(UnicodeToCp437(U'\u4E2D').has_value());
  EXPECT_EQ(UnicodeToCp437(U'\r'), 13);
}

TEST(Cp437Test, TextToUtf8) { EXPECT_EQ(Cp437ToUtf8("a\xC4\r\n"), "a\u2500\r\n"); }

}  // namespace
}  // namespace arpk
