#pragma once
// Where a test keeps a screenshot: "screenshots/" in the build folder
// (PAWNSTRIDE_BINARY_DIR), or in the system's temporary folder when the test
// runs outside CTest. The folder is made if it is missing.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ps::test {

inline std::string ScreenshotPath(const std::string& name) {
  const char* binary = std::getenv("PAWNSTRIDE_BINARY_DIR");
  const std::string dir =
      (binary && *binary ? std::string(binary) : std::filesystem::temp_directory_path().string()) +
      "/screenshots";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

}  // namespace ps::test
