// UTF-8 input a byte at a time: whole characters, and what malformed input
// becomes.
#include "platform/keys/utf8_decoder.h"

#include <gtest/gtest.h>

namespace arpk {
namespace {

TEST(Utf8DecoderTest, Sequences) {
  struct Case {
    std::string bytes;
    std::u32string chars;
  } cases[] = {
      {"aZ\r", U"aZ\r"},
      {"\xC3\xA4\xE2\x94\x80", U"\u00E4\u2500"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xFF"
       "a",
       U"\uFFFD"
       "a"},  // never a lead byte
      {"\x80"
       "a",
       U"\uFFFD"
       "a"},  // a stray continuation
      {"\xC3"
       "a",
       U"\uFFFD"
       "a"},                            // cut off by a new character
      {"\xC0\xAF", U"\uFFFD"},          // overlong
      {"\xED\xA0\x80", U"\uFFFD"},      // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"},  // beyond U+10FFFF
      {"\xE2\x94", U"\uFFFD"},          // cut off by the end of input
  };
  for (const Case& c : cases) {
    Utf8Decoder d;
    std::u32string out;
    for (char b : c.bytes) d.Push(static_cast<uint8_t>(b), out);
    d.Finish(out);
    EXPECT_EQ(out, c.chars) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace arpk
