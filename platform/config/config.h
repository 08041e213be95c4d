#pragma once
// The game's configuration: a file of "key = value" lines plus repeated
// "--config KEY=VALUE" from the command line (applied after the file, so
// they win), read once at start by the executable's main and then handed to
// every device. Every key, its default and its meaning is in Keys() and in
// docs/CONFIG.md.
//
// File format: one "key = value" per line, blanks around key and value
// dropped, empty lines and lines starting with "#" ignored, UTF-8.
//
// The access credential is never a value here: "credential.file" names a
// file whose content (one line; a trailing line break is dropped) is the
// credential. RegisterSecrets() hands it to a log's secret masking; call it
// for each device's log before the first request. Nothing here logs.
//
// Failures: Load never throws. An unknown key, a bad value or an unreadable
// file becomes one error line each (log-worthy, never holding the
// credential); the entry is ignored and its earlier value stays.
// Thread: any; a Config is a value.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/http/http_client.h"
#include "platform/system/reachability.h"

namespace ps::config {

enum class KeyKind { Text, Port, Seconds, Count, Link, DistributionModel, Reachability, Path };

struct Key {
  std::string_view name;
  std::string_view defaultValue;
  KeyKind kind;
  std::string_view meaning;
};

// Every key, in the order of docs/CONFIG.md.
const std::vector<Key>& Keys();

// Fixed paths below the configured bases.
inline constexpr std::string_view kCataloguePath = "/api/v1/campaigns?gameId=7";
inline constexpr std::string_view kReportPath = "/api/v1/session_result";
inline constexpr std::string_view kTermsPath = "/termsandConditions/";
inline constexpr std::string_view kPrivacyPath = "/privacypolicy/";

struct LoadResult;

class Config {
 public:
  Config();  // every key at its default; no credential

  // Reads `file` when given (missing or unreadable: an error), then the
  // overrides ("KEY=VALUE" each), then the credential file if one is named.
  static LoadResult Load(const std::optional<std::string>& file,
                         const std::vector<std::string>& overrides);

  // Sets one key; false with `error` for an unknown key or a bad value.
  // Setting "credential.file" does not read it (Load does; tests may call
  // ReadCredentialFile).
  bool Set(std::string_view key, std::string_view value, std::string* error = nullptr);
  // The text value of a known key (its default when never set); empty for
  // an unknown key.
  const std::string& Get(std::string_view key) const;

  // Reads the file named by "credential.file"; with none named the
  // credential is empty. False with `error` (naming the path) when it
  // cannot be read or is empty.
  bool ReadCredentialFile(std::string* error = nullptr);
  // Tests: a credential given directly.
  void SetCredentialForTest(std::string value) { credential_ = std::move(value); }

  // ---- typed views ----
  std::string roomHost() const { return Get("room.host"); }
  int roomPort() const { return Int("room.port"); }
  std::string roomAppId() const { return Get("room.appId"); }
  std::string chatHost() const { return Get("chat.host"); }
  int chatPort() const { return Int("chat.port"); }
  std::string chatAppId() const { return Get("chat.appId"); }
  std::string pushAppId() const { return Get("push.appId"); }
  std::string gameVersion() const { return Get("game.version"); }
  std::string gameNameForRoom() const { return Get("lobby.gameNameForRoom"); }
  std::string distributionModel() const { return Get("lobby.distributionModel"); }  // B2B/B2C
  std::string contentBase() const { return Get("content.base"); }
  std::string statisticsBase() const { return Get("statistics.base"); }
  std::string voicesBase() const { return Get("voices.base"); }
  // Links derived from the bases (a trailing "/" of a base is not doubled).
  std::string CatalogueLink() const { return Join(contentBase(), kCataloguePath); }
  std::string TermsLink() const { return Join(contentBase(), kTermsPath); }
  std::string PrivacyLink() const { return Join(contentBase(), kPrivacyPath); }
  std::string ReportLink() const { return Join(statisticsBase(), kReportPath); }
  ReachabilityMode reachabilityMode() const;
  // Every configured service host (room, chat, content, statistics), for
  // the reachability check.
  std::vector<std::string> ServiceHosts() const;

  // The credential header's name and the credential (empty when unset).
  std::string credentialHeader() const { return Get("credential.header"); }
  const std::string& credential() const { return credential_; }
  // The one credential header, or none when no credential is set.
  http::Headers CredentialHeaders() const;
  void RegisterSecrets(Log& log) const { log.AddSecret(credential_); }

  // Timeouts, body cap, CA file and credential header for the HTTP client.
  http::Options HttpOptions() const;

 private:
  int Int(std::string_view key) const;
  double Seconds(std::string_view key) const;
  static std::string Join(const std::string& base, std::string_view path);

  std::map<std::string, std::string, std::less<>> values_;
  std::string credential_;
};

struct LoadResult {
  Config config;
  std::vector<std::string> errors;  // empty when everything was understood
};

// Host part of an http(s) link ("http://127.0.0.1:8080/x" -> "127.0.0.1");
// empty when there is none.
std::string HostOfLink(std::string_view link);

}  // namespace ps::config
