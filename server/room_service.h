#pragma once
// The room service: apps partitioned by app id and game version, each with
// its default lobby and its rooms. Knows no game rules: it keeps players in
// join order, names the master client (the earliest remaining joiner) and
// relays remote calls by method name and observed state by view id, both
// stamped with the sender's actor number and in one order per room.
//
// Room lists go to lobby clients as whole lists, at most one per client per
// lobby interval: changes in between are coalesced into the next list. A
// list stops short of maxRoomListBytes; its statistics still count every
// room.
//
// User ids are random decimal numbers, unique among the connected users, so
// that nobody can guess another's id. Each member gets a chat token with its
// welcome: an unguessable text that the chat service takes as proof that a
// chat connection belongs to that member's user id. It lives as long as the
// room connection.
//
// Every room has an id: random, unique among every room this server (and
// any other with the same voice key) makes. Voice tokens name it, and the
// chat and voice services bind a member's channels to it: when the member
// leaves the room, whoever listens (OnMemberLeft) drops what it holds there.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/server.h"

namespace rt {

class RoomService : public Service, public Members {
 public:
  RoomService(const Settings& settings, ps::Log& log, Outbox& out);
  ~RoomService() override;

  Verdict Hello(ConnId id, const Json& body, ps::Micros now) override;
  Verdict Handle(ConnId id, const std::string& op, const Json& body, ps::Micros now) override;
  void OnGone(ConnId id, ps::Micros now) override;
  void Tick(ps::Micros now) override;

  std::size_t room_count() const;
  // The user id whose chat token this is; null for no live member.
  const std::string* UserOfChatToken(const std::string& token) const override;
  const std::string* NickOf(const std::string& user) const override;
  const std::string* RoomOf(const std::string& user) const override;
  // Called with a member's user id and its room's id whenever it leaves that
  // room (a leave, a lost connection), before the room may end.
  using LeaveListener = std::function<void(const std::string& user, const std::string& room)>;
  void OnMemberLeft(LeaveListener listener) { leaveListeners_.push_back(std::move(listener)); }
  // A remote call the server read without a document (ps::net::ScanRpc):
  // relayed like one from Handle.
  Verdict RelayRaw(ConnId id, const ps::net::RawRpc& call);
  // The peers RelayRaw would send a call from `id` to (into `out`,
  // cleared first), and the sender's actor; false outside a room. Reads
  // only, so several threads may ask at once while nothing changes the
  // rooms.
  bool RecipientsOf(ConnId id, ps::net::RpcTarget target, int& actor,
                    std::vector<Peer*>& out) const;
  // Signs the voice tokens of members ("voice_token": a login, whose
  // account the service names after the member, or a join of the member's
  // own room channel for one of its accounts); without it the operation is
  // refused.
  void SetVoiceTokens(const class VoiceTokens* tokens) { voiceTokens_ = tokens; }

 private:
  struct Member {
    ConnId conn = 0;
    int actor = 0;
    Peer* peer = nullptr;  // the connection's, for relaying without a lookup
  };
  struct Room {
    std::uint64_t serial = 0;  // in creation order; its members are gathered by it
    std::string id;            // random: no two rooms share it, whatever their names
    std::string name;
    bool open = true;
    bool visible = true;
    int maxPlayers = 0;
    std::vector<Member> players;  // join order
    int master = 0;
    int nextActor = 1;
    std::map<std::string, std::string> props;
    std::vector<std::string> lobbyKeys;
    std::string owner;  // the remote address of its creator
  };
  struct App {
    std::string appId, version;
    std::vector<std::unique_ptr<Room>> rooms;  // creation order
    std::unordered_map<std::string, Room*> byName;
    std::vector<ConnId> lobby;
    int connected = 0;
    int inRooms = 0;
    bool dirty = true;
    int pending = 0;  // lobby clients owed the current list
    Frame list;
  };
  struct Client {
    App* app = nullptr;
    std::string user;
    std::string nick;
    std::string chatToken;
    Room* room = nullptr;
    int actor = 0;
    bool inLobby = false;
    bool listPending = false;
    ps::Micros lastListAt = 0;
    bool listSent = false;
    int voiceLogins = 0;  // login tokens signed: each names a new account
  };
  struct Options {
    bool visible = true;
    bool open = true;
    int maxPlayers = 0;  // set from the settings
    std::map<std::string, std::string> props;
    std::vector<std::string> lobbyKeys;
  };

  Verdict Join(ConnId id, Client& c, const std::string& op, const Json& body, ps::Micros now);
  Verdict Leave(ConnId id, Client& c);
  Verdict SetRoom(ConnId id, Client& c, const Json& body);
  Verdict Relay(ConnId id, Client& c, const Json& body);
  Verdict RelayState(ConnId id, Client& c, const Json& body);
  void Deliver(const Room& room, ConnId sender, ps::net::RpcTarget target, const Frame& frame);
  // Whether `m` gets a call from `sender` to `target`.
  static bool Receives(const Room& room, const Member& m, ConnId sender, ps::net::RpcTarget target);
  Verdict VoiceToken(ConnId id, Client& c, const Json& body, ps::Micros now);
  bool ReadOptions(const Json& body, Options& out, std::string& why) const;
  bool ReadProps(const Json& value, std::map<std::string, std::string>& out,
                 std::string& why) const;
  bool ReadKeys(const Json& value, std::vector<std::string>& out, std::string& why) const;
  // Whether `base` with `changes` merged in (an empty text removes its key)
  // and `lobbyKeys` stay within the room's byte limits.
  bool PropsFit(const std::string& name, const std::map<std::string, std::string>& base,
                const std::map<std::string, std::string>& changes,
                const std::vector<std::string>& lobbyKeys, std::string& why) const;
  std::string NewUserId();
  void RandomBytes(unsigned char* out, std::size_t n);
  void RoomGone(Room& room);
  void Enter(ConnId id, Client& c, Room& room, bool created);
  void Exit(ConnId id, Client& c);
  static Json JoinFailed(const char* code, const std::string& message, bool create);
  void EnterLobby(ConnId id, Client& c, ps::Micros now);
  void ExitLobby(ConnId id, Client& c);
  void RebuildList(App& app);
  void SendList(ConnId id, Client& c, App& app, ps::Micros now);
  void Broadcast(const Room& room, const Frame& frame, ConnId except);
  static Json PlayerJson(int actor, const Client& c);
  // 16 random bytes as hex.
  std::string NewSecret();

  const Settings& settings_;
  ps::Log& log_;
  Outbox& out_;
  std::map<std::string, App> apps_;
  std::unordered_map<ConnId, Client> clients_;
  std::unordered_map<std::string, ConnId> users_;  // user id -> connection
  std::unordered_map<std::string, int> roomsByAddress_;
  std::unordered_map<std::string, std::string> chatTokens_;  // token -> user id
  bool warnedRandom_ = false;
  const VoiceTokens* voiceTokens_ = nullptr;
  std::uint64_t nextRoomSerial_ = 1;
  std::vector<LeaveListener> leaveListeners_;
};

}  // namespace rt
