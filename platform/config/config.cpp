/*
 * Turns a table of known keys into a checked key-value store and reads typed settings back out of
 * it. The constructor fills the store from the table's defaults; Load then applies the file's
 * lines, the overrides and last the credential file. Each later change goes through Set, which
 * asks Check before it touches the store, so the typed getters parse text that has already passed
 * the test for its kind. Errors are collected as messages while loading carries on. The credential
 * is held apart from the values and reaches requests through CredentialHeaders.
 */
#include "platform/config/config.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ps::config {

// FindKey, Check and the constructor all work from this table, so a new setting starts with a row
// here. Defaults go into the store without passing Check and must fit their kind by themselves.
// The vector is built on first use and not changed afterwards, which lets FindKey hand out
// pointers into it.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"room.host", "127.0.0.1", KeyKind::Text, "host of the realtime room service"},
      {"room.port", "7350", KeyKind::Port, "port of the realtime room service"},
      {"room.appId", "pawnstride", KeyKind::Text, "application id given to the room service"},
      {"chat.host", "127.0.0.1", KeyKind::Text, "host of the text chat service"},
      {"chat.port", "7350", KeyKind::Port, "port of the text chat service"},
      {"chat.appId", "pawnstride-chat", KeyKind::Text,
       "application id of the text chat service; empty: no text chat"},
      {"push.appId", "", KeyKind::Text, "application id of the push-notification service"},
      {"game.version", "1", KeyKind::Text, "game version given to the room service"},
      {"lobby.gameNameForRoom", "Pawnstride", KeyKind::Text,
       "room name prefix and first part of the text chat channel"},
      {"lobby.distributionModel", "B2B", KeyKind::DistributionModel,
       "the app's distribution model, B2B or B2C (catalogue filter)"},
      {"content.base", "http://127.0.0.1:8471", KeyKind::Link,
       "base link of the content service (catalogue and consent texts)"},
      {"statistics.base", "http://127.0.0.1:8471", KeyKind::Link,
       "base link of the statistics service (session report)"},
      {"voices.base", "http://127.0.0.1:8471/voices/", KeyKind::Link,
       "voices store: one folder per language holding its bundle \"voices\"; empty: no downloads"},
      {"credential.header", "X-Access-Credential", KeyKind::Text,
       "name of the access-credential request header"},
      {"credential.file", "", KeyKind::Path,
       "file holding the access credential; empty: requests go without it"},
      {"http.connectTimeout", "10", KeyKind::Seconds, "HTTP connect timeout, seconds"},
      {"http.timeout", "30", KeyKind::Seconds, "HTTP timeout of a whole request, seconds"},
      {"http.maxBodyBytes", "67108864", KeyKind::Count,
       "largest HTTP response body accepted, bytes, for every kind of body"},
      {"http.caFile", "", KeyKind::Path,
       "extra CA bundle for https (a self-signed local host); empty: system CAs"},
      {"net.reachability", "auto", KeyKind::Reachability, "network reachability: auto, on or off"},
  };
  return keys;
}

namespace {

const Key* FindKey(std::string_view name) {
  for (const auto& k : Keys()) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// Carriage returns count as blanks because getline leaves one at the end of each line of a CRLF
// file. The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Succeeds when the whole text is one number that fits: "7350" passes, while "7350x", " 7350" and
// an empty text fail.
bool ParseLong(std::string_view text, long long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSeconds(std::string_view text, double& out) {
  // from_chars for double is in g++ 12's library.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars also accepts "inf" and "nan", hence the isfinite test. Zero and negative durations
  // are refused too.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) && out > 0;
}

// Empty when `value` fits the key's kind, else why not.
std::string Check(const Key& key, std::string_view value) {
  long long n = 0;
  double s = 0;
  ReachabilityMode mode{};
  switch (key.kind) {
    case KeyKind::Text:
    case KeyKind::Path:
      return {};
    case KeyKind::Port:
      // "70000" parses but is out of range, so it gets the same message as text that is no number.
      if (ParseLong(value, n) && n >= 1 && n <= 65535) return {};
      return "a port from 1 to 65535";
    case KeyKind::Count:
      if (ParseLong(value, n) && n >= 1) return {};
      return "a whole number of at least 1";
    case KeyKind::Seconds:
      if (ParseSeconds(value, s)) return {};
      return "a positive number of seconds";
    case KeyKind::Link:
      if (!HostOfLink(value).empty()) return {};
      return "an http:// or https:// link with a host";
    case KeyKind::DistributionModel:
      if (value == "B2B" || value == "B2C") return {};
      return "B2B or B2C";
    case KeyKind::Reachability:
      if (ParseReachabilityMode(value, mode)) return {};
      return "auto, on or off";
  }
  return "a valid value";
}

}  // namespace

std::string HostOfLink(std::string_view link) {
  std::size_t start = 0;
  if (link.starts_with("http://")) {
    start = 7;
  } else if (link.starts_with("https://")) {
    start = 8;
  } else {
    return {};
  }
  std::string_view rest = link.substr(start);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 address contains colons, so it ends at its bracket instead: "[::1]:80" gives "[::1]",
  // brackets kept. With no closing bracket there is no host.
  if (rest.starts_with("[")) {
    auto close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(0, close + 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

Config::Config() {
  for (const auto& k : Keys()) values_.emplace(std::string(k.name), std::string(k.defaultValue));
}

bool Config::Set(std::string_view key, std::string_view value, std::string* error) {
  const Key* k = FindKey(key);
  if (!k) {
    if (error) *error = "unknown configuration key \"" + std::string(key) + "\"";
    return false;
  }
  if (std::string why = Check(*k, value); !why.empty()) {
    if (error) {
      *error = "configuration key \"" + std::string(key) + "\" takes " + why + ", not \"" +
               std::string(value) + "\"";
    }
    return false;
  }
  // The constructor stored every key of Keys() and FindKey has just found this one there, so the
  // lookup cannot come back as end().
  values_.find(key)->second = std::string(value);
  return true;
}

// The reference leads into the map, or to one static empty string for an unknown key. A later Set
// of the same key changes the text behind it.
const std::string& Config::Get(std::string_view key) const {
  static const std::string kEmpty;
  auto it = values_.find(key);
  return it == values_.end() ? kEmpty : it->second;
}

bool Config::ReadCredentialFile(std::string* error) {
  // Cleared before anything can fail, so an unsuccessful read leaves no earlier credential in use.
  credential_.clear();
  const std::string& path = Get("credential.file");
  if (path.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read the credential file " + path;
    return false;
  }
  std::string line;
  // Just the first line is taken; further lines of the file are ignored.
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    if (error) *error = "the credential file " + path + " is empty";
    return false;
  }
  credential_ = std::move(line);
  return true;
}

LoadResult Config::Load(const std::optional<std::string>& file,
                        const std::vector<std::string>& overrides) {
  LoadResult result;
  Config& config = result.config;
  if (file) {
    std::ifstream in(*file);
    std::error_code ec;
    if (!in) {
      result.errors.push_back("cannot read the configuration file " + *file);
    } else if (std::filesystem::is_directory(*file, ec)) {
      // A folder opens like a file here and then reads as nothing at all.
      result.errors.push_back("cannot read the configuration file " + *file + ": it is a folder");
    } else {
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the file.
        ++number;
        std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#') continue;
        auto eq = text.find('=');
        std::string error;
        if (eq == std::string_view::npos) {
          error = "expected key = value";
        } else {
          // A key given twice ends up with its last accepted value.
          config.Set(Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)), &error);
        }
        if (!error.empty()) {
          result.errors.push_back(*file + ":" + std::to_string(number) + ": " + error);
        }
      }
    }
  }
  for (const auto& item : overrides) {
    auto eq = item.find('=');
    std::string error;
    if (eq == std::string::npos) {
      error = "--config takes KEY=VALUE";
    } else {
      config.Set(Trim(std::string_view(item).substr(0, eq)),
                 Trim(std::string_view(item).substr(eq + 1)), &error);
    }
    if (!error.empty()) result.errors.push_back(error);
  }
  std::string error;
  // Runs after the overrides because one of them may name a different credential file.
  if (!config.ReadCredentialFile(&error)) result.errors.push_back(error);
  return result;
}

// Serves the port keys, whose checked range of 1 to 65535 fits an int. HttpOptions parses the body
// cap as a long long instead, since a Count can be larger.
int Config::Int(std::string_view key) const {
  long long n = 0;
  ParseLong(Get(key), n);
  return static_cast<int>(n);
}

double Config::Seconds(std::string_view key) const {
  double s = 0;
  ParseSeconds(Get(key), s);
  return s;
}

std::string Config::Join(const std::string& base, std::string_view path) {
  std::string out = base;
  while (!out.empty() && out.back() == '/') out.pop_back();
  out += path;
  return out;
}

ReachabilityMode Config::reachabilityMode() const {
  ReachabilityMode mode = ReachabilityMode::Auto;
  ParseReachabilityMode(Get("net.reachability"), mode);
  return mode;
}

std::vector<std::string> Config::ServiceHosts() const {
  return {roomHost(), chatHost(), HostOfLink(contentBase()), HostOfLink(statisticsBase())};
}

http::Headers Config::CredentialHeaders() const {
  if (credential_.empty()) return {};
  return {{credentialHeader(), credential_}};
}

http::Options Config::HttpOptions() const {
  http::Options o;
  o.connectTimeoutSeconds = Seconds("http.connectTimeout");
  o.timeoutSeconds = Seconds("http.timeout");
  long long cap = 0;
  ParseLong(Get("http.maxBodyBytes"), cap);
  o.maxBodyBytes = static_cast<std::size_t>(cap);
  o.caFile = Get("http.caFile");
  // The HTTP client compares request headers with this name and does not follow redirects for a
  // request that carries it.
  o.credentialHeader = credentialHeader();
  return o;
}

}  // namespace ps::config
