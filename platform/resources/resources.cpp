/*
 * Builds an ordered list of asset folders and reads named text files from them. The list is filled
 * at construction, either from the caller's folders or from DefaultRoots, which draws on the
 * environment, the executable's folder and two compiled-in paths. LoadText checks the name before
 * it builds a path from it, then tries the folders in order and stops at the first regular file,
 * which it reads under a size limit.
 */
#include "platform/resources/resources.h"

#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/storage/data_folder.h"

namespace ps {

namespace {

constexpr const char* kEnvName = "PAWNSTRIDE_ASSETS_DIR";
constexpr const char* kTextExtensions[] = {".json", ".txt"};

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Two spellings of one folder (a link, a trailing "/.") count once.
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string ExecutableFolder() {
  char buffer[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

// Reads at most limit + 1 bytes, so that an oversized file is noticed
// without reading it whole.
bool ReadBounded(const std::string& path, std::size_t limit, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char chunk[65536];
  while (in) {
    in.read(chunk, sizeof chunk);
    // The last read usually falls short and sets the fail bit, yet gcount still gives the bytes it
    // delivered, so they are kept.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) {
      error = path + " is larger than " + std::to_string(limit) + " bytes";
      return false;
    }
  }
  // End of file also ends the loop, so only the bad bit marks a real read error.
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  out = std::move(text);
  return true;
}

}  // namespace

Resources::Resources() : Resources(DefaultRoots()) {}

Resources::Resources(std::string root) : Resources(std::vector<std::string>{std::move(root)}) {}

Resources::Resources(std::vector<std::string> roots) {
  // Trailing slashes go because LoadText adds its own: "assets//" becomes "assets". A lone "/"
  // stays, and empty entries are dropped.
  for (std::string& root : roots) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!root.empty()) roots_.push_back(std::move(root));
  }
}

std::vector<std::string> Resources::DefaultRoots(const EnvLookup& env,
                                                 const std::string& exeFolder) {
  // A folder set in the environment replaces the whole list and is not checked for existence here.
  if (auto fromEnv = env(kEnvName); fromEnv && !fromEnv->empty()) return {*fromEnv};
  std::vector<std::string> roots;
  auto add = [&roots](std::string folder) {
    if (!IsDirectory(folder)) return;
    for (const std::string& known : roots)
      if (SameFolder(known, folder)) return;
    roots.push_back(std::move(folder));
  };
  if (!exeFolder.empty()) add(exeFolder + "/assets");
  add(PAWNSTRIDE_GENERATED_ASSETS_DIR);
  add(PAWNSTRIDE_ASSETS_DIR);
  return roots;
}

std::vector<std::string> Resources::DefaultRoots() {
  return DefaultRoots(
      [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name); value && *value) return std::string(value);
        return std::nullopt;
      },
      ExecutableFolder());
}

std::string Resources::CheckName(std::string_view name) {
  if (name.empty()) return "resource name is empty";
  if (name.front() == '/') return "resource name \"" + std::string(name) + "\" is an absolute path";
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    // For "A/B" the passes check "A" and then "B"; on the last one slash is npos and substr cuts
    // the length to what is left. A trailing slash leaves an empty last segment, which is checked
    // too.
    std::string_view segment = name.substr(start, slash - start);
    if (std::string why = CheckPathSegment(segment); !why.empty())
      return "resource name \"" + std::string(name) + "\": " + why;
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

ResourceText Resources::LoadText(std::string_view name) const {
  ResourceText result;
  if (std::string why = CheckName(name); !why.empty()) {
    result.error = why;
    return result;
  }
  if (roots_.empty()) {
    result.error = "no assets folder for resource \"" + std::string(name) + "\"";
    return result;
  }
  std::string searched;
  for (const std::string& root : roots_) {
    // Both extensions are tried in one folder before the next, so a .txt in the first folder wins
    // over a .json in the second.
    for (const char* extension : kTextExtensions) {
      std::string path = root + "/" + std::string(name) + extension;
      if (!IsRegularFile(path)) continue;
      result.path = path;
      // A file that is found but cannot be read ends the search with its error; later folders are
      // not tried.
      if (!ReadBounded(path, kMaxTextBytes, result.text, result.error)) result.text.clear();
      return result;
    }
    searched += (searched.empty() ? "" : ", ") + root;
  }
  result.error = "no resource \"" + std::string(name) + "\" in " + searched;
  return result;
}

}  // namespace ps
