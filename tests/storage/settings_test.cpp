/*
 * Runs the in-memory and the SQLite settings stores through the same checks, then tests what the
 * SQLite store alone must do: keep values across reopening, keep saved values when the process is
 * killed, and refuse files it cannot use without altering them. The shared checks leave known
 * values behind, and the reopening test relies on them. The fixture gives each test its own folder
 * and a log sink, through which refusals are checked by their text.
 */
#include "platform/storage/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ps {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep tests that run in parallel out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("ps_settings_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // This is just a name: the folder exists, but there is no database until a test opens or
    // writes one.
    path_ = (dir_ / "settings.db").string();
    capture_ = std::make_shared<CaptureSink>();
    log_.AddSink(capture_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<SqliteSettings> Open() { return SqliteSettings::Open(path_, log_); }

  fs::path dir_;
  std::string path_;
  Log log_;
  std::shared_ptr<CaptureSink> capture_;
};

// The same behaviour from both stores.
void CheckTypedValues(Settings& s) {
  // Needs a store without these keys. It leaves name empty, level as "hard" and volume as 0.25,
  // which the SQLite test reads back after reopening.
  EXPECT_FALSE(s.HasKey("name"));
  EXPECT_EQ(s.GetString("name", "fallback"), "fallback");
  s.SetString("name", "");
  EXPECT_TRUE(s.HasKey("name"));  // absent differs from empty
  EXPECT_EQ(s.GetString("name", "fallback"), "");

  s.SetInt("level", 3);
  // 0.25 has an exact binary form, so comparing for equality is sound here.
  s.SetFloat("volume", 0.25f);
  EXPECT_EQ(s.GetInt("level"), 3);
  EXPECT_EQ(s.GetFloat("volume"), 0.25f);
  // Another type than the key holds gives the default.
  EXPECT_EQ(s.GetFloat("level", -1.0f), -1.0f);
  EXPECT_EQ(s.GetString("level", "d"), "d");
  // Numbers are not converted: reading the stored 0.25 as an int gives the default 9, not 0.
  EXPECT_EQ(s.GetInt("volume", 9), 9);
  EXPECT_EQ(s.GetInt("name", 9), 9);
  // A key takes the type of its last value.
  s.SetString("level", "hard");
  EXPECT_EQ(s.GetInt("level", -1), -1);
  EXPECT_EQ(s.GetString("level"), "hard");
}

// Ends with c = 3 as the sole key, because DeleteAll also clears whatever the caller had stored
// before.
void CheckDeletes(Settings& s) {
  s.SetInt("a", 1);
  s.SetInt("b", 2);
  s.DeleteKey("a");
  // Deleting a key that was never set must do nothing, and must leave b alone.
  s.DeleteKey("never-set");
  EXPECT_FALSE(s.HasKey("a"));
  EXPECT_EQ(s.GetInt("b"), 2);
  s.DeleteAll();
  EXPECT_FALSE(s.HasKey("b"));
  s.SetInt("c", 3);  // usable after DeleteAll
  EXPECT_EQ(s.GetInt("c"), 3);
}

TEST_F(SettingsTest, MemoryTypedValuesAndDeletes) {
  MemorySettings memory;
  CheckTypedValues(memory);
  CheckDeletes(memory);
  EXPECT_TRUE(memory.Save());
}

TEST_F(SettingsTest, SqliteTypedValuesAndDeletesSurviveReopening) {
  {
    // The inner scopes destroy the store before the next one opens the same file, so later reads
    // come from disk and not from the first object's memory.
    auto s = Open();
    ASSERT_NE(s, nullptr);
    CheckTypedValues(*s);
    EXPECT_TRUE(s->Save());
  }
  {
    auto s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->HasKey("name"));
    EXPECT_EQ(s->GetString("name", "fallback"), "");
    EXPECT_EQ(s->GetString("level"), "hard");
    EXPECT_EQ(s->GetFloat("volume"), 0.25f);
    // The type is stored with the value: after reopening, the float still refuses to be read as an
    // int.
    EXPECT_EQ(s->GetInt("volume", 9), 9);
    CheckDeletes(*s);
    // The length 3 is needed, since a string built from the bare literal would stop at the NUL and
    // hold just "a".
    s->SetString("text with NUL", std::string("a\0b", 3));
    EXPECT_TRUE(s->Save());
  }
  auto s = Open();
  ASSERT_NE(s, nullptr);
  // The second session's DeleteAll must have reached the file, so name from the first session is
  // gone, while c and the text set after it remain.
  EXPECT_FALSE(s->HasKey("name"));
  EXPECT_FALSE(s->HasKey("b"));
  EXPECT_EQ(s->GetInt("c"), 3);
  EXPECT_EQ(s->GetString("text with NUL"), std::string("a\0b", 3));
  EXPECT_FALSE(capture_->Contains(LogLevel::Error, ""));
}

// A child process sets values, saves, changes more without saving and is
// then SIGKILLed (no destructors, no atexit): the saved values are there, the
// unsaved ones are not.
TEST_F(SettingsTest, SavedValuesSurviveKillingTheProcess) {
  // The pipe orders the two processes: the child writes one byte after its unsaved changes, and
  // the parent kills it only after reading that byte. Without it the signal could arrive before
  // Save.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Log log;
    auto s = SqliteSettings::Open(path_, log);
    // _exit skips destructors and the test framework's own shutdown, which must not run a second
    // time in the child. The separate codes tell which step failed.
    if (!s) ::_exit(2);
    s->SetInt("coins", 120);
    s->SetFloat("volume", 0.8f);
    s->SetString("player", "Ada");
    s->SetString("empty", "");
    if (!s->Save()) ::_exit(3);
    s->SetInt("coins", 999);  // not saved
    s->SetString("unsaved", "x");
    s->DeleteKey("player");
    char byte = 'k';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
    ::pause();  // waits for SIGKILL
    ::_exit(5);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own write end, so if the child exits early the read returns 0 at
  // once instead of blocking forever.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child failed before saving";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Proves the child died from the signal; a normal exit could have given it a chance to save.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  auto s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetInt("coins"), 120);
  EXPECT_EQ(s->GetFloat("volume"), 0.8f);
  // The delete made after Save is lost along with the other unsaved changes, so the player is
  // back, and coins is 120 rather than 999.
  EXPECT_EQ(s->GetString("player"), "Ada");
  EXPECT_TRUE(s->HasKey("empty"));
  EXPECT_FALSE(s->HasKey("unsaved"));
}

TEST_F(SettingsTest, DestroyingSavesPendingChanges) {
  {
    auto s = Open();
    ASSERT_NE(s, nullptr);
    // There is no call to Save: leaving the scope has to write the value.
    s->SetInt("k", 1);
  }
  auto s = Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetInt("k"), 1);
}

TEST_F(SettingsTest, UnusableFileGivesNullptrAndALogLineAndIsLeftAsItIs) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to plain function pointers. They return
    // void, which ASSERT_EQ needs.
    void (*make)(const std::string& path);
    const char* logged;
  };
  const Case cases[] = {
      {"garbage",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << std::string(4096, 'x') << "not a database";
       },
       "it is not a readable SQLite database: file is not a database"},
      {"another program's database",
       [](const std::string& path) {
         // This file is valid SQLite, so it passes the format check and must be refused for its
         // contents.
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes(t TEXT)", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         // Closed before the bytes are read for comparison, so this connection can't change the
         // file afterwards.
         sqlite3_close(db);
       },
       "it is not a Pawnstride settings database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the previous case's file, and the sink is cleared so an old log
    // line can't satisfy the checks.
    fs::remove(path_);
    capture_->Clear();
    c.make(path_);
    std::stringstream before;
    before << std::ifstream(path_, std::ios::binary).rdbuf();

    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(capture_->Contains(LogLevel::Error, "Settings: cannot use \"" + path_ + "\": "));
    EXPECT_TRUE(capture_->Contains(LogLevel::Error, c.logged)) << capture_->lines().at(0).text;

    std::stringstream after;
    after << std::ifstream(path_, std::ios::binary).rdbuf();
    EXPECT_EQ(after.str(), before.str());
    // SQLite keeps its write-ahead log beside the database under this suffix. A refused file must
    // not gain one.
    EXPECT_FALSE(fs::exists(path_ + "-wal"));
  }
}

TEST_F(SettingsTest, MissingFolderGivesNullptrAndALogLine) {
  // Opening creates the database file but not its parent folder.
  EXPECT_EQ(SqliteSettings::Open((dir_ / "missing" / "settings.db").string(), log_), nullptr);
  EXPECT_TRUE(capture_->Contains(LogLevel::Error, "cannot create it: No such file or directory"));
}

}  // namespace
}  // namespace ps
