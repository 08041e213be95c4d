#pragma once
// Connection states and disconnect causes of the realtime clients, each with a
// printable name for log lines.

#include <string_view>

namespace ps::net {

enum class ClientState {
  Disconnected,
  ConnectingToMaster,  // transport opening or hello sent
  ConnectedToMaster,   // welcomed; neither in the lobby nor in a room
  JoiningLobby,
  JoinedLobby,
  Joining,  // a join or create is in flight
  Joined,   // in a room
  Leaving,  // a room leave is in flight
  Disconnecting,
};
std::string_view ClientStateName(ClientState state);

enum class ChatState {
  Disconnected,
  Connecting,
  Connected,
  Disconnecting,
};
std::string_view ChatStateName(ChatState state);

enum class DisconnectCause {
  None,
  DisconnectByClientLogic,  // Disconnect() was called
  ConnectFailed,            // the transport never opened
  ConnectionLost,           // the transport closed without a word from the server
  ServerTimeout,            // nothing heard from the server within the keep-alive timeout
  ClientTimeout,            // the server heard nothing from us within its timeout
  DisconnectByServer,       // the server closed us (bad frames, slow reader, ...)
  InvalidHello,             // the server refused our app id, version or user id
  ServerFull,               // the server has no room for another connection
  ServerShutdown,
  Replaced,  // chat: another connection took over our user id
};
std::string_view DisconnectCauseName(DisconnectCause cause);

// Maps a server "closing" code to a cause; unknown codes are DisconnectByServer.
DisconnectCause CauseFromClosingCode(std::string_view code);

}  // namespace ps::net
