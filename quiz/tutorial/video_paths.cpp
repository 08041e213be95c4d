#include "quiz/tutorial/video_paths.h"

#include <filesystem>
#include <system_error>

#include "platform/resources/resources.h"
#include "platform/scene/device.h"
#include "platform/video/generated_assets.h"
#include "platform/video/video_player.h"

namespace pawnstride {
namespace {

namespace fs = std::filesystem;

VideoPathCheck Refuse(std::string reason) {
  return {{}, std::move(reason)};
}

bool Inside(const fs::path& file, const fs::path& root) {
  const fs::path relative = file.lexically_relative(root);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace

VideoPathCheck CheckVideoPath(std::string_view path, const std::string& dataRoot,
                              const std::vector<std::string>& roots) {
  if (path.empty()) return Refuse("no path");
  if (path.find('\0') != std::string_view::npos) return Refuse("a NUL in the path");
  if (ps::LooksLikeUrl(path)) return Refuse("a URL; only local files are played");
  fs::path full(path);
  if (full.is_relative()) {
    if (dataRoot.empty()) return Refuse("a relative path and no data folder");
    full = fs::path(dataRoot) / full;
  }
  std::error_code ec;
  const fs::path file = fs::canonical(full, ec);
  if (ec) return Refuse("no such file");
  if (!fs::is_regular_file(file, ec)) return Refuse("not a regular file");
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const fs::path canonicalRoot = fs::canonical(root, ec);
    if (!ec && Inside(file, canonicalRoot)) return {file.string(), {}};
  }
  return Refuse("outside the data folder and the built-in assets");
}

std::vector<std::string> VideoRoots(const ps::Device& device) {
  return {device.dataFolder().root(), ps::Resources::DefaultRoot(), ps::GeneratedAssetsDir()};
}

VideoPathCheck CheckVideoPath(std::string_view path, const ps::Device& device) {
  return CheckVideoPath(path, device.dataFolder().root(), VideoRoots(device));
}

}  // namespace pawnstride
