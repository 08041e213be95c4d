#pragma once
// Log with error, warning and info channels. Texts are written exactly as
// given; only registered secrets are masked, in every sink.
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

// "[E] text" lines on standard error.
class StderrSink : public LogSink {
 public:
  explicit StderrSink(LogLevel minimum = LogLevel::Info) : minimum_(minimum) {}
  void Write(LogLevel level, std::string_view text) override;

 private:
  LogLevel minimum_;
};

// Appends lines to a file (created owner-only); flushed per line so a killed
// process keeps what it wrote.
class FileSink : public LogSink {
 public:
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  bool ok() const { return fd_ >= 0; }
  void Write(LogLevel level, std::string_view text) override;

 private:
  int fd_ = -1;
};

// Keeps every line for tests.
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
