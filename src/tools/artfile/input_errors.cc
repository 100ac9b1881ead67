// Faults of one input in line order; see input_errors.h.
#include "tools/artfile/input_errors.h"

#include <algorithm>

#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

bool Before(const InputError& a, const InputError& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

}  // namespace

void InputErrors::Add(InputError error) {
  ++count_;
  kept_.push_back(std::move(error));
  // Trimmed now and then rather than at every fault: twice the room, then
  // back to the first kMaxShown.
  if (kept_.size() >= 2 * kMaxShown) {
    std::stable_sort(kept_.begin(), kept_.end(), Before);
    kept_.resize(kMaxShown);
  }
}

std::vector<InputError> InputErrors::InLineOrder() const {
  std::vector<InputError> sorted = kept_;
  std::stable_sort(sorted.begin(), sorted.end(), Before);
  if (sorted.size() > kMaxShown) sorted.resize(kMaxShown);
  return sorted;
}

std::string InputErrors::MoreText() const {
  if (count_ <= kMaxShown) return "";
  return "and " + CountOf(count_ - kMaxShown, "more error");
}

}  // namespace arpk
