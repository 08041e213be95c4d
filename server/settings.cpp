#include "server/settings.h"

#include <charconv>
#include <functional>
#include <map>

namespace rt {

namespace {

template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  T v{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

using Setter = std::function<bool(Settings&, const std::string&)>;

template <typename T>
Setter Positive(T Settings::*field) {
  return [field](Settings& s, const std::string& v) {
    T n{};
    if (!ParseNumber(v, n) || n <= T{}) return false;
    s.*field = n;
    return true;
  };
}

Setter Millis(ps::Micros Settings::*field) {
  return [field](Settings& s, const std::string& v) {
    long long ms = 0;
    if (!ParseNumber(v, ms) || ms <= 0) return false;
    s.*field = ms * 1000;
    return true;
  };
}

const std::map<std::string, Setter>& Setters() {
  static const std::map<std::string, Setter> table = {
      {"--max-frame-bytes", Positive(&Settings::maxFrameBytes)},
      {"--max-name-bytes", Positive(&Settings::maxNameBytes)},
      {"--max-method-bytes", Positive(&Settings::maxMethodBytes)},
      {"--max-text-bytes", Positive(&Settings::maxTextBytes)},
      {"--max-rpc-text-bytes", Positive(&Settings::maxRpcTextBytes)},
      {"--max-connections", Positive(&Settings::maxConnections)},
      {"--max-rooms", Positive(&Settings::maxRooms)},
      {"--max-players", Positive(&Settings::maxPlayersPerRoom)},
      {"--max-room-properties", Positive(&Settings::maxRoomProperties)},
      {"--max-lobby-keys", Positive(&Settings::maxLobbyKeys)},
      {"--max-channels", Positive(&Settings::maxChannelsPerUser)},
      {"--max-lobby-rooms", Positive(&Settings::maxLobbyRooms)},
      {"--frames-per-second", Positive(&Settings::framesPerSecond)},
      {"--frame-burst", Positive(&Settings::frameBurst)},
      {"--bad-frame-limit", Positive(&Settings::badFrameLimit)},
      {"--keepalive-timeout-ms", Millis(&Settings::keepAliveTimeout)},
      {"--lobby-interval-ms", Millis(&Settings::lobbyUpdateInterval)},
      {"--tick-ms", Millis(&Settings::tickInterval)},
      {"--max-queued-bytes", Positive(&Settings::maxQueuedBytes)},
  };
  return table;
}

}  // namespace

bool ParseSettings(const std::vector<std::string>& args, Settings& out, std::string& error) {
  Settings s = out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return false;
    }
    const std::string& value = args[++i];
    if (name == "--listen") {
      auto colon = value.rfind(':');
      std::uint16_t port = 0;
      if (colon == std::string::npos || colon == 0 || !ParseNumber(value.substr(colon + 1), port)) {
        error = "--listen wants HOST:PORT, got " + value;
        return false;
      }
      s.listenHost = value.substr(0, colon);
      s.listenPort = port;
      continue;
    }
    auto it = Setters().find(name);
    if (it == Setters().end()) {
      error = "unknown option " + name;
      return false;
    }
    if (!it->second(s, value)) {
      error = name + " wants a positive number, got " + value;
      return false;
    }
  }
  out = s;
  return true;
}

std::string SettingsUsage() {
  std::string text = "usage: pawnstride-server [--listen HOST:PORT]";
  for (const auto& [name, setter] : Setters()) text += " [" + name + " N]";
  return text;
}

}  // namespace rt
