// UTF-8 decoding a byte at a time; see utf8_decoder.h.
#include "platform/keys/utf8_decoder.h"

namespace arpk {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

}  // namespace

void Utf8Decoder::Push(uint8_t byte, std::u32string& out) {
  if (missing_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--missing_ == 0) {
        bool valid = code_ >= least_ && code_ <= 0x10FFFF && !(code_ >= 0xD800 && code_ <= 0xDFFF);
        out.push_back(valid ? code_ : kReplacement);
      }
      return;
    }
    out.push_back(kReplacement);  // cut off; this byte starts afresh
    missing_ = 0;
  }
  if (byte < 0x80) {
    out.push_back(byte);
  } else if ((byte & 0xE0) == 0xC0) {
    code_ = byte & 0x1F, least_ = 0x80, missing_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    code_ = byte & 0x0F, least_ = 0x800, missing_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    code_ = byte & 0x07, least_ = 0x10000, missing_ = 3;
  } else {
    out.push_back(kReplacement);  // a stray continuation byte, or 0xF8 and up
  }
}

void Utf8Decoder::Finish(std::u32string& out) {
  if (missing_ > 0) out.push_back(kReplacement);
  missing_ = 0;
}

}  // namespace arpk
