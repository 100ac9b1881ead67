// UTF-8 bytes to Unicode characters for input that arrives a byte at a time
// (the plain console reads its keys from standard input so). A malformed or
// cut-off sequence becomes U+FFFD, which has no code-page-437 form, so the
// key decoder refuses it instead of typing something else.
#pragma once

#include <cstdint>
#include <string>

namespace arpk {

class Utf8Decoder {
 public:
  // Takes one byte and appends the characters it completes to `out`.
  void Push(uint8_t byte, std::u32string& out);
  // The input has ended: an unfinished sequence becomes U+FFFD.
  void Finish(std::u32string& out);

 private:
  char32_t code_ = 0;
  char32_t least_ = 0;  // the smallest code the sequence may encode
  int missing_ = 0;     // continuation bytes still to come
};

}  // namespace arpk
