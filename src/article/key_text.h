// KeyText of the access layer: the article number's six-column text and two
// blanks, cut to 8, made when something reads it. The layer hands over the
// article number (its 6 bytes in the working form) whenever the text must
// follow it, and the text is made from those bytes at the first read after,
// so a walk that never reads it never makes it. A caller may write a text
// of its own, which stands until the layer hands over a number again.
#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace arpk {

class KeyTextField {
 public:
  // The text: made now from the number handed over last, if that has not
  // been done.
  const std::string& str() const {
    if (pending_) Make();
    return text_;
  }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  size_t size() const { return str().size(); }

  KeyTextField& operator=(std::string text) {
    text_ = std::move(text);
    pending_ = false;
    return *this;
  }

  // The text is to follow the article number at `number` (6 bytes, the
  // working form) as it stands now.
  void Follow(const uint8_t* number) {
    std::memcpy(number_, number, sizeof number_);
    pending_ = true;
  }

  friend bool operator==(const KeyTextField& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const KeyTextField& a);

 private:
  void Make() const;

  mutable std::string text_;  // counted text of at most 8
  mutable bool pending_ = false;
  uint8_t number_[6] = {};
};

}  // namespace arpk
