// Code page 437 and Unicode; see cp437.h.
#include "platform/dos/cp437.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace arpk {
namespace {

// Glyphs of the PC text screen for codes 0 to 31 (0 shows as a blank).
constexpr char32_t kLowGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// The two directions differ on purpose: to_unicode gives what the screen shows for a code,
// from_unicode gives the code for a typed character. If the converter cannot be opened, codes 128
// to 255 show as '?' and only 0 to 127 can be looked up.
struct Tables {
  std::array<char32_t, 256> to_unicode{};
  std::unordered_map<char32_t, uint8_t> from_unicode;

  Tables() {
    for (int c = 0; c < 128; ++c) to_unicode[c] = static_cast<char32_t>(c);
    // The explicit LE fixes the byte order and keeps a byte order mark out of the four output
    // bytes.
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    for (int c = 128; c < 256; ++c) {
      char in = static_cast<char>(c);
      uint8_t out[4] = {};
      // iconv advances the pointers and counts it is given, so they are set afresh for each code.
      char* inp = &in;
      char* outp = reinterpret_cast<char*>(out);
      size_t inleft = 1, outleft = 4;
      if (cd != reinterpret_cast<iconv_t>(-1) &&
          iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1)) {
        // Low byte first: code 80h gives C7 00 00 00, hence U+00C7.
        char32_t u =
            static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
        to_unicode[c] = u;
        from_unicode.emplace(u, static_cast<uint8_t>(c));
      } else {
        to_unicode[c] = U'?';  // shown as '?', but typing '?' still gives 3Fh
      }
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    // The controls are typed as themselves; their screen glyphs are not keys.
    for (int c = 0; c < 128; ++c) from_unicode.emplace(static_cast<char32_t>(c), c);
    // Done after from_unicode is filled, so U+263A shows for code 1 but looking it up finds
    // nothing.
    for (int c = 1; c < 32; ++c) to_unicode[c] = kLowGlyphs[c];
    to_unicode[0] = U' ';
    to_unicode[127] = U'\u2302';
  }
};

// Built on the first call and shared, unchanged, by every later one.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) { return GetTables().to_unicode[code]; }

std::optional<uint8_t> UnicodeToCp437(char32_t ch) {
  const auto& m = GetTables().from_unicode;
  auto it = m.find(ch);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    // U+2302 becomes E2 8C 82: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // A lower bound, since codes from 128 up can take two or three bytes.
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, 80h would be negative and pass the test for controls below.
    uint8_t code = static_cast<uint8_t>(c);
    // Text for files and pipes keeps its controls (line ends, tabs).
    if (code < 32 || code == 127)
      out.push_back(c);
    else
      AppendUtf8(out, Cp437ToUnicode(code));
  }
  return out;
}

}  // namespace arpk
