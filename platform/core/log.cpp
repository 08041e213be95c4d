/*
 * Sends each log text through secret masking and then to every sink, all under one lock. Masking
 * happens once, before the first sink is called, so sinks receive only the masked text. The
 * console and file sinks build a full line and write it in one call; the capture sink stores the
 * lines for later queries.
 */
#include "platform/core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace ps {

std::string_view LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "I";
    case LogLevel::Warning:
      return "W";
    case LogLevel::Error:
      return "E";
  }
  return "?";
}

namespace {
std::string Mask(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  for (const auto& s : secrets) {
    // The search resumes after the three stars just written. Without that step a secret such as
    // "*" would be found again in its own replacement, and the loop would not end.
    for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 3)) {
      out.replace(at, s.size(), "***");
    }
  }
  return out;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  // The lock is held while the sinks run, so a sink must not write to the same Log: the mutex is
  // not recursive.
  std::lock_guard lock(mutex_);
  if (sinks_.empty()) return;
  std::string masked = secrets_.empty() ? std::string(text) : Mask(text, secrets_);
  for (auto& sink : sinks_) sink->Write(level, masked);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(std::move(sink));
}

void Log::ClearSinks() {
  std::lock_guard lock(mutex_);
  sinks_.clear();
}

void Log::AddSecret(std::string value) {
  // An empty secret would match at every position and keep Mask looping forever.
  if (value.empty()) return;
  std::lock_guard lock(mutex_);
  secrets_.push_back(std::move(value));
}

void StderrSink::Write(LogLevel level, std::string_view text) {
  // Relies on the enum's order, from Info up to Error.
  if (static_cast<int>(level) < static_cast<int>(minimum_)) return;
  std::string line = "[" + std::string(LevelName(level)) + "] " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

FileSink::FileSink(const std::string& path) {
  // On failure fd_ is negative, which ok() reports and Write treats as nothing to do. The
  // owner-only mode applies only when the file is created.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::Write(LogLevel level, std::string_view text) {
  if (fd_ < 0) return;
  std::string line = "[" + std::string(LevelName(level)) + "] " + std::string(text) + "\n";
  ssize_t written = ::write(fd_, line.data(), line.size());
  (void)written;
}

void CaptureSink::Write(LogLevel level, std::string_view text) {
  // The sink has its own lock because its readers do not go through the Log's.
  std::lock_guard lock(mutex_);
  lines_.push_back({level, std::string(text)});
}

std::vector<CaptureSink::Line> CaptureSink::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool CaptureSink::Contains(std::string_view fragment) const {
  // Count takes the lock, so locking here as well would deadlock.
  return Count(fragment) > 0;
}

bool CaptureSink::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

// Counts matching lines, not matches: a line holding the fragment twice adds one.
int CaptureSink::Count(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& l : lines_)
    if (l.text.find(fragment) != std::string::npos) ++n;
  return n;
}

void CaptureSink::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace ps
