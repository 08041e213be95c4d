/*
 * Turns command-line pairs of option and value into a Settings, then adjusts the limits until they
 * agree. ParseSettings walks the arguments and handles the listen address and the key file itself;
 * other names are looked up in a table that maps each to a setter for one field. FitLimits runs
 * last, on the final values, so a limit that depends on another comes out the same in whatever
 * order the options were given. The caller's Settings changes only when all of this succeeded.
 */
#include "server/settings.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace rt {

namespace {

// The whole text has to be a number that fits T: "12x", "" and " 12" fail, and so does 70000 for a
// 16-bit port. `out` keeps its value on failure.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  T v{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

using Setter = std::function<bool(Settings&, const std::string&)>;

// Zero is refused too, so ioThreads gets its 0 from the default and not from the command line.
template <typename T>
Setter Positive(T Settings::*field) {
  return [field](Settings& s, const std::string& v) {
    T n{};
    if (!ParseNumber(v, n) || n <= T{}) return false;
    s.*field = n;
    return true;
  };
}

// The option is in milliseconds, the field in microseconds: 4000 is stored as 4'000'000.
Setter Millis(ps::Micros Settings::*field) {
  return [field](Settings& s, const std::string& v) {
    long long ms = 0;
    if (!ParseNumber(v, ms) || ms <= 0) return false;
    s.*field = ms * 1000;
    return true;
  };
}

// Built on the first call and shared after that. SettingsUsage walks the same table, so an option
// added here shows up in the usage text too, in the map's sorted order.
const std::map<std::string, Setter>& Setters() {
  static const std::map<std::string, Setter> table = {
      {"--max-frame-bytes", Positive(&Settings::maxFrameBytes)},
      {"--max-name-bytes", Positive(&Settings::maxNameBytes)},
      {"--max-method-bytes", Positive(&Settings::maxMethodBytes)},
      {"--max-text-bytes", Positive(&Settings::maxTextBytes)},
      {"--max-rpc-text-bytes", Positive(&Settings::maxRpcTextBytes)},
      {"--max-connections", Positive(&Settings::maxConnections)},
      {"--max-connections-per-address", Positive(&Settings::maxConnectionsPerAddress)},
      {"--max-rooms", Positive(&Settings::maxRooms)},
      {"--max-rooms-per-address", Positive(&Settings::maxRoomsPerAddress)},
      {"--max-players", Positive(&Settings::maxPlayersPerRoom)},
      {"--max-room-properties", Positive(&Settings::maxRoomProperties)},
      {"--max-room-props-bytes", Positive(&Settings::maxRoomPropsBytes)},
      {"--max-lobby-keys", Positive(&Settings::maxLobbyKeys)},
      {"--max-lobby-room-bytes", Positive(&Settings::maxLobbyRoomBytes)},
      {"--max-channels", Positive(&Settings::maxChannelsPerUser)},
      {"--max-lobby-rooms", Positive(&Settings::maxLobbyRooms)},
      {"--max-room-list-bytes", Positive(&Settings::maxRoomListBytes)},
      {"--frames-per-second", Positive(&Settings::framesPerSecond)},
      {"--frame-burst", Positive(&Settings::frameBurst)},
      {"--bytes-per-second", Positive(&Settings::bytesPerSecond)},
      {"--byte-burst", Positive(&Settings::byteBurst)},
      {"--refusals-per-second", Positive(&Settings::refusalsPerSecond)},
      {"--refusal-burst", Positive(&Settings::refusalBurst)},
      {"--bad-frame-limit", Positive(&Settings::badFrameLimit)},
      {"--keepalive-timeout-ms", Millis(&Settings::keepAliveTimeout)},
      {"--lobby-interval-ms", Millis(&Settings::lobbyUpdateInterval)},
      {"--tick-ms", Millis(&Settings::tickInterval)},
      {"--close-timeout-ms", Millis(&Settings::closeTimeout)},
      {"--upgrade-timeout-ms", Millis(&Settings::upgradeTimeout)},
      {"--max-upgrade-bytes", Positive(&Settings::maxUpgradeBytes)},
      {"--max-queued-bytes", Positive(&Settings::maxQueuedBytes)},
      {"--socket-send-buffer-bytes", Positive(&Settings::socketSendBufferBytes)},
      {"--io-threads", Positive(&Settings::ioThreads)},
      {"--max-voice-frame-bytes", Positive(&Settings::maxVoiceFrameBytes)},
      {"--voice-token-lifetime-ms", Millis(&Settings::voiceTokenLifetime)},
  };
  return table;
}

}  // namespace

// The steps run from the texts outward, because later limits are computed from earlier ones.
// Unless kMaxServerFrameBytes cuts in, the defaults give 2 * 262144 + 1024 = 525312 bytes for two
// texts, exactly maxFrameBytes; byteBurst then rises from 262144 to 526336.
void FitLimits(Settings& s) {
  // What a frame carries besides its texts: op, method, target, keys.
  constexpr std::size_t kFrameSlack = 1024;
  // A relayed call is its frame, a few bytes longer at most.
  constexpr std::size_t kMaxIn = kMaxServerFrameBytes - kFrameSlack;
  // Halved so that two texts at this limit plus the slack still fit kMaxIn. The std::clamp below
  // relies on it: its lower bound must not exceed its upper one.
  constexpr std::size_t kMaxText = (kMaxIn - kFrameSlack) / 2;
  s.maxNameBytes = std::min<std::size_t>(s.maxNameBytes, 1024);
  s.maxPlayersPerRoom = std::min(s.maxPlayersPerRoom, 256);
  s.maxTextBytes = std::min(s.maxTextBytes, kMaxText);
  s.maxRpcTextBytes = std::min(s.maxRpcTextBytes, kMaxText);
  std::size_t twoTexts = 2 * std::max(s.maxTextBytes, s.maxRpcTextBytes) + kFrameSlack;
  // Raises as well as lowers: 17408 would hold two texts of 8192, but while remote-call texts may
  // have 262144 it becomes 525312.
  s.maxFrameBytes = std::clamp(s.maxFrameBytes, twoTexts, kMaxIn);
  s.maxRoomPropsBytes = std::min(s.maxRoomPropsBytes, kMaxIn / 2);
  s.maxRoomListBytes = std::min(s.maxRoomListBytes, kMaxIn);
  // Comes after the list's own limit is lowered, so one room's entry is not allowed more than the
  // whole list.
  s.maxLobbyRoomBytes = std::min(s.maxLobbyRoomBytes, s.maxRoomListBytes);
  // Any frame under the limit can be sent at once.
  s.byteBurst = std::max(s.byteBurst, static_cast<double>(s.maxFrameBytes + kFrameSlack));
  // A joined frame carries every property and every player.
  std::size_t joined = s.maxRoomPropsBytes + kFrameSlack +
                       static_cast<std::size_t>(s.maxPlayersPerRoom) * (3 * s.maxNameBytes + 64);
  // With the defaults, joined is 65536 + 1024 + 16 * 448 = 73728 and the largest is the frame with
  // its slack, 526336. Twice that, 1052672, lifts maxQueuedBytes above its default of 1048576.
  std::size_t largest = std::max({s.maxRoomListBytes, joined, s.maxFrameBytes + kFrameSlack});
  // A slow reader may fall behind by two of the largest frames.
  s.maxQueuedBytes = std::max(s.maxQueuedBytes, 2 * std::min(largest, kMaxServerFrameBytes));
}

bool ParseSettings(const std::vector<std::string>& args, Settings& out, std::string& error) {
  // Starts from the caller's values, so options left out keep them; a repeated option overwrites
  // the earlier one.
  Settings s = out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return false;
    }
    // The next argument is the value whatever it looks like, even when it begins with dashes.
    const std::string& value = args[++i];
    if (name == "--listen") {
      // Splitting at the last colon lets an IPv6 host keep its own: "::1:7350" gives host "::1"
      // and port 7350. A colon at position 0 means the host is empty.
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
    if (name == "--voice-token-key-file") {
      // The key stays out of the command line and the process list.
      std::ifstream in(value, std::ios::binary);
      std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
      if (!in.good() && !in.eof()) key.clear();
      // Counted after the trailing line ends are gone: 16 characters and a newline pass, 15 and a
      // newline do not. A file that cannot be opened arrives here with an empty key.
      if (key.size() < 16) {
        error = "--voice-token-key-file: no key of at least 16 bytes in " + value;
        return false;
      }
      s.voiceTokenKey = key;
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
  FitLimits(s);
  out = s;
  return true;
}

std::string SettingsUsage() {
  std::string text = "usage: pawnstride-server [--listen HOST:PORT] [--voice-token-key-file FILE]";
  for (const auto& [name, setter] : Setters()) text += " [" + name + " N]";
  return text;
}

}  // namespace rt
