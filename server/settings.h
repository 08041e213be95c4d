#pragma once
// Limits of the realtime server, with their defaults. Every limit can be set
// from the server's command line (see ParseSettings).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace rt {

struct Settings {
  std::string listenHost = "127.0.0.1";
  std::uint16_t listenPort = 7350;

  std::size_t maxFrameBytes = 320 * 1024;  // larger frames get an error
  std::size_t maxNameBytes = 128;          // room names, nicknames, user ids, channels, keys
  std::size_t maxMethodBytes = 64;         // remote-call method names
  std::size_t maxTextBytes = 8 * 1024;     // chat messages, property values
  // Remote-call texts: a match's final player record, indented, with one
  // entry per question answered, exceeds 8 KiB in a long match.
  std::size_t maxRpcTextBytes = 256 * 1024;
  int maxConnections = 20000;
  int maxRooms = 10000;        // per app and version
  int maxPlayersPerRoom = 16;  // also the limit of a room created with maximum 0
  int maxRoomProperties = 32;
  int maxLobbyKeys = 8;
  int maxChannelsPerUser = 16;
  int maxLobbyRooms = 2000;  // entries sent in one room list

  double framesPerSecond = 200;  // sustained per connection
  double frameBurst = 400;       // frames a connection may send at once
  int badFrameLimit = 5;         // bad frames before a connection is closed

  ps::Micros keepAliveTimeout = 4'000'000;   // silence that ends a connection
  ps::Micros lobbyUpdateInterval = 250'000;  // at most one room list per client per interval
  ps::Micros tickInterval = 100'000;         // the WebSocket loop's Tick period
  std::size_t maxQueuedBytes = 4 << 20;      // unsent bytes before a slow reader is closed
};

// Parses "--listen HOST:PORT" and "--NAME VALUE" for the limits above
// (e.g. --max-frame-bytes 16384, --keepalive-timeout-ms 4000). On failure
// returns false with a reason in `error`.
bool ParseSettings(const std::vector<std::string>& args, Settings& out, std::string& error);
std::string SettingsUsage();

}  // namespace rt
