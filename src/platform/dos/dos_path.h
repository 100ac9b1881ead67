// DOS-style file names on a host file system. A name such as
// "DATA\D36_AART.XTR" or "C:D36PACK.TXT" is relative to the current
// directory: backslash separates folders, a drive letter (with or without a
// backslash after it) stands for the current directory. DOS names are
// case-blind, so each part finds an existing file or folder whatever the
// case of its name; a part that does not exist keeps the case as written.
#pragma once

#include <string>
#include <string_view>

namespace arpk {

// The host path for `dos_name` under `current_dir`. An empty name, or one
// with a part that is empty, ".." aside, gives an empty result.
std::string MapDosPath(std::string_view dos_name, const std::string& current_dir);

}  // namespace arpk
