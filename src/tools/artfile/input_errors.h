// The faults found in one input, gathered so that a single pass reports
// them all, as a compiler does: they arrive in any order (row faults as
// the rows are read, duplicate article numbers once the rows are sorted)
// and are written in line order, the first kMaxShown of them, followed by
// how many more there were.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/artfile/csv.h"

namespace arpk {

class InputErrors {
 public:
  static constexpr size_t kMaxShown = 50;

  // Keeps `error` when it is among the first kMaxShown by line; counts it
  // in any case. Memory stays bounded whatever the number of faults.
  void Add(InputError error);

  uint64_t count() const { return count_; }
  bool empty() const { return count_ == 0; }

  // The kept faults in line order (of one line, in column order).
  std::vector<InputError> InLineOrder() const;

  // "and 12 more errors" when more were counted than shown; empty else.
  std::string MoreText() const;

 private:
  std::vector<InputError> kept_;
  uint64_t count_ = 0;
};

}  // namespace arpk
