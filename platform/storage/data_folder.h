#pragma once
// The device's persistent data folder and a safe path builder under it.
//
// The root comes from the command line (--data-dir), else the environment
// (PAWNSTRIDE_DATA_DIR), else $XDG_DATA_HOME/pawnstride, else
// $HOME/.local/share/pawnstride (empty values count as unset; a relative
// XDG_DATA_HOME is ignored, as the XDG spec says; without HOME the passwd
// entry's home is used). Join() refuses any segment that could leave the
// root: empty, ".", "..", one holding a path separator ('/' or '\\') or NUL,
// an absolute path (also a Windows drive "C:..."), or one longer than a file
// name may be (kMaxPathSegmentBytes).
//
// Thread: any (DefaultRoot reads the environment).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ps {

struct PathResult {
  std::string path;   // valid when error is empty
  std::string error;  // why the path was refused
  bool ok() const { return error.empty(); }
};

// The longest file name the file systems we run on take (NAME_MAX), bytes.
inline constexpr std::size_t kMaxPathSegmentBytes = 255;

// Empty when the segment is safe, otherwise the reason.
std::string CheckPathSegment(std::string_view segment);

class DataFolder {
 public:
  DataFolder() = default;
  // Trailing slashes are dropped ("/data/" -> "/data", but "/" stays).
  explicit DataFolder(std::string root);

  // Empty when there is no root at all (no HOME); Join/EnsureRoot then fail.
  static std::string DefaultRoot(const std::optional<std::string>& commandLine);
  // The same, with the environment given (for tests): nullopt when unset.
  using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
  static std::string DefaultRoot(const std::optional<std::string>& commandLine,
                                 const EnvLookup& env);

  const std::string& root() const { return root_; }
  // root + "/" + each segment, every segment checked.
  PathResult Join(const std::vector<std::string_view>& segments) const;
  // Creates the root and missing parents (new folders owner-only, 0700);
  // false with a log-worthy reason on failure.
  bool EnsureRoot(std::string* error = nullptr) const;

 private:
  std::string root_;
};

}  // namespace ps
