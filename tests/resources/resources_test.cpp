/*
 * Exercises the two ways files are reached: resources looked up by name in an ordered list of root
 * folders, and outside paths checked against allowed folders. The tests build real files and links
 * in temporary folders, because the results depend on what the file system resolves. A resource
 * name is checked before it is joined to a root, and the first root that holds the resource wins.
 * The test of the default folders also needs the project's source and generated asset folders to
 * be present.
 */
#include "platform/resources/resources.h"

#include "platform/resources/local_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace ps {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test and removes it, with everything in it, when the object goes out
// of scope.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = fs::temp_directory_path().string() + "/ps_resources_XXXXXX";
    // mkdtemp replaces the X characters inside the pattern itself, so after success the pattern
    // holds the real folder name. On failure the path stays empty.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor. Links inside the folder are removed as links, without following them.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& relative, const std::string& text) const {
    fs::create_directories(fs::path(path_ + "/" + relative).parent_path());
    // The stream is a temporary and closes at the end of the statement, so the whole text is on
    // disk before the test reads it. Binary mode keeps the bytes as given.
    std::ofstream(path_ + "/" + relative, std::ios::binary) << text;
  }

 private:
  std::string path_;
};

TEST(Resources, NamesAreCheckedSegmentBySegment) {
  for (const char* refused : {"", "/etc/passwd", "../secret", "DefaultData/../../x",
                              "DefaultData//x", "a/./b", "DefaultData/", "C:\\x", "a\\b"}) {
    SCOPED_TRACE(refused);
    // CheckName returns a reason for a refused name and an empty string for an accepted one.
    EXPECT_NE(Resources::CheckName(refused), "");
    ResourceText text = Resources("/nonexistent").LoadText(refused);
    EXPECT_FALSE(text.ok());
    // A refused name yields no path at all.
    EXPECT_EQ(text.path, "");
  }
  // Dots are refused only when they make up a whole segment, so "..x" and "a..b" pass.
  for (const char* accepted : {"DefaultData/DefaultQuestions", "Quiz/UIText", "x", "..x/a..b"}) {
    EXPECT_EQ(Resources::CheckName(accepted), "") << accepted;
  }
}

TEST(Resources, LoadsByNameWithJsonBeforeTxt) {
  TempFolder root;
  root.Write("Quiz/UIText.json", "{\"textContent\":[]}");
  root.Write("Quiz/UIText.txt", "not this");
  root.Write("Notes/Only.txt", "plain");
  root.Write("outside.json", "{}");
  // The extra slash at the end of the root must not show up in the paths reported below.
  Resources resources(root.path() + "/");

  ResourceText json = resources.LoadText("Quiz/UIText");
  ASSERT_TRUE(json.ok()) << json.error;
  EXPECT_EQ(json.text, "{\"textContent\":[]}");
  EXPECT_EQ(json.path, root.path() + "/Quiz/UIText.json");
  EXPECT_EQ(resources.LoadText("Notes/Only").text, "plain");

  ResourceText missing = resources.LoadText("Quiz/Missing");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("no resource \"Quiz/Missing\""), std::string::npos) << missing.error;
  // The name would lead to a file that exists inside the root, yet it is refused for its ".."
  // segment alone.
  EXPECT_FALSE(resources.LoadText("Quiz/../outside").ok());
  // A folder of the resource's name is not a resource.
  EXPECT_FALSE(resources.LoadText("Quiz").ok());
}

TEST(Resources, OversizedTextIsRefused) {
  TempFolder root;
  // One byte over the limit is enough, and the caller gets no text rather than a shortened one.
  root.Write("Big.json", std::string(Resources::kMaxTextBytes + 1, ' '));
  ResourceText big = Resources(root.path()).LoadText("Big");
  EXPECT_FALSE(big.ok());
  EXPECT_EQ(big.text, "");
}

// Built-in resources are found the same way from the build tree, an
// installed copy and the source tree: a folder beside the executable that
// holds only some resources (the build's generated assets) hides no other.
TEST(Resources, DefaultFoldersAreSearchedInOneOrder) {
  TempFolder exe;
  const auto noEnv = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  const auto env = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "PAWNSTRIDE_ASSETS_DIR") return std::string("/from/env");
    return std::nullopt;
  };
  const auto emptyEnv = [](const char*) -> std::optional<std::string> { return std::string(); };
  // The variable has to be set for the test run, since a std::string cannot be built from a null
  // pointer.
  const std::string sourceTree = std::string(std::getenv("PAWNSTRIDE_SOURCE_DIR")) + "/assets";
  const std::string generated = PAWNSTRIDE_TEST_GENERATED_ASSETS_DIR;
  const std::vector<std::string> buildAndSource = {generated, sourceTree};

  // A folder from the environment replaces the whole default list instead of being put in front of
  // it.
  EXPECT_EQ(Resources::DefaultRoots(env, exe.path()), std::vector<std::string>{"/from/env"});
  EXPECT_EQ(Resources::DefaultRoots(noEnv, exe.path()), buildAndSource);  // nothing installed
  // An empty variable counts as unset, and an empty executable folder adds no root.
  EXPECT_EQ(Resources::DefaultRoots(emptyEnv, ""), buildAndSource);
  // An executable in the build tree, beside the generated folder: counted
  // once, and the built-in questions are still found in the source tree.
  const std::string buildTree = fs::path(generated).parent_path().string();
  EXPECT_EQ(Resources::DefaultRoots(noEnv, buildTree), buildAndSource);
  EXPECT_TRUE(Resources(Resources::DefaultRoots(noEnv, buildTree))
                  .LoadText("DefaultData/DefaultQuestions")
                  .ok());

  // An installed copy that holds one resource of its own: it comes first,
  // and every other resource is still found.
  exe.Write("assets/Quiz/UIText.json", "{\"installed\":true}");
  const auto roots = Resources::DefaultRoots(noEnv, exe.path());
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(roots[0], exe.path() + "/assets");
  Resources resources(roots);
  EXPECT_EQ(resources.LoadText("Quiz/UIText").text, "{\"installed\":true}");
  ResourceText questions = resources.LoadText("DefaultData/DefaultQuestions");
  ASSERT_TRUE(questions.ok()) << questions.error;
  // Neither of the two earlier roots supplies the questions, so the search goes on to the third.
  EXPECT_EQ(questions.path, sourceTree + "/DefaultData/DefaultQuestions.json");
  ResourceText missing = resources.LoadText("Nowhere/Missing");
  // The message names the searched roots in search order, which tells a user where the file could
  // be put.
  EXPECT_NE(missing.error.find(exe.path() + "/assets, " + generated), std::string::npos)
      << missing.error;
}

// The one rule for paths from outside: a regular file inside an allowed
// folder once links and ".." are resolved.
TEST(LocalFiles, OnlyRegularFilesInsideTheFoldersOnceLinksAreResolved) {
  TempFolder temp;
  const std::string store = temp.path() + "/store";
  temp.Write("store/a/0.png", "x");
  // This folder's name begins with the store's name, so a plain comparison of leading text would
  // wrongly take it as inside.
  temp.Write("storeX/0.png", "x");
  temp.Write("outside.png", "x");
  fs::create_symlink(temp.path() + "/outside.png", store + "/a/link.png");
  fs::create_symlink(store + "/a/0.png", store + "/a/inner.png");
  // A link to a folder above the store: a path through it begins inside the store and ends
  // outside.
  fs::create_symlink(temp.path(), store + "/up");
  using R = LocalFileCheck::Refusal;
  struct Case {
    std::string path;
    std::string base;
    R refusal;
  };
  const Case cases[] = {
      {store + "/a/0.png", "", R::None},
      {store + "/./a//0.png", "", R::None},
      {"a/0.png", store, R::None},
      {store + "/a/inner.png", "", R::None},
      {store + "/a/link.png", "", R::Outside},
      {store + "/up/outside.png", "", R::Outside},
      {store + "/../outside.png", "", R::Outside},
      {"../outside.png", store, R::Outside},
      {temp.path() + "/storeX/0.png", "", R::Outside},
      {store + "/a", "", R::NotAFile},
      {store + "/a/missing.png", "", R::Missing},
      {"", store, R::Missing},
      {"a/0.png", "", R::Malformed},
      {std::string("a\0b", 3), store, R::Malformed},
  };
  for (const Case& c : cases) {
    // The empty entry among the allowed folders must allow nothing; if it matched every path, the
    // outside cases would pass.
    const LocalFileCheck check = CheckLocalFile(c.path, c.base, {"", store});
    EXPECT_EQ(check.refusal, c.refusal) << c.path << ": " << check.error;
    EXPECT_EQ(check.ok(), c.refusal == R::None) << c.path;
    if (check.ok()) {
      // The accepted cases all name the same file, one of them through a link, so they share one
      // resolved path. The expected side is resolved too, because the temporary folder may itself
      // lie behind a link.
      EXPECT_EQ(check.path, fs::canonical(store + "/a/0.png").string());
    }
  }
}

}  // namespace
}  // namespace ps
