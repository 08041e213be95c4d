// The download pipeline and the start-up check against the content host on
// 127.0.0.1: real HTTP, real SQLite settings, real files.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/auto_update.h"
#include "content/content_client.h"
#include "content/update_manager.h"
#include "platform/crypto/md5.h"
#include "platform/image/image.h"
#include "platform/scene/object.h"
#include "tests/content/content_rig.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

bool ScreenClosed(ContentRig& rig) {
  return rig.lobby->connects == 1 && !rig.scene.updateCanvas->activeSelf();
}

// What the end of a download reported, and what was stored by then.
struct Finished {
  int count = 0;
  bool success = false;
  std::string statusThen;
};

void Track(ContentRig& rig, Finished& f) {
  ContentEvents::Of(rig.device())
      .onUpdateFinished.AddListener([&rig, &f](bool ok, const std::string&) {
        ++f.count;
        f.success = ok;
        f.statusThen = rig.device().settings().GetString(kDownloadStatus);
      });
}

std::vector<std::string> Files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(Name());
    dir_ = FreshDir(Name());
  }
  void TearDown() override {
    host_.reset();
    fs::remove_all(dir_);
  }
  static std::string Name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::unique_ptr<ContentRig> Start() {
    return std::make_unique<ContentRig>(dir_, host_->host->base());
  }

  std::unique_ptr<Host> host_;
  fs::path dir_;
};

TEST_F(DownloadTest, FirstStartDownloadsEverythingThenTheSecondOnlyChecks) {
  {
    auto rig = Start();
    Finished finished;
    Track(*rig, finished);
    ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
    EXPECT_EQ(finished.count, 1);
    EXPECT_TRUE(finished.success);
    EXPECT_EQ(finished.statusThen, "Successful");
    ps::Settings& settings = rig->device().settings();
    EXPECT_EQ(settings.GetString(kCurApiJsonHashSum), ps::Md5Hex(host_->host->catalogue()));
    EXPECT_EQ(settings.GetString(kSelectedCampaignPrefs), "Velkarion");
    EXPECT_EQ(settings.GetString(kSelectedLanguagePrefs), "en");

    const fs::path& r = rig->store;
    for (const char* lang : {"en", "ro", "ar"}) {
      EXPECT_TRUE(fs::is_regular_file(r / "Questions" / "Velkarion" / lang / "Question.json"))
          << lang;
      EXPECT_TRUE(fs::is_regular_file(r / "UIText" / "Velkarion" / lang / "UIText.json")) << lang;
      EXPECT_TRUE(fs::is_regular_file(r / "TextTips" / "Velkarion" / lang / "TextTips.json"))
          << lang;
    }
    const std::vector<std::string> characters = Files(r / "CharactersImgs" / "Velkarion");
    EXPECT_EQ(characters,
              (std::vector<std::string>{"0.png", "1.png", "2.png", "3.png", "4.png", "5.png"}));
    for (const std::string& name : characters) {
      ps::ImageResult picture =
          ps::LoadImageFile((r / "CharactersImgs" / "Velkarion" / name).string());
      EXPECT_TRUE(picture.ok()) << name << ": " << picture.error;
      std::string error;
      auto bytes =
          ps::ReadFileBytes((r / "CharactersImgs" / "Velkarion" / name).string(), 1 << 24, &error);
      ASSERT_TRUE(bytes);
      EXPECT_EQ((*bytes)[1], 'P');  // stored as PNG
    }
    for (const char* lang : {"ar", "bg", "en", "ro", "ru"}) {
      EXPECT_GT(fs::file_size(r / "TermsAndConditions" / (std::string(lang) + ".txt")), 0u) << lang;
      EXPECT_GT(fs::file_size(r / "PrivacyPolicy" / (std::string(lang) + ".txt")), 0u) << lang;
    }
    EXPECT_TRUE(fs::is_regular_file(r / "api_json"));
    EXPECT_TRUE(fs::is_regular_file(r / "CampaingsNamesAndIds.json"));
    EXPECT_EQ(rig->scene.parser->CampaignID(), 6);
    EXPECT_FALSE(rig->Logged(kCredential));
  }
  {
    auto rig = Start();
    Finished finished;
    Track(*rig, finished);
    ASSERT_TRUE(rig->RunUntil([&] { return ScreenClosed(*rig); }));
    rig->RunFor(3.0);
    EXPECT_EQ(rig->scene.autoUpdate->checks(), 1);
    EXPECT_EQ(finished.count, 0) << "no download";
    EXPECT_EQ(rig->lobby->connects, 1);
    EXPECT_FALSE(rig->Logged("Saving Current Campaign Data"));
    EXPECT_EQ(rig->scene.parser->CampaignID(), 6);
    EXPECT_FALSE(rig->scene.parser->needToCheckAPIData());
  }
}

}  // namespace
}  // namespace pawnstride::test
