#pragma once
// Built-in resources: text files shipped with the game in an assets folder,
// looked up by name without extension ("DefaultData/DefaultQuestions" is
// <root>/DefaultData/DefaultQuestions.json, or .txt when there is no .json).
//
// Where they are looked up: the folder given to the constructor alone, else
// the folder named by the environment variable PAWNSTRIDE_ASSETS_DIR alone
// (when not empty), else, in this order, an "assets" folder next to the
// running executable (an installed copy), the assets the build makes (in the
// build tree) and the source tree's assets/ (both compiled in). A resource
// is read from the first of these folders that holds it, so a folder that
// holds only some resources (the build's generated assets, beside a test
// executable) hides none of the others. A name is a "/"-separated list of
// path segments, each checked
// like any path from outside (no "", ".", "..", no absolute path, no "\\"), so
// no name reaches a file outside the root.
//
// Thread: any; no shared state.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ps {

struct ResourceText {
  std::string text;   // valid when error is empty
  std::string path;   // the file read, when one was found
  std::string error;  // why nothing was read
  bool ok() const { return error.empty(); }
};

class Resources {
 public:
  // Built-in text resources are small; anything larger is refused.
  static constexpr std::size_t kMaxTextBytes = 16u * 1024u * 1024u;

  // The default folders (see above).
  Resources();
  explicit Resources(std::string root);
  explicit Resources(std::vector<std::string> roots);

  using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
  // The default folders, in look-up order, with the environment and the
  // executable's folder given (for tests); exeFolder empty: none. Folders
  // that do not exist are left out, and none appears twice.
  static std::vector<std::string> DefaultRoots(const EnvLookup& env, const std::string& exeFolder);
  static std::vector<std::string> DefaultRoots();

  // The folders looked in, in order.
  const std::vector<std::string>& roots() const { return roots_; }

  // Empty when `name` is an acceptable resource name, otherwise the reason.
  static std::string CheckName(std::string_view name);

  // The whole text of the resource, or an error naming the resource.
  ResourceText LoadText(std::string_view name) const;

 private:
  std::vector<std::string> roots_;
};

}  // namespace ps
