// The name a mistyped word most likely meant, for "did you mean ...?" in
// messages about unknown commands and columns: the closest by edit
// distance (letters inserted, removed or replaced, case ignored), when it
// is close enough to be a slip rather than another word.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace arpk {

// The name of `names` nearest to `word`, or nothing when none is within a
// third of the word's length (at least 2 edits). Of equally near names the
// first.
std::optional<std::string_view> NearestName(std::string_view word,
                                            std::span<const std::string_view> names);

}  // namespace arpk
