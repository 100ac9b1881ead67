// Nearest names by edit distance; see nearest_name.h.
#include "tools/artfile/nearest_name.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace arpk {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Levenshtein distance over the letters, case ignored; one row at a time.
size_t EditDistance(std::string_view a, std::string_view b) {
  // After i rounds, row[j] is the distance between the first i letters of `a` and the first j of
  // `b`; with none of `a` read, that is j insertions.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten: the next column needs it as its
      // diagonal.
      const size_t above = row[j];
      const size_t replace = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::optional<std::string_view> NearestName(std::string_view word,
                                            std::span<const std::string_view> names) {
  // Up to 8 letters allow 2 edits, 12 letters allow 4. Starting `best` one above the limit lets
  // the strict comparison accept a name exactly at it.
  const size_t limit = std::max<size_t>(2, word.size() / 3);
  std::optional<std::string_view> nearest;
  size_t best = limit + 1;
  for (std::string_view name : names) {
    const size_t distance = EditDistance(word, name);
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  return nearest;
}

}  // namespace arpk
