#include "platform/resources/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace ps {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = fs::temp_directory_path().string() + "/ps_resources_XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& relative, const std::string& text) const {
    fs::create_directories(fs::path(path_ + "/" + relative).parent_path());
    std::ofstream(path_ + "/" + relative, std::ios::binary) << text;
  }

 private:
  std::string path_;
};

TEST(Resources, NamesAreCheckedSegmentBySegment) {
  for (const char* refused : {"", "/etc/passwd", "../secret", "DefaultData/../../x",
                              "DefaultData//x", "a/./b", "DefaultData/", "C:\\x", "a\\b"}) {
    SCOPED_TRACE(refused);
    EXPECT_NE(Resources::CheckName(refused), "");
    ResourceText text = Resources("/nonexistent").LoadText(refused);
    EXPECT_FALSE(text.ok());
    EXPECT_EQ(text.path, "");
  }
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
  Resources resources(root.path() + "/");

  ResourceText json = resources.LoadText("Quiz/UIText");
  ASSERT_TRUE(json.ok()) << json.error;
  EXPECT_EQ(json.text, "{\"textContent\":[]}");
  EXPECT_EQ(json.path, root.path() + "/Quiz/UIText.json");
  EXPECT_EQ(resources.LoadText("Notes/Only").text, "plain");

  ResourceText missing = resources.LoadText("Quiz/Missing");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("no resource \"Quiz/Missing\""), std::string::npos) << missing.error;
  EXPECT_FALSE(resources.LoadText("Quiz/../outside").ok());
  // A folder of the resource's name is not a resource.
  EXPECT_FALSE(resources.LoadText("Quiz").ok());
}

TEST(Resources, OversizedTextIsRefused) {
  TempFolder root;
  root.Write("Big.json", std::string(Resources::kMaxTextBytes + 1, ' '));
  ResourceText big = Resources(root.path()).LoadText("Big");
  EXPECT_FALSE(big.ok());
  EXPECT_EQ(big.text, "");
}

TEST(Resources, DefaultRootPrefersEnvironmentThenInstalledCopyThenSourceTree) {
  TempFolder exe;
  const auto noEnv = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  const auto env = [](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "PAWNSTRIDE_ASSETS_DIR") return std::string("/from/env");
    return std::nullopt;
  };
  const auto emptyEnv = [](const char*) -> std::optional<std::string> { return std::string(); };
  const std::string sourceTree = std::string(std::getenv("PAWNSTRIDE_SOURCE_DIR")) + "/assets";

  EXPECT_EQ(Resources::DefaultRoot(env, exe.path()), "/from/env");
  EXPECT_EQ(Resources::DefaultRoot(noEnv, exe.path()), sourceTree);  // no installed copy yet
  EXPECT_EQ(Resources::DefaultRoot(emptyEnv, ""), sourceTree);
  fs::create_directories(exe.path() + "/assets");
  EXPECT_EQ(Resources::DefaultRoot(noEnv, exe.path()), exe.path() + "/assets");
}

}  // namespace
}  // namespace ps
