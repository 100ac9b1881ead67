// Terminal input to PC key codes; see key_decoder.h. Plain characters are
// decoded at once. An Esc starts a pending sequence that grows one
// character at a time until the parser calls it complete, known or not, or
// broken by a character that cannot continue it; a timeout resolves it.
// Esc followed by a character is Alt with that character; Esc before a
// whole key sequence (or before a key that ncurses decoded) is Alt with
// that key.
#include "platform/keys/key_decoder.h"

#include "platform/keys/key_sequence.h"
#include "platform/keys/key_table.h"

namespace arpk {
namespace {

constexpr char32_t kEsc = 0x1B;
// Longer than any key sequence; a longer one is dropped to its end.
constexpr size_t kMaxSequence = 32;

bool IsParameterOrIntermediate(char32_t ch) { return ch >= 0x20 && ch <= 0x3F; }
bool IsFinal(char32_t ch) { return ch >= 0x40 && ch <= 0x7E; }

}  // namespace

KeyDecoder::KeyDecoder() = default;
KeyDecoder::~KeyDecoder() = default;

void KeyDecoder::Emit(const KeyPress& press) {
  PcCode code = PcCodeFor(press);
  switch (code.kind) {
    case PcCode::Kind::kNone:
      break;
    case PcCode::Kind::kChar:
      codes_.push_back(code.code);
      break;
    case PcCode::Kind::kExtended:
      codes_.push_back(0);
      codes_.push_back(code.code);
      break;
    case PcCode::Kind::kRefused:
      ++refusals_;
      break;
  }
}

void KeyDecoder::PushChar(char32_t ch) {
  if (skipping_) {
    if (IsParameterOrIntermediate(ch)) return;
    skipping_ = false;
    if (IsFinal(ch)) return;
  }
  if (pending_.empty()) {
    if (ch == kEsc) {
      pending_.push_back(ch);
    } else {
      Emit(KeyPress::Char(ch));
    }
    return;
  }
  if (ch == kEsc && pending_.size() == 1) {
    if (alt_prefix_) EmitEsc();  // three Escs: the first was plain Esc
    alt_prefix_ = true;
    return;
  }
  pending_.push_back(ch);
  SequenceParse parse = ParseEscapeSequence(pending_);
  // Esc and a character is no key sequence: an Esc before it was plain Esc.
  bool alt_applies = alt_prefix_ && pending_.size() > 2;
  switch (parse.status) {
    case SequenceParse::Status::kIncomplete:
      if (pending_.size() > kMaxSequence) {
        pending_.clear();
        alt_prefix_ = false;
        skipping_ = true;
      }
      return;
    case SequenceParse::Status::kKnown:
      if (alt_prefix_ && !alt_applies) EmitEsc();
      if (alt_applies) parse.key.mods.alt = true;
      Emit(parse.key);
      break;
    case SequenceParse::Status::kUnknown:
      if (alt_prefix_ && !alt_applies) EmitEsc();
      break;
    case SequenceParse::Status::kBroken:
      pending_.pop_back();
      Flush();
      PushChar(ch);
      return;
  }
  pending_.clear();
  alt_prefix_ = false;
}

void KeyDecoder::PushKey(std::optional<KeyPress> press) {
  if (pending_.size() == 1) {  // Esc just before the key: Alt
    if (alt_prefix_) EmitEsc();
    pending_.clear();
    alt_prefix_ = false;
    if (press) press->mods.alt = true;
  } else {
    Timeout();
  }
  if (press) Emit(*press);
}

void KeyDecoder::Flush() {
  if (alt_prefix_ && pending_.size() <= 2) EmitEsc();
  if (pending_.size() == 1) {
    EmitEsc();
  } else if (pending_.size() == 2) {  // Esc [ or Esc O alone: Alt+[, Alt+O
    Emit(AltPrefixed(pending_[1]));
  }
  pending_.clear();
  alt_prefix_ = false;
}

void KeyDecoder::Timeout() {
  skipping_ = false;
  Flush();
}

bool KeyDecoder::Pending() const { return !pending_.empty() || skipping_; }

}  // namespace arpk
