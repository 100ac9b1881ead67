// Code page 437, the PC's character set, and Unicode. The table for codes
// 128 to 255 comes from the C library's iconv; codes 0 to 31 and 127, which
// iconv takes as control characters, are drawn as the glyphs the PC's text
// screen showed for them (a table of 33 entries here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace arpk {

// The Unicode character shown for a code-page-437 code.
char32_t Cp437ToUnicode(uint8_t code);
// The code-page-437 code of a typed Unicode character; nothing when the
// character has no form there. Controls below 32 and 127 map to themselves.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);
// A code-page-437 text as UTF-8, for standard output and error.
std::string Cp437ToUtf8(std::string_view text);
// One Unicode character as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace arpk
