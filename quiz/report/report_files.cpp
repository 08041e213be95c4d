/*
 * Wraps the POSIX file calls so that text is written in full and flushed, and failures come back
 * as a path with the system's reason. The two writers differ in how they open the file, one
 * emptying an existing file and the other insisting on a new name, and both finish in WriteFd,
 * which closes the descriptor. The error pointer may be null throughout.
 */
#include "quiz/report/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pawnstride {

namespace {

// Reads errno, so it must be called straight after the failing call, before a close can change it.
std::string Reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// A write may take fewer bytes than asked: if 6 of 10 go out, the next turn starts at offset 6
// with 4 left. Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFd(int fd, const std::string& path, const std::string& text, std::string* error) {
  const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (!ok && error) *error = Reason(path);
  ::close(fd);
  return ok;
}

}  // namespace

bool EnsureFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(folder)) {
    // For "/a/b/" this tries "/", "/a", "/a/b" and then "/a/b/", which already exists by that
    // time.
    partial /= part;
    if (std::filesystem::is_directory(partial, ec)) continue;
    // EEXIST is accepted because another thread or process may create the folder after the test
    // above.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = Reason(partial.string());
      return false;
    }
  }
  return true;
}

bool WriteOwnerOnly(const std::string& path, const std::string& text, std::string* error) {
  // O_NOFOLLOW refuses a symbolic link as the last path part. The mode given here applies only to
  // a new file, hence the fchmod below for an existing one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = Reason(path);
    return false;
  }
  ::fchmod(fd, 0600);
  return WriteFd(fd, path, text, error);
}

std::string WriteNewOwnerOnly(const std::string& base, const std::string& text,
                              std::string* error) {
  for (int n = 0; n < 10000; ++n) {
    const std::string path = n == 0 ? base : base + "_" + std::to_string(n);
    // O_EXCL makes the test for a free name and the creation one step, so two writers cannot get
    // the same file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error) *error = Reason(path);
      return {};
    }
    return WriteFd(fd, path, text, error) ? path : std::string();
  }
  if (error) *error = base + ": no free name";
  return {};
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = Reason(path);
    return false;
  }
  // Cleared only after the open, so a failed open leaves `out` unchanged, while a later read error
  // leaves the part read so far.
  out.clear();
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = Reason(path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace pawnstride
