/*
 * Turns one request head into the bytes that answer it, keeping no state between calls. Read
 * splits the request line, walks the header lines once while noting the few it needs, and judges
 * the request only after the whole head has parsed. A parse failure returns early with no
 * response; after that the checks run in a fixed order and the first to fail picks the refusal.
 * AcceptKey is called last, once the key has proved well formed.
 */
#include "server/ws_upgrade.h"

#include <openssl/sha.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/net/base64.h"

namespace rt::wsupgrade {

namespace {

// Folds ASCII letters only and ignores the locale, so bytes outside A to Z compare as they are.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a comma-separated header value lists `token` (any case).
bool HasToken(std::string_view value, std::string_view token) {
  // For "keep-alive, Upgrade" the first pass compares "keep-alive", the second " Upgrade" with its
  // space trimmed. Without a comma, substr takes all that is left and the loop ends after it.
  while (!value.empty()) {
    auto comma = value.find(',');
    if (SameText(Trim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

std::string Plain(const char* status, const std::string& text) {
  return std::string("HTTP/1.1 ") + status +
         "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

}  // namespace

std::string AcceptKey(std::string_view key) {
  static constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::string joined(key);
  // RFC 6455 hashes the key's text as sent, not its decoded bytes, followed by this fixed GUID.
  // The 20-byte digest becomes 28 base64 characters.
  joined += kGuid;
  std::uint8_t digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  return ps::net::EncodeBase64(std::span<const std::uint8_t>(digest, sizeof digest));
}

Answer Read(std::string_view head) {
  // Starts as Malformed, so each early return while parsing reports that without setting it.
  Answer a;
  auto lineEnd = head.find("\r\n");
  if (lineEnd == std::string_view::npos) return a;
  std::string_view line = head.substr(0, lineEnd);
  auto sp1 = line.find(' ');
  // A missing first space is carried into sp2, so the next check covers both. Exactly two spaces
  // are accepted: "GET /room HTTP/1.1" passes, a third space does not.
  auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return a;
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (method.empty() || target.empty() || version.substr(0, 5) != "HTTP/") return a;
  // Set before the headers are read, so the target can be logged even if a later line is
  // malformed.
  a.target = std::string(target);

  std::string_view connection, upgrade, key, wsVersion;
  bool body = false;
  std::size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    auto end = head.find("\r\n", pos);
    if (end == std::string_view::npos) return a;
    std::string_view h = head.substr(pos, end - pos);
    pos = end + 2;
    if (h.empty()) break;
    auto colon = h.find(':');
    // A folded line or one without a name is not a header.
    if (colon == std::string_view::npos || colon == 0 || h.front() == ' ' || h.front() == '\t') {
      return a;
    }
    std::string_view name = h.substr(0, colon);
    std::string_view value = Trim(h.substr(colon + 1));
    if (SameText(name, "content-length")) {
      std::uint64_t n = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole value must be one unsigned number: an empty value, "-1", "12a" or one too large
      // for 64 bits makes the head malformed. "0" parses and counts as no body.
      if (ec != std::errc() || p != value.data() + value.size()) return a;
      if (n > 0) body = true;
    } else if (SameText(name, "transfer-encoding")) {
      if (!value.empty()) body = true;
    } else if (SameText(name, "connection")) {
      connection = value;
    } else if (SameText(name, "upgrade")) {
      upgrade = value;
    } else if (SameText(name, "sec-websocket-key")) {
      key = value;
    } else if (SameText(name, "sec-websocket-version")) {
      wsVersion = value;
    }
  }

  // The head has parsed, so every return from here carries a response; the outcome stays Refused
  // until all checks pass.
  a.outcome = Outcome::Refused;
  bool isUpgrade = method == "GET" && version == "HTTP/1.1" && HasToken(connection, "upgrade") &&
                   HasToken(upgrade, "websocket");
  // The match is exact and case-sensitive, so "/room?x=1" is not a known path.
  bool known = target == "/room" || target == "/chat" || target == "/voice";
  // Tested before the path, so a request with a body gets 400 even on an unknown path.
  if (body) {
    a.body = true;
    a.response = Plain("400 Bad Request", "an upgrade request has no body\n");
    return a;
  }
  if (!isUpgrade || !known) {
    a.response = Plain("404 Not Found", "paths: /room, /chat, /voice (WebSocket)\n");
    return a;
  }
  if (wsVersion != "13") {
    a.response =
        "HTTP/1.1 426 Upgrade Required\r\nSec-WebSocket-Version: 13\r\nConnection: close\r\n"
        "Content-Length: 0\r\n\r\n";
    return a;
  }
  std::vector<std::uint8_t> nonce;
  // The key must decode to exactly 16 bytes, which is 24 base64 characters with padding.
  if (!ps::net::DecodeBase64(key, nonce) || nonce.size() != 16) {
    a.response = Plain("400 Bad Request", "no valid Sec-WebSocket-Key\n");
    return a;
  }
  a.outcome = Outcome::Upgrade;
  a.service = target == "/room"   ? ServiceKind::Room
              : target == "/chat" ? ServiceKind::Chat
                                  : ServiceKind::Voice;
  a.response =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " +
      AcceptKey(key) + "\r\n\r\n";
  return a;
}

}  // namespace rt::wsupgrade
