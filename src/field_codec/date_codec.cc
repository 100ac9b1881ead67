// EncodeDate and DecodeDate, and the text path of the date conversion for
// the date numbers outside 0 to 99999999; see date_codec.h.
#include "field_codec/date_codec.h"

#include "field_codec/field_codec.h"
#include "field_codec/number_text.h"

namespace arpk {

namespace {

bool IsStyleS(char style) { return style == 'S' || style == 's'; }

// A piece of the filtered text read as an integer: an optional sign and at
// least one digit, nothing else; any other piece counts as 0.
int ReadPiece(const char* text, int length) {
  int i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == length) return 0;
  int value = 0;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

date_slot::DateParts date_slot::PartsFromText(std::span<const uint8_t, 6> real) {
  char text[kWholeTextMax];
  FormatWhole(RealToDouble(real), kScratchLength, text);  // at least 8 long; the first 8 count
  FilterDigitsInPlace(std::span<char>(text, kScratchLength));
  return DateParts{ReadPiece(text, 4), ReadPiece(text + 4, 2), ReadPiece(text + 6, 2)};
}

void EncodeDate(std::span<uint8_t, 6> slot, char style) {
  date_slot::Encode(slot, IsStyleS(style));
}

void DecodeDate(std::span<uint8_t, 6> slot, char style) {
  date_slot::Decode(slot, IsStyleS(style));
}

}  // namespace arpk
