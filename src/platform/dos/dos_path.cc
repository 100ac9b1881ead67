// DOS-style names to host paths; see dos_path.h.
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <vector>

namespace arpk {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The name of the entry of `dir` that matches `part`: `part` itself when it
// exists as written, else the first entry equal to it but for case, else
// `part` unchanged.
std::string FindEntry(const std::string& dir, const std::string& part) {
  if (part == "." || part == ".." || Exists(dir + "/" + part)) return part;
  DIR* d = opendir(dir.c_str());
  if (!d) return part;
  std::string found = part;
  while (dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, part)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string MapDosPath(std::string_view name, const std::string& current_dir) {
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    name.remove_prefix(2);
  while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  if (name.empty()) return {};

  std::vector<std::string> components;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('\\', start);
    std::string part(name.substr(start, end == std::string_view::npos ? name.npos : end - start));
    if (part.empty()) return {};
    components.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  std::string path = current_dir.empty() ? "." : current_dir;
  for (const std::string& part : components) {
    path += "/" + FindEntry(path, part);
  }
  return path;
}

}  // namespace arpk
