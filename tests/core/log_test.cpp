/*
 * Checks that log lines reach their sinks word for word except for masked secrets, and that queued
 * work runs on the draining thread and not when it is posted.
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
  // Registered before the lines are logged; the whole secret is then replaced by three asterisks
  // and the text around it stays.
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
  EXPECT_FALSE(capture->Contains("s3cr3t"));
}

TEST(Log, FileSinkAppendsOwnerOnlyFile) {
  auto dir = std::filesystem::temp_directory_path() / ("ps_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The log and its sink live in the inner block, so the file is closed before it is read back.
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

TEST(MainThreadQueue, RunsWorkPostedFromOtherThreadsOnDrain) {
  MainThreadQueue queue;
  int sum = 0;
  std::thread worker([&] {
    // i is copied into each task because the loop variable is gone by the drain. Only the draining
    // thread touches sum, so it needs no lock.
    for (int i = 1; i <= 100; ++i) queue.Post([&sum, i] { sum += i; });
  });
  worker.join();
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(queue.Drain(), 100);
  // 1 + 2 + ... + 100 = 100 * 101 / 2 = 5050.
  EXPECT_EQ(sum, 5050);
  // Work posted while draining waits for the next drain.
  queue.Post([&] { queue.Post([&] { sum = -1; }); });
  EXPECT_EQ(queue.Drain(), 1);
  EXPECT_EQ(sum, 5050);
  EXPECT_EQ(queue.Drain(), 1);
  EXPECT_EQ(sum, -1);
}

}  // namespace
}  // namespace ps
