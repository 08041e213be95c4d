#pragma once
// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace ps::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "pawnstride") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace ps::test
