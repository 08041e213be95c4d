/*
 * Decides whether a given path may be read by resolving it to a real file and then looking for a
 * resolved root that contains it.
 */
#include "platform/resources/local_files.h"

#include <filesystem>
#include <system_error>

namespace ps {
namespace {

namespace fs = std::filesystem;

using Refusal = LocalFileCheck::Refusal;

LocalFileCheck Refuse(Refusal refusal, std::string reason) {
  return {{}, std::move(reason), refusal};
}

bool Inside(const fs::path& file, const fs::path& root) {
  // Compares whole path parts: for root /a the file /a/b.png gives b.png and passes, while
  // /ab/c.png gives ../ab/c.png and fails.
  const fs::path relative = file.lexically_relative(root);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace

LocalFileCheck CheckLocalFile(std::string_view path, const std::string& relativeBase,
                              const std::vector<std::string>& roots) {
  if (path.empty()) return Refuse(Refusal::Missing, "no path");
  // System calls end a path at its first NUL, so they would see another name than the one given.
  if (path.find('\0') != std::string_view::npos)
    return Refuse(Refusal::Malformed, "a NUL in the path");
  fs::path full(path);
  if (full.is_relative()) {
    if (relativeBase.empty())
      return Refuse(Refusal::Malformed, "a relative path and no folder to take it from");
    full = fs::path(relativeBase) / full;
  }
  std::error_code ec;
  const fs::path file = fs::canonical(full, ec);
  if (ec) return Refuse(Refusal::Missing, "no such file");
  if (!fs::is_regular_file(file, ec)) return Refuse(Refusal::NotAFile, "not a regular file");
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    // Each pass overwrites ec, so a root that cannot be resolved does not end the search.
    const fs::path canonicalRoot = fs::canonical(root, ec);
    if (!ec && Inside(file, canonicalRoot)) return {file.string(), {}, Refusal::None};
  }
  return Refuse(Refusal::Outside, "outside the allowed folders");
}

}  // namespace ps
