/*
 * Passes each message through secret masking to every registered sink, under one lock. Log::Write
 * masks first and then calls the sinks in the order they were added. The sinks for standard error
 * and files build their output with LogLine, which escapes control characters by decoding the text
 * as UTF-8, while the capturing sink stores the masked text unescaped and answers searches over
 * it. A secret has to be registered before the first message that may contain it, since earlier
 * output is not revisited.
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

constexpr char kHex[] = "0123456789ABCDEF";

// Takes an unsigned char so that the shift yields an index from 0 to 15 even for bytes above 0x7F.
// A line feed becomes "\x0A".
void AppendByte(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

void AppendCodePoint(std::string& out, char32_t cp) {
  out += "\\u";
  // Four hex digits are enough, because every code point that IsHiddenControl accepts lies below
  // 0x10000.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Format characters that change how a line reads without showing.
bool IsHiddenControl(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at `i` (shortest form, no
// surrogates, at most U+10FFFF) and its code point; 0 when there is none.
std::size_t DecodeAt(std::string_view text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t min = 0;
  // The lead byte gives the length and the first bits. 0xC0 and 0xC1 are left out because they
  // could only start overlong forms, and 0xF5 upwards would exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
    min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop reads on, so a sequence cut off by the end of the text is not read
  // past it.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // `min` catches overlong forms: E0 80 80 decodes to 0, below 0x800, and is rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

std::string Mask(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  for (const auto& s : secrets) {
    // The search resumes behind the three asterisks just written; otherwise a secret of "*" would
    // match its own replacement forever. An empty secret would match everywhere, which is why
    // AddSecret drops it.
    for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 3)) {
      out.replace(at, s.size(), "***");
    }
  }
  return out;
}
}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F)
        AppendByte(out, c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = DecodeAt(text, i, cp);
    if (length == 0) {
      // One byte is escaped and decoding restarts at the next, so a broken sequence does not
      // swallow what follows: C3 41 gives "\xC3A".
      AppendByte(out, c);
      ++i;
    } else if (IsHiddenControl(cp)) {
      AppendCodePoint(out, cp);
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string LogLine(LogLevel level, std::string_view text) {
  return "[" + std::string(LevelName(level)) + "] " + EscapeControls(text) + "\n";
}

void Log::Write(LogLevel level, std::string_view text) {
  // Held while the sinks run, so a sink must not write to the same Log: the mutex is not
  // recursive.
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
  if (value.empty()) return;
  std::lock_guard lock(mutex_);
  secrets_.push_back(std::move(value));
}

void StderrSink::Write(LogLevel level, std::string_view text) {
  // Relies on LogLevel being declared in rising order of severity.
  if (static_cast<int>(level) < static_cast<int>(minimum_)) return;
  const std::string line = LogLine(level, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

FileSink::FileSink(const std::string& path) {
  // When opening fails, fd_ is negative, ok() reports false and Write drops its text. The
  // owner-only mode applies when the file is created, not to one that already exists.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::Write(LogLevel level, std::string_view text) {
  if (fd_ < 0) return;
  const std::string line = LogLine(level, text);
  // The line goes to the system in a single call with no buffer in the process, and O_APPEND
  // places it at the current end of the file.
  ssize_t written = ::write(fd_, line.data(), line.size());
  (void)written;
}

void CaptureSink::Write(LogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({level, std::string(text)});
}

std::vector<CaptureSink::Line> CaptureSink::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool CaptureSink::Contains(std::string_view fragment) const {
  // Takes no lock itself, because Count locks the same non-recursive mutex.
  return Count(fragment) > 0;
}

bool CaptureSink::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

// Counts lines, not occurrences: a line holding the fragment twice adds one.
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
