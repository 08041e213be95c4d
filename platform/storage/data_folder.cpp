/*
 * Works out where the device's data lives, builds checked paths below it and creates the folder on
 * disk. DefaultRoot yields a root string, which a DataFolder keeps without trailing slashes; Join
 * then appends segments that CheckPathSegment accepts. Join works on text alone and touches no
 * disk, so EnsureRoot has to succeed before files can be created under a new root. An empty root
 * is a valid state that makes both fail with a reason instead of falling back to the working
 * folder.
 */
#include "platform/storage/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace ps {

namespace {

// The segment in quotes, control bytes (NUL among them) shown as \xNN.
std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up (UTF-8 text) are not negative and pass through
    // unescaped; 0x1F becomes \x1f.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::string> NonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> PasswdHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is reported as a return of 0 with `found` null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || !*found->pw_dir) {
    return std::nullopt;
  }
  // pw_dir points into `buffer`, so the text is copied before the buffer goes away.
  return std::string(found->pw_dir);
}

}  // namespace

std::string CheckPathSegment(std::string_view segment) {
  // Tested first so that an overlong segment is quoted by its first 32 bytes only, not copied
  // whole into the message.
  if (segment.size() > kMaxPathSegmentBytes)
    return "path segment " + Quote(segment.substr(0, 32)) + "... of " +
           std::to_string(segment.size()) + " bytes refused: a file name holds at most " +
           std::to_string(kMaxPathSegmentBytes) + " bytes";
  const std::string refused = "path segment " + Quote(segment) + " refused: ";
  if (segment.empty()) return "path segment refused: it is empty";
  if (segment.find('\0') != std::string_view::npos) return refused + "it contains a NUL byte";
  if (segment == "." || segment == "..")
    return refused + "it names the current or the parent folder";
  // "C:" holds no separator, so the test further down would let it pass.
  if (segment.front() == '/' || segment.front() == '\\' ||
      (segment.size() >= 2 && IsAsciiLetter(segment[0]) && segment[1] == ':'))
    return refused + "it is an absolute path";
  if (segment.find_first_of("/\\") != std::string_view::npos)
    return refused + "it contains a path separator ('/' or '\\')";
  return {};
}

DataFolder::DataFolder(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string DataFolder::DefaultRoot(const std::optional<std::string>& commandLine) {
  return DefaultRoot(commandLine, [](const char* name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name); value && *value) return std::string(value);
    if (std::strcmp(name, "HOME") == 0) return PasswdHome();
    return std::nullopt;
  });
}

std::string DataFolder::DefaultRoot(const std::optional<std::string>& commandLine,
                                    const EnvLookup& env) {
  if (auto value = NonEmpty(commandLine)) return *value;
  if (auto value = NonEmpty(env("PAWNSTRIDE_DATA_DIR"))) return *value;
  // A relative value falls through to HOME. The temporary DataFolder trims slashes: "/data/" gives
  // "/data/pawnstride".
  if (auto xdg = NonEmpty(env("XDG_DATA_HOME")); xdg && xdg->front() == '/')
    return DataFolder(*xdg).root_ + "/pawnstride";
  if (auto home = NonEmpty(env("HOME")))
    return DataFolder(*home).root_ + "/.local/share/pawnstride";
  return {};
}

PathResult DataFolder::Join(const std::vector<std::string_view>& segments) const {
  PathResult result;
  if (root_.empty()) {
    result.error = "no data folder (set --data-dir, PAWNSTRIDE_DATA_DIR or HOME)";
    return result;
  }
  std::string path = root_;
  for (std::string_view segment : segments) {
    // The first refused segment ends the join, leaving `path` empty in the result.
    if (std::string reason = CheckPathSegment(segment); !reason.empty()) {
      result.error = std::move(reason);
      return result;
    }
    // The root "/" already ends in a slash, so "/" and "a" give "/a", not "//a".
    if (path.back() != '/') path += '/';
    path += segment;
  }
  result.path = std::move(path);
  return result;
}

bool DataFolder::EnsureRoot(std::string* error) const {
  auto fail = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return false;
  };
  if (root_.empty()) return fail("no data folder (set --data-dir, PAWNSTRIDE_DATA_DIR or HOME)");
  // Each prefix ending before a '/', then the whole root.
  for (std::size_t end = root_.find('/', 1);; end = root_.find('/', end + 1)) {
    // For "/a/b" this is "/a", then, with `end` at npos, "/a/b". The search starts at 1 to skip
    // the leading slash.
    const std::string prefix = root_.substr(0, end);
    if (::mkdir(prefix.c_str(), 0700) != 0) {
      // Saved at once, since the stat call below may overwrite errno.
      const int err = errno;
      struct stat info {};
      // A folder that already exists counts as success, which makes repeated calls harmless; stat
      // follows links, so a link to a folder passes too.
      if (err != EEXIST || ::stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return fail("cannot create the data folder \"" + prefix + "\": " +
                    (err == EEXIST ? std::string("it exists and is not a folder")
                                   : std::error_code(err, std::generic_category()).message()));
      }
    }
    if (end == std::string::npos) break;
  }
  return true;
}

}  // namespace ps
