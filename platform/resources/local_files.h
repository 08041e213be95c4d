#pragma once
// The one rule by which a path from outside (a stored question's picture or
// video, a tutorial clip) may be read: it must name a regular file inside
// one of the given folders. Symbolic links and ".." are resolved on both
// sides before the comparison, so neither a link inside a folder that points
// out of it nor a ".." walk leads outside. A relative path is taken relative
// to `relativeBase` (refused when that is empty).
//
// Thread: any (reads the file system).

#include <string>
#include <string_view>
#include <vector>

namespace ps {

struct LocalFileCheck {
  enum class Refusal { None, Missing, NotAFile, Outside, Malformed };
  std::string path;                 // the resolved file, valid when error is empty
  std::string error;                // why the path is refused
  Refusal refusal = Refusal::None;  // Missing also for no path at all
  bool ok() const { return error.empty(); }
};

// `roots`: the folders the file may lie in; empty entries and folders that
// do not exist are skipped.
LocalFileCheck CheckLocalFile(std::string_view path, const std::string& relativeBase,
                              const std::vector<std::string>& roots);

}  // namespace ps
