// The game executable as a person starts it: its help and version, the
// starts that cannot work (each stops with its reason and a non-zero exit
// before anything runs), the script's output folder, and the dates of a
// scripted run whose logical time runs fast.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/config/config.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

struct GameRun {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the game with `args`, its output into files of `dir`.
GameRun RunGame(const ps::test::TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), PAWNSTRIDE_EXE);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = dir / "stdout.txt";
  const std::string err = dir / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  GameRun run;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << argv[0];
  if (spawned != 0) return run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

TEST(CommandLine, HelpSaysWhatEachFlagDoesWhereDataAndLogsGoAndTheKeys) {
  ps::test::TempDir dir("cli");
  const GameRun help = RunGame(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* flag :
       {"--headless", "--data-dir DIR", "--config-file FILE", "--config KEY=VALUE", "--seed N",
        "--frames N", "--screenshot FILE.png", "--script FILE", "--output DIR", "--time-scale K",
        "--window-slot I/N", "--demo-ui", "--version", "-h, --help"}) {
    // Listed with its meaning: the flag starts a line of the list.
    EXPECT_NE(help.out.find("\n  " + std::string(flag)), std::string::npos) << flag;
  }
  EXPECT_NE(help.out.find("~/.local/share/pawnstride"), std::string::npos);
  EXPECT_NE(help.out.find("pawnstride.log"), std::string::npos);
  EXPECT_NE(help.out.find("docs/CONFIG.md"), std::string::npos);
  for (const auto& key : ps::config::Keys())
    EXPECT_NE(help.out.find("\n  " + std::string(key.name) + " "), std::string::npos) << key.name;

  const GameRun version = RunGame(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("pawnstride [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
}

TEST(CommandLine, AStartThatCannotWorkStopsWithItsReasonBeforeAnythingRuns) {
  ps::test::TempDir dir("cli");
  { std::ofstream(dir / "bad.conf") << "# local services\nroom.host = 127.0.0.1\nroom.port\n"; }
  { std::ofstream(dir / "badvalue.conf") << "room.port = 99999\n"; }
  { std::ofstream(dir / "afile") << "not a folder\n"; }
  fs::create_directories(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0500);
  const std::string data = dir / "data";
  const struct Case {
    std::string what;
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {"an unknown flag", {"--nope"}, 2, "pawnstride: unknown argument --nope"},
      {"a line that does not parse",
       {"--config-file", dir / "bad.conf"},
       2,
       "pawnstride: " + (dir / "bad.conf") + ":3: expected key = value"},
      {"a value of the wrong form",
       {"--config-file", dir / "badvalue.conf"},
       2,
       (dir / "badvalue.conf") + ":1: configuration key \"room.port\""},
      {"a configuration file that is a folder",
       {"--config-file", dir.path()},
       2,
       "cannot read the configuration file " + dir.path() + ": it is a folder"},
      {"a missing configuration file",
       {"--config-file", dir / "none.conf"},
       2,
       "cannot read the configuration file " + (dir / "none.conf")},
      {"an unknown key on the command line", {"--config", "room.hots=127.0.0.1"}, 2, "room.hots"},
      {"a data folder below a file",
       {"--data-dir", dir / "afile/data"},
       1,
       "pawnstride: cannot use the data folder " + (dir / "afile/data") + ": "},
      {"an output folder below a file",
       {"--output", dir / "afile/shots"},
       1,
       "pawnstride: cannot make the output folder " + (dir / "afile/shots")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--headless", "--frames", "1", "--data-dir", data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const GameRun run = RunGame(dir, args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Pawnstride starting"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Directory Created"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "afile/data"));
  // A folder that exists but takes no files (the owner's permissions do not
  // bind the superuser, so there it is writable).
  if (::geteuid() != 0) {
    const GameRun run = RunGame(dir, {"--headless", "--frames", "1", "--data-dir", dir / "locked"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot use the data folder " + (dir / "locked") +
                           ": it cannot be "
                           "written"),
              std::string::npos)
        << run.err;
  }
  ::chmod((dir / "locked").c_str(), 0700);
}

TEST(CommandLine, AScriptsMissingOutputFolderIsMade) {
  ps::test::TempDir dir("cli");
  { std::ofstream(dir / "shot.script") << "wait 2 frames\nscreenshot first.png\nwait 2 frames\n"; }
  const std::string output = dir / "new/screens";
  const GameRun run = RunGame(dir, {"--headless", "--data-dir", dir / "data", "--script",
                                    dir / "shot.script", "--output", output});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(output + "/first.png")) << run.err;
}

// "YYYY-MM-DD HH:MM:SS" of a real time, in the local zone as the game forms it.
std::string LocalText(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A script that runs logical time twenty times as fast: the offline-report
// check, ten logical seconds after the start, logs the date it runs at. The
// date must lie within the real time of the run, not ten seconds on.
TEST(ScriptedRun, SpeedRunsLogicalTimeFastWhileDatesStayReal) {
  ps::test::TempDir dir("cli");
  { std::ofstream(dir / "fast.script") << "speed 20\nwait 12s\nquit\n"; }
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const GameRun run =
      RunGame(dir, {"--headless", "--data-dir", dir / "data", "--script", dir / "fast.script"});
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(run.status, 0) << run.err;
  std::smatch found;
  const std::regex line(
      "CheckOfflineDataStatus finished in MultiThreading with result: SUCCESS "
      "([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})");
  ASSERT_TRUE(std::regex_search(run.err, found, line)) << run.err;
  const std::string logged = found[1];
  // The fixed-width text orders as the times do.
  EXPECT_GE(logged, LocalText(before));
  EXPECT_LE(logged, LocalText(after)) << "the run ended at " << LocalText(after);
}

}  // namespace
}  // namespace pawnstride::test
