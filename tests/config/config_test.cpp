/*
 * Checks how settings are gathered from defaults, a key=value file, command-line entries and a
 * credential file, and which links and headers are derived from them. Load applies the file first
 * and the command line after it, so the later value wins. Bad entries do not stop the load: they
 * are listed in errors, beside a config that keeps the earlier values. Tests that need files write
 * them into a TempDir.
 */
#include "platform/config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace ps {
namespace {

using config::Config;

TEST(Config, FileThenCommandLineWithDerivedLinks) {
  test::TempDir dir("pawnstride_config");
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // Load reads it. Spaces around the equals sign are not part of key or value.
  std::ofstream(dir / "game.conf") << "# local host\n"
                                      "\n"
                                      "content.base = http://127.0.0.1:9000/\n"
                                      "room.port=7400\n"
                                      "lobby.distributionModel = B2C\n";
  auto loaded = Config::Load(dir / "game.conf",
                             {"room.port=7500", "statistics.base=https://stats.example:8443"});
  ASSERT_TRUE(loaded.errors.empty()) << loaded.errors.front();
  const Config& c = loaded.config;
  EXPECT_EQ(c.roomPort(), 7500);
  EXPECT_EQ(c.distributionModel(), "B2C");
  // The base was given with a trailing slash, and the link must not contain two in a row.
  EXPECT_EQ(c.CatalogueLink(), "http://127.0.0.1:9000/api/v1/campaigns?gameId=7");
  EXPECT_EQ(c.TermsLink(), "http://127.0.0.1:9000/termsandConditions/");
  EXPECT_EQ(c.PrivacyLink(), "http://127.0.0.1:9000/privacypolicy/");
  EXPECT_EQ(c.ReportLink(), "https://stats.example:8443/api/v1/session_result");
  // Hosts come without their port, and repeated ones are kept.
  EXPECT_EQ(c.ServiceHosts(),
            (std::vector<std::string>{"127.0.0.1", "127.0.0.1", "127.0.0.1", "stats.example"}));
  EXPECT_EQ(c.gameVersion(), "1");  // untouched keys keep their defaults
}

TEST(Config, BadEntriesAreReportedAndKeepTheEarlierValue) {
  test::TempDir dir("pawnstride_config");
  std::ofstream(dir / "game.conf") << "room.port = 99999\nno equals sign\n";
  auto loaded = Config::Load(dir / "game.conf",
                             {"unknown.key=1", "http.timeout=-3", "content.base=file:///etc",
                              "net.reachability=sometimes", "lobby.distributionModel=b2b", "x"});
  // Two errors from the file, for the port out of range and the line without an equals sign, and
  // one for each of the six command-line entries. The lower-case "b2b" is among them, so the
  // model's case matters.
  EXPECT_EQ(loaded.errors.size(), 8u);
  EXPECT_EQ(loaded.config.roomPort(), 7350);
  EXPECT_EQ(loaded.config.HttpOptions().timeoutSeconds, 30.0);
  EXPECT_EQ(loaded.config.contentBase(), "http://127.0.0.1:8471");
  EXPECT_EQ(loaded.config.reachabilityMode(), ReachabilityMode::Auto);

  // A file that was asked for but does not exist is an error; passing nullopt means no file and
  // gives none.
  auto missing = Config::Load(dir / "absent.conf", {});
  ASSERT_EQ(missing.errors.size(), 1u);
}

TEST(Config, CredentialComesOnlyFromItsFileAndIsMaskedInTheLog) {
  test::TempDir dir("pawnstride_config");
  // The newline at the end of the file must not become part of the credential, as it would end up
  // in the header.
  std::ofstream(dir / "credential") << "s3cret-value\n";
  ::chmod((dir / "credential").c_str(), 0600);
  auto loaded = Config::Load(
      std::nullopt, {"credential.file=" + (dir / "credential"), "credential.header=X-Api-Key"});
  ASSERT_TRUE(loaded.errors.empty()) << loaded.errors.front();
  EXPECT_EQ(loaded.config.credential(), "s3cret-value");
  EXPECT_EQ(loaded.config.CredentialHeaders(), (http::Headers{{"X-Api-Key", "s3cret-value"}}));
  EXPECT_EQ(loaded.config.HttpOptions().credentialHeader, "X-Api-Key");

  Log log;
  auto capture = std::make_shared<CaptureSink>();
  log.AddSink(capture);
  // The log can mask only what it has been told of, so secrets are registered before the message
  // is written.
  loaded.config.RegisterSecrets(log);
  log.Info("header X-Api-Key: s3cret-value");
  // Looks for a part of the value, so a half-masked credential fails too.
  EXPECT_FALSE(capture->Contains("s3cret"));

  // No credential: no header; an unreadable or empty file is an error
  // that names the path, never a value.
  EXPECT_TRUE(Config().CredentialHeaders().empty());
  std::ofstream(dir / "empty") << "";
  for (const std::string& file : std::vector<std::string>{dir / "empty", dir / "absent"}) {
    auto bad = Config::Load(std::nullopt, {"credential.file=" + file});
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_NE(bad.errors[0].find(file), std::string::npos);
    EXPECT_TRUE(bad.config.credential().empty());
  }
}

TEST(Config, EveryKeyHasAValidDefault) {
  Config c;
  // Passes each default through Set, so it meets the same checks as a user's entry.
  for (const auto& key : config::Keys()) {
    std::string error;
    EXPECT_TRUE(c.Set(key.name, key.defaultValue, &error)) << error;
    EXPECT_FALSE(key.meaning.empty()) << key.name;
  }
}

}  // namespace
}  // namespace ps
