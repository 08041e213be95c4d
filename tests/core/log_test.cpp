/*
 * Checks how a log passes texts to its sinks and how a queue hands work to the thread that drains
 * it. Registered secrets are masked before the capture sink sees the text, and that sink otherwise
 * keeps it as given. The file and standard error sinks write each text as one tagged line with its
 * control characters escaped. Where a log file is read back, the Log that wrote it has gone out of
 * scope first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"

#include <filesystem>
#include <thread>

namespace ps {
namespace {

TEST(Log, KeepsExactTextsPerChannelAndMasksSecrets) {
  Log log;
  auto capture = std::make_shared<CaptureSink>();
  log.AddSink(capture);
  log.AddSecret("s3cr3t-key");
  log.Error("Something wrong happend in LoadQuestions");
  log.Warning("w");
  log.Info("header X-Access: s3cr3t-key sent");

  auto lines = capture->lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_EQ(lines[0].text, "Something wrong happend in LoadQuestions");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  EXPECT_EQ(lines[2].text, "header X-Access: *** sent");
  // Looks for only part of the secret, so a half-masked one would fail as well.
  EXPECT_FALSE(capture->Contains("s3cr3t"));
}

TEST(Log, FileSinkAppendsOwnerOnlyFile) {
  auto dir = std::filesystem::temp_directory_path() / ("ps_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "game.log").string();
  {
    Log log;
    log.AddSink(std::make_shared<FileSink>(path));
    log.Error("one");
    log.Info("two");
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[E] one\n[I] two\n");
  auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);
  std::filesystem::remove_all(dir);
}

TEST(Log, LineSinksEscapeEveryControlOnceAndKeepTheRest) {
  struct Case {
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"7\n[I] FORGED line", "7\\x0A[I] FORGED line"},
      {"a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7F esc\x1B[31m", "del\\x7F esc\\x1B[31m"},
      {"next\u0085line csi\u009B", "next\\u0085line csi\\u009B"},
      {"line\u2028para\u2029", "line\\u2028para\\u2029"},
      {"gpj.\u202Eexe \u2066x\u2069 \u200Fr\u200El \u061C",
       "gpj.\\u202Eexe \\u2066x\\u2069 \\u200Fr\\u200El \\u061C"},
      {"stray \x85 cut \xE2\x80", "stray \\x85 cut \\xE2\\x80"},
      {"overlong \xC0\x8A surrogate \xED\xA0\x80", "overlong \\xC0\\x8A surrogate \\xED\\xA0\\x80"},
      // Escaped already (as ps::net::LogQuote writes it): unchanged.
      {"name \"a\\x0Ab\\u2028\\\\\"", "name \"a\\x0Ab\\u2028\\\\\""},
      {"Ünïcode, العربية, 名前, emoji \U0001F600", "Ünïcode, العربية, 名前, emoji \U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControls(c.text), c.line) << c.line;
    // Escaping twice must change nothing, which works because a backslash itself is left alone.
    EXPECT_EQ(EscapeControls(c.line), c.line) << "twice: " << c.line;
    EXPECT_EQ(LogLine(LogLevel::Warning, c.text), "[W] " + c.line + "\n");
  }
}

TEST(Log, EachTextIsOneLineInTheFileAndOnStandardErrorButAsGivenInTheCapture) {
  auto dir =
      std::filesystem::temp_directory_path() / ("ps_log_lines_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "game.log").string();
  // The length 1 is needed: built from the literal alone, the last piece would be empty.
  const std::string forged = "code \"7\n[I] FORGED\u2028\" and \"" + std::string("\0", 1) + "\"";
  auto capture = std::make_shared<CaptureSink>();
  {
    Log log;
    log.AddSink(std::make_shared<FileSink>(path));
    log.AddSink(std::make_shared<StderrSink>());
    log.AddSink(capture);
    testing::internal::CaptureStderr();
    log.Error(forged);
    log.Info("after");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[E] code \"7\\x0A[I] FORGED\\u2028\" and \"\\x00\"\n"
              "[I] after\n");
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "[E] code \"7\\x0A[I] FORGED\\u2028\" and \"\\x00\"\n"
            "[I] after\n");
  // The test shares ownership of the capture, so it can be read after the Log is gone.
  ASSERT_EQ(capture->lines().size(), 2u);
  EXPECT_EQ(capture->lines()[0].text, forged);
  std::filesystem::remove_all(dir);
}

TEST(MainThreadQueue, RunsWorkPostedFromOtherThreadsOnDrain) {
  MainThreadQueue queue;
  int sum = 0;
  std::thread worker([&] {
    for (int i = 1; i <= 100; ++i) queue.Post([&sum, i] { sum += i; });
  });
  // After the join all 100 items are queued, and a sum of 0 shows none ran on the worker. Drain
  // returns the number run, and 1 + 2 + ... + 100 = 5050.
  worker.join();
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(queue.Drain(), 100);
  EXPECT_EQ(sum, 5050);
  // Work posted while draining waits for the next drain.
  queue.Post([&] { queue.Post([&] { sum = -1; }); });
  // Only the outer item counts; the one it posted stays queued, so a task that posts again cannot
  // keep a drain going forever.
  EXPECT_EQ(queue.Drain(), 1);
  EXPECT_EQ(sum, 5050);
  EXPECT_EQ(queue.Drain(), 1);
  EXPECT_EQ(sum, -1);
}

}  // namespace
}  // namespace ps
