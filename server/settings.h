#pragma once
// Limits of the realtime server, with their defaults. Every limit can be set
// from the server's command line (see ParseSettings).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/net/codec.h"

namespace rt {

struct Settings {
  std::string listenHost = "127.0.0.1";
  std::uint16_t listenPort = 7350;

  // Larger frames get an error. Always room for a call with two texts at
  // their limits (see FitLimits).
  std::size_t maxFrameBytes = 513 * 1024;
  std::size_t maxNameBytes = 128;       // room names, nicknames, user ids, channels, keys
  std::size_t maxMethodBytes = 64;      // remote-call method names
  std::size_t maxTextBytes = 8 * 1024;  // chat messages, property values
  // Remote-call texts: a match's final player record, indented, with one
  // entry per question answered, exceeds 8 KiB in a long match.
  std::size_t maxRpcTextBytes = 256 * 1024;
  int maxConnections = 20000;         // kept below the descriptors the process may open
  int maxConnectionsPerAddress = 32;  // upgraded or not, per remote address
  int maxRooms = 10000;               // per app and version
  int maxRoomsPerAddress = 16;        // rooms created from one remote address that still exist
  int maxPlayersPerRoom = 16;         // also the limit of a room created with maximum 0
  int maxRoomProperties = 32;
  std::size_t maxRoomPropsBytes = 64 * 1024;  // keys and values of one room's properties
  int maxLobbyKeys = 8;
  std::size_t maxLobbyRoomBytes = 1024;  // what one room shows in the lobby: name, keys, values
  int maxChannelsPerUser = 16;
  int maxLobbyRooms = 2000;                   // entries sent in one room list
  std::size_t maxRoomListBytes = 256 * 1024;  // one room list frame; later rooms are left out

  double framesPerSecond = 200;       // sustained per connection
  double frameBurst = 400;            // frames a connection may send at once
  double bytesPerSecond = 64 * 1024;  // sustained inbound bytes per connection
  double byteBurst = 256 * 1024;      // inbound bytes a connection may send at once
  double refusalsPerSecond = 5;       // refused requests answered per connection
  double refusalBurst = 20;
  int badFrameLimit = 5;  // bad frames before a connection is closed

  ps::Micros keepAliveTimeout = 10'000'000;        // silence that ends a connection
  ps::Micros lobbyUpdateInterval = 250'000;        // at most one room list per client per interval
  ps::Micros tickInterval = 100'000;               // the WebSocket loop's Tick period
  ps::Micros closeTimeout = 2'000'000;             // from the decision to close to the socket's end
  ps::Micros upgradeTimeout = 5'000'000;           // from accept to a finished upgrade
  std::size_t maxUpgradeBytes = 8 * 1024;          // the upgrade request's head; no body allowed
  std::size_t maxQueuedBytes = 1 << 20;            // unsent bytes before a slow reader is closed
  std::size_t socketSendBufferBytes = 256 * 1024;  // the kernel's share of the unsent bytes
  int ioThreads = 0;  // the WebSocket front's io loops; 0: the hardware's threads, at most 8

  // Voice: one audio frame's encoded data (base64 text of a 20 ms Opus
  // frame), how long a voice token the room service signs holds, who signs
  // it, and the signing key (empty: 32 random bytes per process; the room
  // and voice services share it inside the server).
  std::size_t maxVoiceFrameBytes = 2048;
  ps::Micros voiceTokenLifetime = 90'000'000;
  std::string voiceTokenIssuer = "pawnstride";
  std::string voiceTokenKey;
};

using ps::net::kMaxServerFrameBytes;

// Makes the limits agree: a frame holds two texts at maxTextBytes, and
// nothing the server sends (a relayed call, a room list, a joined frame with
// every property) is over kMaxServerFrameBytes or over what one
// connection may have queued. Raises or lowers the dependent limits.
void FitLimits(Settings& s);

// How often the server looks for silent connections: a tenth of the
// keep-alive timeout, at least a tick. A connection silent past
// keepAliveTimeout is closed within this and a tick.
inline ps::Micros SilenceScanInterval(const Settings& s) {
  return s.keepAliveTimeout / 10 > s.tickInterval ? s.keepAliveTimeout / 10 : s.tickInterval;
}

// Parses "--listen HOST:PORT" and "--NAME VALUE" for the limits above
// (e.g. --max-frame-bytes 17408, --keepalive-timeout-ms 4000), then fits
// them (FitLimits). On failure returns false with a reason in `error`.
bool ParseSettings(const std::vector<std::string>& args, Settings& out, std::string& error);
std::string SettingsUsage();

}  // namespace rt
