#pragma once
// Built-in resources: text files shipped with the game in an assets folder,
// looked up by name without extension ("DefaultData/DefaultQuestions" is
// <root>/DefaultData/DefaultQuestions.json, or .txt when there is no .json).
//
// The root is, in order: the one given to the constructor; the environment
// variable PAWNSTRIDE_ASSETS_DIR (when not empty); an "assets" folder next to
// the running executable (an installed copy); the source tree's assets/
// (compiled in). A name is a "/"-separated list of path segments, each checked
// like any path from outside (no "", ".", "..", no absolute path, no "\\"), so
// no name reaches a file outside the root.
//
// Thread: any; no shared state.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

  // The default root (see above).
  Resources();
  explicit Resources(std::string root);

  using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
  // The default root with the environment and the executable's folder given
  // (for tests); exeFolder empty: none.
  static std::string DefaultRoot(const EnvLookup& env, const std::string& exeFolder);
  static std::string DefaultRoot();

  const std::string& root() const { return root_; }

  // Empty when `name` is an acceptable resource name, otherwise the reason.
  static std::string CheckName(std::string_view name);

  // The whole text of the resource, or an error naming the resource.
  ResourceText LoadText(std::string_view name) const;

 private:
  std::string root_;
};

}  // namespace ps
