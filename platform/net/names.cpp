/*
 * Turns the realtime clients' enumerators into fixed text, and server closing codes into causes.
 * The name functions return views of string literals, so callers own nothing and may keep the
 * result. CauseFromClosingCode is the one function that reads wire text; Link::Service stores its
 * result until the transport closes.
 */
#include "platform/net/names.h"

#include "platform/net/codec.h"

namespace ps::net {

std::string_view ClientStateName(ClientState state) {
  switch (state) {
    case ClientState::Disconnected:
      return "Disconnected";
    case ClientState::ConnectingToMaster:
      return "ConnectingToMaster";
    case ClientState::ConnectedToMaster:
      return "ConnectedToMaster";
    case ClientState::JoiningLobby:
      return "JoiningLobby";
    case ClientState::JoinedLobby:
      return "JoinedLobby";
    case ClientState::Joining:
      return "Joining";
    case ClientState::Joined:
      return "Joined";
    case ClientState::Leaving:
      return "Leaving";
    case ClientState::Disconnecting:
      return "Disconnecting";
  }
  // The switch has no default, so compilers that check enum switches can point out an enumerator
  // added without a name; only a value outside those listed gets here.
  return "Unknown";
}

std::string_view ChatStateName(ChatState state) {
  switch (state) {
    case ChatState::Disconnected:
      return "Disconnected";
    case ChatState::Connecting:
      return "Connecting";
    case ChatState::Connected:
      return "Connected";
    case ChatState::Disconnecting:
      return "Disconnecting";
  }
  return "Unknown";
}

std::string_view DisconnectCauseName(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None:
      return "None";
    case DisconnectCause::DisconnectByClientLogic:
      return "DisconnectByClientLogic";
    case DisconnectCause::ConnectFailed:
      return "ConnectFailed";
    case DisconnectCause::ConnectionLost:
      return "ConnectionLost";
    case DisconnectCause::ServerTimeout:
      return "ServerTimeout";
    case DisconnectCause::ClientTimeout:
      return "ClientTimeout";
    case DisconnectCause::DisconnectByServer:
      return "DisconnectByServer";
    case DisconnectCause::InvalidHello:
      return "InvalidHello";
    case DisconnectCause::ServerFull:
      return "ServerFull";
    case DisconnectCause::ServerShutdown:
      return "ServerShutdown";
    case DisconnectCause::Replaced:
      return "Replaced";
  }
  return "Unknown";
}

// Compares whole texts, case included. None is never returned, which lets Link use None to mean
// that no closing code came. SlowConsumer, TooManyBadFrames and an empty code all take the last
// return.
DisconnectCause CauseFromClosingCode(std::string_view c) {
  if (c == code::kKeepAliveTimeout) return DisconnectCause::ClientTimeout;
  if (c == code::kInvalidHello) return DisconnectCause::InvalidHello;
  if (c == code::kServerFull) return DisconnectCause::ServerFull;
  if (c == code::kServerShutdown) return DisconnectCause::ServerShutdown;
  if (c == code::kReplaced) return DisconnectCause::Replaced;
  return DisconnectCause::DisconnectByServer;
}

}  // namespace ps::net
