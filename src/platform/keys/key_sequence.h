// The escape sequences that terminal keyboards send, parsed without any
// terminal description: CSI and SS3 with or without a modifier parameter
// (Esc [ A, Esc O P, Esc [ 1 ; 5 D, Esc [ 2 4 ; 5 ~), Esc [ Z, the
// code;modifiers forms Esc [ 13 ; 5 u and (modifyOtherKeys)
// Esc [ 27 ; 5 ; 13 ~, the rxvt forms (Esc [ 2 ^, Esc [ a, Esc O d), the
// Linux console's Esc [ [ A, and Esc before a character as the Alt prefix.
#pragma once

#include <string_view>

#include "platform/keys/key_table.h"

namespace arpk {

struct SequenceParse {
  enum class Status : uint8_t {
    kIncomplete,  // a valid beginning: more characters are expected
    kKnown,       // complete, and `key` is the key it stands for
    kUnknown,     // complete, but no key that the tables know
    kBroken,      // the last character cannot continue the sequence
  };
  Status status = Status::kIncomplete;
  KeyPress key;
};

// Parses `seq`, which starts with Esc. A complete sequence ends exactly at
// its last character; the caller feeds one character more at a time.
SequenceParse ParseEscapeSequence(std::u32string_view seq);

}  // namespace arpk
