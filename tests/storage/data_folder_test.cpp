/*
 * Checks how the data folder's path is chosen, extended and created on disk. Joining works on text
 * alone, so those cases use made-up roots, while the creation test builds real folders under the
 * system's temporary folder and reads their mode back. Refusals are compared by their full
 * wording, so rewording a message in the storage code means changing the table here.
 */
#include "platform/storage/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace ps {
namespace {

using namespace std::string_literals;

TEST(DataFolder, JoinRefusesSegmentsThatLeaveTheRoot) {
  struct Case {
    std::string segment;
    const char* reason;
  };
  // The order of the checks shows in the reasons: "/etc" and "C:\x" also hold separators but are
  // reported as absolute, and "../x" is reported for its separator, not for its dots.
  const Case refused[] = {
      {"../x", "path segment \"../x\" refused: it contains a path separator ('/' or '\\')"},
      {"..", "path segment \"..\" refused: it names the current or the parent folder"},
      {".", "path segment \".\" refused: it names the current or the parent folder"},
      {"/etc", "path segment \"/etc\" refused: it is an absolute path"},
      {"C:\\x", "path segment \"C:\\x\" refused: it is an absolute path"},
      {"a/b", "path segment \"a/b\" refused: it contains a path separator ('/' or '\\')"},
      {"a\\b", "path segment \"a\\b\" refused: it contains a path separator ('/' or '\\')"},
      {"a\0b"s, "path segment \"a\\x00b\" refused: it contains a NUL byte"},
      {"", "path segment refused: it is empty"},
      {std::string(256, 'n'),
       "path segment \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\"... of 256 bytes "
       "refused: a file name holds at most 255 bytes"},
  };
  DataFolder folder("/data/pawnstride");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.segment);
    EXPECT_EQ(CheckPathSegment(c.segment), c.reason);
    // The bad segment follows a good one, so a refusal must also drop what was joined before it
    // and leave the path empty.
    PathResult result = folder.Join({"profiles", c.segment});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, c.reason);
    EXPECT_EQ(result.path, "");
  }
  // Exactly at the limit of 255 bytes, one less than the refused name. It is a named variable
  // because the list below only holds views into it.
  const std::string longest(255, 'n');
  for (std::string_view name :
       {std::string_view("settings.db"), std::string_view("..x"), std::string_view("a..b"),
        std::string_view(".hidden"), std::string_view("Ünïcode name"), std::string_view(longest)}) {
    EXPECT_EQ(CheckPathSegment(name), "") << name;
    EXPECT_EQ(folder.Join({"profiles", name}).path,
              "/data/pawnstride/profiles/" + std::string(name));
  }
  EXPECT_EQ(DataFolder("/data/").Join({}).path, "/data");
  // Without a root even a valid segment fails.
  EXPECT_FALSE(DataFolder().Join({"x"}).ok());
}

TEST(DataFolder, RootComesFromCommandLineThenEnvironment) {
  std::map<std::string, std::string> env;
  // Holds the map by reference, so each change to env below is seen by the next call and the
  // process environment is never touched.
  auto lookup = [&env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  auto root = [&](std::optional<std::string> commandLine) {
    return DataFolder::DefaultRoot(commandLine, lookup);
  };
  EXPECT_EQ(root(std::nullopt), "");
  env["HOME"] = "/home/ada/";
  EXPECT_EQ(root(std::nullopt), "/home/ada/.local/share/pawnstride");
  // A relative value is passed over and the HOME path still wins.
  env["XDG_DATA_HOME"] = "relative/ignored";
  EXPECT_EQ(root(std::nullopt), "/home/ada/.local/share/pawnstride");
  env["XDG_DATA_HOME"] = "/xdg";
  EXPECT_EQ(root(std::nullopt), "/xdg/pawnstride");
  env["PAWNSTRIDE_DATA_DIR"] = "";  // empty counts as unset
  EXPECT_EQ(root(std::nullopt), "/xdg/pawnstride");
  env["PAWNSTRIDE_DATA_DIR"] = "/env-dir";
  EXPECT_EQ(root(std::nullopt), "/env-dir");
  EXPECT_EQ(root("/cli-dir"), "/cli-dir");
}

TEST(DataFolder, EnsureRootCreatesOwnerOnlyFolders) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("ps_data_" + std::to_string(::getpid()));
  fs::remove_all(base);
  DataFolder folder((base / "deep" / "pawnstride").string());
  std::string error;
  ASSERT_TRUE(folder.EnsureRoot(&error)) << error;
  ASSERT_TRUE(folder.EnsureRoot(&error)) << error;  // already there
  // st_mode also carries the file type, so the mask keeps just the permission bits.
  struct stat info {};
  ASSERT_EQ(::stat(folder.root().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // This root lies beneath "file", which becomes a regular file before EnsureRoot runs, so no
  // folder can be made there.
  DataFolder blocked((base / "deep" / "pawnstride" / "file" / "x").string());
  {
    std::FILE* f = std::fopen((base / "deep" / "pawnstride" / "file").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_FALSE(blocked.EnsureRoot(&error));
  EXPECT_NE(error.find("it exists and is not a folder"), std::string::npos) << error;
  fs::remove_all(base);
}

}  // namespace
}  // namespace ps
