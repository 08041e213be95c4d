#pragma once
// Log with error, warning and info channels. Texts reach the sinks exactly
// as given but for registered secrets, which are masked in every sink. The
// sinks that write lines (standard error, files) write each text as one
// line: its control characters escaped (EscapeControls), so outside text in
// a message can neither start a line of its own nor hide or reorder what a
// reader sees. Callers need not escape anything themselves.
//
// Thread: a Log may be written from any thread (sinks are called under a lock).

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ps {

enum class LogLevel { Info, Warning, Error };

std::string_view LevelName(LogLevel level);

// `text` fit for one log line: C0 controls (line breaks and tabs among them)
// and DEL written as \xHH, C1 controls, U+2028, U+2029 and the bidirectional
// marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069) as \uHHHH, and bytes that are not UTF-8 as
// \xHH. Everything else, backslashes included, stays as it is, so text that
// is escaped already (ps::net::LogQuote's) comes out unchanged.
std::string EscapeControls(std::string_view text);
// "[E] " + EscapeControls(text) + "\n": the line the line sinks write.
std::string LogLine(LogLevel level, std::string_view text);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view text) = 0;
};

class Log {
 public:
  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Write(LogLevel level, std::string_view text);

  void AddSink(std::shared_ptr<LogSink> sink);
  void ClearSinks();

  // A credential that must never reach a sink: every occurrence is replaced
  // by "***" before writing. Empty values are ignored.
  void AddSecret(std::string value);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<LogSink>> sinks_;
  std::vector<std::string> secrets_;
};

// "[E] text" lines on standard error (LogLine).
class StderrSink : public LogSink {
 public:
  explicit StderrSink(LogLevel minimum = LogLevel::Info) : minimum_(minimum) {}
  void Write(LogLevel level, std::string_view text) override;

 private:
  LogLevel minimum_;
};

// Appends lines (LogLine) to a file (created owner-only); flushed per line so
// a killed process keeps what it wrote.
class FileSink : public LogSink {
 public:
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  bool ok() const { return fd_ >= 0; }
  void Write(LogLevel level, std::string_view text) override;

 private:
  int fd_ = -1;
};

// Keeps every text for tests, as given (unescaped).
class CaptureSink : public LogSink {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  void Write(LogLevel level, std::string_view text) override;
  std::vector<Line> lines() const;
  bool Contains(std::string_view fragment) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  int Count(std::string_view fragment) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace ps
