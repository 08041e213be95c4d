/*
 * Keeps clients, apps and rooms in maps and answers each operation with a Verdict, while frames go
 * out through the Outbox or a member's Peer. Hello creates the Client that later operations look
 * up by connection, Handle dispatches them, and OnGone undoes what Hello set up. Changes to an
 * app's rooms or counts set its dirty flag; RebuildList turns that into one shared list, which
 * EnterLobby sends at once and Tick sends as each client's interval allows. Raw App and Room
 * pointers hold because map nodes and heap-allocated rooms do not move.
 */
#include "server/room_service.h"

#include "platform/net/voice_names.h"
#include "server/voice_token.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace rt {

namespace op = ps::net::op;
namespace code = ps::net::code;
using ps::net::IsValidName;
using ps::net::ReadBool;
using ps::net::ReadInt;
using ps::net::ReadName;
using ps::net::ReadString;

// Settings, log and outbox are kept as references, so all three must outlive the service.
RoomService::RoomService(const Settings& settings, ps::Log& log, Outbox& out)
    : settings_(settings), log_(log), out_(out) {}

RoomService::~RoomService() = default;

// Adds up the rooms of every app, hidden and closed ones included.
std::size_t RoomService::room_count() const {
  std::size_t n = 0;
  for (const auto& [key, app] : apps_) n += app.rooms.size();
  return n;
}

// Each byte gives two hex digits, high half first, so the result has 32 characters: 0x3F becomes
// "3f". Both chat tokens and room ids come from here.
std::string RoomService::NewSecret() {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char bytes[16];
  RandomBytes(bytes, sizeof bytes);
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  return token;
}

// From the process's generator, seeded by the system: unguessable, and cheap
// enough for every hello. (The hardware source behind std::random_device
// costs tens of µs a word on some virtual machines, and a hello asks for six,
// under the logic's lock.)
void RoomService::RandomBytes(unsigned char* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) == 1) return;
  if (!warnedRandom_) {
    warnedRandom_ = true;
    log_.Warning(
        "room service: the random generator failed; user ids and chat tokens come from "
        "the system's source");
  }
  // Fills the buffer a word at a time. The min keeps the last copy inside it when n is no multiple
  // of the word size: with 4-byte words and n = 6, the second copy takes 2 bytes.
  std::random_device source;
  for (std::size_t i = 0; i < n; i += sizeof(unsigned)) {
    unsigned word = source();
    std::memcpy(out + i, &word, std::min(sizeof word, n - i));
  }
}

// The pointer refers into chatTokens_ and dies with the entry, which OnGone erases; a caller that
// keeps the user id longer must copy it.
const std::string* RoomService::UserOfChatToken(const std::string& token) const {
  auto it = chatTokens_.find(token);
  return it == chatTokens_.end() ? nullptr : &it->second;
}

// Goes from user id to connection to client. The result points at the live nick, so a later nick
// operation changes the text behind it.
const std::string* RoomService::NickOf(const std::string& user) const {
  auto it = users_.find(user);
  if (it == users_.end()) return nullptr;
  auto c = clients_.find(it->second);
  return c == clients_.end() ? nullptr : &c->second.nick;
}

// Null covers both an unknown user and one outside a room. Exit clears the client's room before it
// calls the leave listeners, so a listener that asks here already gets null and must use the room
// id it is handed.
const std::string* RoomService::RoomOf(const std::string& user) const {
  auto it = users_.find(user);
  if (it == users_.end()) return nullptr;
  auto c = clients_.find(it->second);
  return c == clients_.end() || !c->second.room ? nullptr : &c->second.room->id;
}

Json RoomService::PlayerJson(int actor, const Client& c) {
  return Json{{"actor", actor}, {"nick", c.nick}, {"user", c.user}};
}

// Every field is checked before apps_ is touched, so a refused hello leaves no app entry behind.
// After that the client is entered in clients_, users_ and chatTokens_, and OnGone must remove it
// from all three.
Verdict RoomService::Hello(ConnId id, const Json& body, ps::Micros) {
  std::string appId, version, nick;
  std::size_t max = settings_.maxNameBytes;
  if (!ReadName(body, "app", max, false, appId) || !ReadName(body, "version", max, true, version)) {
    return Verdict::Bad(code::kInvalidField, "app id or game version missing or invalid");
  }
  if (body.contains("nick") && !ReadName(body, "nick", max, true, nick)) {
    return Verdict::Bad(code::kInvalidField, "nickname invalid");
  }
  // The version is part of the key: clients of other versions never meet.
  App& app = apps_[appId + '\n' + version];
  app.appId = appId;
  app.version = version;
  Client& c = clients_[id];
  c.app = &app;
  c.user = NewUserId();
  users_[c.user] = id;
  c.nick = nick;
  c.chatToken = NewSecret();
  chatTokens_[c.chatToken] = c.user;
  ++app.connected;
  app.dirty = true;
  out_.Send(id, Json{{"op", op::kWelcome}, {"user", c.user}, {"chatToken", c.chatToken}});
  return Verdict::Ok();
}

// Draws until the id is not in users_, so it is unique among connected users only; an id may come
// up again once its user has gone.
std::string RoomService::NewUserId() {
  for (;;) {
    std::uint64_t n = 0;
    unsigned char bytes[sizeof n];
    RandomBytes(bytes, sizeof bytes);
    // The remainder is below 9 * 10^18, so the sum runs from 10^18 to 10^19 - 1. That is 19 digits
    // throughout and still fits in 64 unsigned bits, whose limit is about 1.8 * 10^19.
    std::memcpy(&n, bytes, sizeof n);
    // Always 19 digits, so the length says nothing either.
    n = 1'000'000'000'000'000'000ull + n % 9'000'000'000'000'000'000ull;
    std::string id = std::to_string(n);
    if (!users_.count(id)) return id;
  }
}

// Needs an earlier Hello on this connection. The Client reference stays valid through the
// handlers, since none of them erases from clients_.
Verdict RoomService::Handle(ConnId id, const std::string& opName, const Json& body,
                            ps::Micros now) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return Verdict::Bad(code::kHelloFirst, "say hello first");
  Client& c = it->second;

  if (opName == op::kRpc) return Relay(id, c, body);
  if (opName == op::kState) return RelayState(id, c, body);
  if (opName == ps::net::voice_op::kVoiceToken) return VoiceToken(id, c, body, now);
  if (opName == op::kNick) {
    std::string nick;
    if (!ReadName(body, "nick", settings_.maxNameBytes, true, nick)) {
      return Verdict::Bad(code::kInvalidField, "nickname missing or invalid");
    }
    c.nick = nick;
    // Only the other members are told; the sender gets no echo. The app is not marked dirty,
    // because room lists carry player counts but no nicknames.
    if (c.room) {
      Broadcast(*c.room,
                MakeFrame(Json{{"op", op::kPlayerNick}, {"actor", c.actor}, {"nick", nick}}), id);
    }
    return Verdict::Ok();
  }
  if (opName == op::kJoinLobby) {
    // Together with the ExitLobby call in Enter, this keeps a client from being in a lobby and a
    // room at once.
    if (c.room) return Verdict::Refused(code::kAlreadyInRoom, "leave the room first");
    EnterLobby(id, c, now);
    return Verdict::Ok();
  }
  if (opName == op::kLeaveLobby) {
    // Does nothing for a client outside the lobby, and lobby_left is sent either way.
    ExitLobby(id, c);
    out_.Send(id, Json{{"op", op::kLobbyLeft}});
    return Verdict::Ok();
  }
  if (opName == op::kJoin || opName == op::kCreate || opName == op::kJoinOrCreate) {
    return Join(id, c, opName, body, now);
  }
  if (opName == op::kLeave) return Leave(id, c);
  if (opName == op::kSetRoom) return SetRoom(id, c, body);
  return Verdict::Bad(code::kUnknownOperation, "unknown operation");
}

// Entries are added to out as they pass, so after a failure it may hold some of them; callers must
// drop it then. Sizes are checked through a reference, before any text is copied.
bool RoomService::ReadProps(const Json& value, std::map<std::string, std::string>& out,
                            std::string& why) const {
  if (!value.is_object()) {
    why = "props must be an object";
    return false;
  }
  for (const auto& [k, v] : value.items()) {
    if (!IsValidName(k, settings_.maxNameBytes) || !v.is_string() ||
        v.get_ref<const std::string&>().size() > settings_.maxTextBytes) {
      why = "property keys must be names and values texts";
      return false;
    }
    out[k] = v.get<std::string>();
  }
  return true;
}

// The count is checked first, so an oversized array is refused before its elements are looked at.
// As in ReadProps, out may be partly filled on failure. Keys need not name an existing property.
bool RoomService::ReadKeys(const Json& value, std::vector<std::string>& out,
                           std::string& why) const {
  if (!value.is_array() || value.size() > static_cast<std::size_t>(settings_.maxLobbyKeys)) {
    why = "lobbyKeys must be an array of at most " + std::to_string(settings_.maxLobbyKeys);
    return false;
  }
  for (const auto& k : value) {
    if (!k.is_string() || !IsValidName(k.get_ref<const std::string&>(), settings_.maxNameBytes)) {
      why = "lobbyKeys must be names";
      return false;
    }
    out.push_back(k.get<std::string>());
  }
  return true;
}

// Checks two budgets: all keys and values together, and the room name plus the properties shown in
// the lobby. With base {a: "xy"}, changes {a: "", b: "123"}, lobby key b and name "room", the
// first is 1 + 3 = 4 bytes and the second 4 + 1 + 3 = 8.
bool RoomService::PropsFit(const std::string& name, const std::map<std::string, std::string>& base,
                           const std::map<std::string, std::string>& changes,
                           const std::vector<std::string>& lobbyKeys, std::string& why) const {
  // The properties after the changes (an empty text removes its key),
  // measured without building them.
  auto value = [&](const std::string& k) -> std::size_t {
    auto c = changes.find(k);
    if (c != changes.end()) return c->second.size();
    auto b = base.find(k);
    return b == base.end() ? 0 : b->second.size();
  };
  std::size_t all = 0;
  // A changed key is skipped here and counted with its new value below, so no key is counted
  // twice.
  for (const auto& [k, v] : base) {
    if (!changes.count(k)) all += k.size() + v.size();
  }
  for (const auto& [k, v] : changes) {
    if (!v.empty()) all += k.size() + v.size();
  }
  if (all > settings_.maxRoomPropsBytes) {
    why = "properties over " + std::to_string(settings_.maxRoomPropsBytes) + " bytes";
    return false;
  }
  std::size_t shown = name.size();
  // A lobby key whose property is absent or empty adds nothing, not even its own length.
  for (const auto& k : lobbyKeys) {
    std::size_t v = value(k);
    if (v > 0) shown += k.size() + v;
  }
  if (shown > settings_.maxLobbyRoomBytes) {
    why = "lobby entry over " + std::to_string(settings_.maxLobbyRoomBytes) + " bytes";
    return false;
  }
  return true;
}

// Absent options are valid and leave the defaults: open, visible and the server's player limit. On
// failure out may be half filled, and Join then creates no room from it.
bool RoomService::ReadOptions(const Json& body, Options& out, std::string& why) const {
  out.maxPlayers = settings_.maxPlayersPerRoom;
  auto it = body.find("options");
  if (it == body.end()) return true;
  if (!it->is_object()) {
    why = "options must be an object";
    return false;
  }
  const Json& o = *it;
  if (o.contains("visible") && !ReadBool(o, "visible", out.visible)) {
    why = "visible must be a boolean";
    return false;
  }
  if (o.contains("open") && !ReadBool(o, "open", out.open)) {
    why = "open must be a boolean";
    return false;
  }
  std::int64_t max = 0;
  if (o.contains("max")) {
    if (!ReadInt(o, "max", 0, settings_.maxPlayersPerRoom, max)) {
      why = "max must be 0 to " + std::to_string(settings_.maxPlayersPerRoom);
      return false;
    }
  }
  // Zero, whether sent or left out, means the server's limit. With a limit of 20, max 0 gives 20
  // and max 4 gives 4.
  out.maxPlayers = max == 0 ? settings_.maxPlayersPerRoom : static_cast<int>(max);
  // The contains test must come first, because operator[] on a const Json requires the key to
  // exist.
  if (o.contains("props") && !ReadProps(o["props"], out.props, why)) return false;
  if (out.props.size() > static_cast<std::size_t>(settings_.maxRoomProperties)) {
    why = "too many properties";
    return false;
  }
  if (o.contains("lobbyKeys") && !ReadKeys(o["lobbyKeys"], out.lobbyKeys, why)) return false;
  return true;
}

Json RoomService::JoinFailed(const char* failure, const std::string& message, bool create) {
  return Json{{"op", op::kJoinFailed}, {"code", failure}, {"message", message}, {"create", create}};
}

// Handles join, create and join-or-create. Checks run before anything is stored, so a failure
// leaves the client where it was, lobby included. Only Enter moves it into the room.
Verdict RoomService::Join(ConnId id, Client& c, const std::string& opName, const Json& body,
                          ps::Micros) {
  bool creating = opName != op::kJoin;
  std::string name;
  Options options;
  std::string why;
  if (!ReadName(body, "room", settings_.maxNameBytes, false, name)) {
    why = "room name missing or invalid";
  } else if (creating && !ReadOptions(body, options, why)) {
  }
  // Both the name check and ReadOptions report through why, so an empty why means the request is
  // well formed. The Verdict carries join_failed as its reply, so the client learns that its join
  // is over.
  if (!why.empty()) {
    Verdict v = Verdict::Bad(code::kInvalidField, why);
    v.reply = MakeFrame(JoinFailed(code::kInvalidField, why, creating));
    return v;
  }
  // A failed join is answered with join_failed, and counts as a refusal:
  // past the refusal budget it gets no answer.
  auto failed = [&](const char* failure, const std::string& message, bool create) {
    Verdict v = Verdict::Refused(failure, message);
    v.reply = MakeFrame(JoinFailed(failure, message, create));
    return v;
  };
  // The create flag in this answer follows the operation asked for. Further down it tells which
  // half failed: a join-or-create that meets a full room reports false, one that meets the room
  // limit reports true.
  if (c.room) return failed(code::kAlreadyInRoom, "already in a room", creating);
  App& app = *c.app;
  auto found = app.byName.find(name);
  Room* room = found == app.byName.end() ? nullptr : found->second;

  if (opName == op::kCreate && room) {
    return failed(code::kGameIdAlreadyExists, "a room of that name exists", true);
  }
  if (opName == op::kJoin && !room) {
    return failed(code::kGameDoesNotExist, "no room of that name", false);
  }
  bool created = false;
  if (!room) {
    if (app.rooms.size() >= static_cast<std::size_t>(settings_.maxRooms)) {
      return failed(code::kRoomLimit, "no more rooms on this server", true);
    }
    // Copied into a string of its own, since it is later moved into the room to be counted down at
    // its end. A connection with an empty address is not held to the per-address limit, and
    // RoomGone skips such rooms too.
    std::string owner(out_.AddressOf(id));
    if (!owner.empty() && roomsByAddress_[owner] >= settings_.maxRoomsPerAddress) {
      return failed(code::kRoomLimit, "no more rooms from this address", true);
    }
    if (!PropsFit(name, {}, options.props, options.lobbyKeys, why)) {
      return failed(code::kLimitReached, why, true);
    }
    // Counted only after the last check that can refuse, because RoomGone takes one off per room
    // that ends. Counting earlier would leave refused creations in the total.
    if (!owner.empty()) ++roomsByAddress_[owner];
    auto fresh = std::make_unique<Room>();
    fresh->serial = nextRoomSerial_++;
    fresh->id = NewSecret();
    fresh->owner = std::move(owner);
    fresh->name = name;
    fresh->open = options.open;
    fresh->visible = options.visible;
    fresh->maxPlayers = options.maxPlayers;
    fresh->props = std::move(options.props);
    fresh->lobbyKeys = std::move(options.lobbyKeys);
    // The pointer is taken before the unique_ptr moves into app.rooms. It stays valid when that
    // vector grows, as only the owning pointers move.
    room = fresh.get();
    app.byName[name] = room;
    app.rooms.push_back(std::move(fresh));
    created = true;
  } else if (!room->open) {
    // A join-or-create that finds the room is a join, and fails as one.
    return failed(code::kGameClosed, "the room is closed", false);
  } else if (static_cast<int>(room->players.size()) >= room->maxPlayers) {
    return failed(code::kGameFull, "the room is full", false);
  }
  // A new room skips the open and full checks above, so its creator gets in even when it was
  // created closed.
  Enter(id, c, *room, created);
  return Verdict::Ok();
}

// The caller has checked that the client is in no room and that this one has space. The lobby is
// left first, which also settles a list still owed to the client.
void RoomService::Enter(ConnId id, Client& c, Room& room, bool created) {
  ExitLobby(id, c);
  c.room = &room;
  // Numbers only go up and are not reused within a room: if actor 2 of three leaves, the next to
  // enter is 4. Calls stamped with an old number therefore cannot be taken for a newcomer's.
  c.actor = room.nextActor++;
  // Must run before the push_back: an empty room is one just created, and its first member becomes
  // master.
  if (room.players.empty()) room.master = c.actor;
  room.players.push_back(Member{id, c.actor, out_.PeerOf(id)});
  out_.Gather(id, room.serial);
  ++c.app->inRooms;
  c.app->dirty = true;

  Json props = Json::object();
  for (const auto& [k, v] : room.props) props[k] = v;
  Json players = Json::array();
  // The newcomer is already in room.players, so it finds itself in its own list, last in join
  // order.
  for (const auto& m : room.players) players.push_back(PlayerJson(m.actor, clients_[m.conn]));
  out_.Send(id, Json{{"op", op::kJoined},
                     {"room",
                      {{"name", room.name},
                       {"open", room.open},
                       {"visible", room.visible},
                       {"max", room.maxPlayers},
                       {"props", props},
                       {"lobbyKeys", room.lobbyKeys}}},
                     {"players", players},
                     {"master", room.master},
                     {"actor", c.actor},
                     {"created", created}});
  Json entered = PlayerJson(c.actor, c);
  entered["op"] = op::kPlayerEntered;
  // Existing members hear of the newcomer here, while the newcomer itself gets only the joined
  // frame above.
  Broadcast(room, MakeFrame(entered), id);
}

// Shared by Leave and OnGone, and does nothing outside a room. The client's fields are cleared
// first, with the actor number kept aside for the master check and the player_left frame.
void RoomService::Exit(ConnId id, Client& c) {
  Room* room = c.room;
  if (!room) return;
  App& app = *c.app;
  c.room = nullptr;
  int actor = c.actor;
  c.actor = 0;
  --app.inRooms;
  app.dirty = true;
  auto& players = room->players;
  players.erase(
      std::remove_if(players.begin(), players.end(), [&](const Member& m) { return m.conn == id; }),
      players.end());
  // Runs while the room still exists, since room->id is passed by reference and the room may be
  // destroyed a few lines below.
  for (const LeaveListener& listener : leaveListeners_) listener(c.user, room->id);
  if (players.empty()) {
    // The order matters: RoomGone reads the owner and byName.erase reads the name, both from the
    // room that the erase from app.rooms then destroys. Nobody is left to notify, so this path
    // returns without a broadcast.
    RoomGone(*room);
    app.byName.erase(room->name);
    app.rooms.erase(std::remove_if(app.rooms.begin(), app.rooms.end(),
                                   [&](const std::unique_ptr<Room>& r) { return r.get() == room; }),
                    app.rooms.end());
    return;
  }
  // The earliest remaining joiner takes over, the same on every member.
  if (room->master == actor) room->master = players.front().actor;
  Broadcast(*room,
            MakeFrame(Json{{"op", op::kPlayerLeft}, {"actor", actor}, {"master", room->master}}),
            0);
}

// Takes back the count Join added for the creator's address, and drops the entry at zero so that
// the map does not keep addresses without rooms.
void RoomService::RoomGone(Room& room) {
  if (room.owner.empty()) return;
  auto it = roomsByAddress_.find(room.owner);
  if (it != roomsByAddress_.end() && --it->second <= 0) roomsByAddress_.erase(it);
}

Verdict RoomService::Leave(ConnId id, Client& c) {
  Exit(id, c);
  // Always answered, so that a client waiting to leave is never stuck.
  out_.Send(id, Json{{"op", op::kLeft}});
  return Verdict::Ok();
}

// Works in two phases: everything is read into locals and checked, then applied. A bad field or a
// passed limit therefore leaves the room as it was and sends nothing to its members.
Verdict RoomService::SetRoom(ConnId, Client& c, const Json& body) {
  if (!c.room) return Verdict::Refused(code::kNotInRoom, "not in a room");
  Room& room = *c.room;
  if (room.master != c.actor) {
    return Verdict::Refused(code::kNotMaster, "only the master client may change the room");
  }
  bool open = room.open;
  bool visible = room.visible;
  std::map<std::string, std::string> props;
  std::vector<std::string> keys;
  std::string why;
  if (body.contains("open") && !ReadBool(body, "open", open)) why = "open must be a boolean";
  if (body.contains("visible") && !ReadBool(body, "visible", visible)) {
    why = "visible must be a boolean";
  }
  if (why.empty() && body.contains("props")) ReadProps(body["props"], props, why);
  if (why.empty() && body.contains("lobbyKeys")) ReadKeys(body["lobbyKeys"], keys, why);
  if (!why.empty()) return Verdict::Bad(code::kInvalidField, why);

  // Works out the property count after the merge without doing it. A room with a and b that gets
  // {a: "", c: "1"} goes 2 - 1 + 1 = 2; overwriting a key or removing an absent one changes
  // nothing.
  std::size_t count = room.props.size();
  for (const auto& [k, v] : props) {
    bool has = room.props.count(k) > 0;
    if (v.empty() && has) --count;
    if (!v.empty() && !has) ++count;
  }
  if (count > static_cast<std::size_t>(settings_.maxRoomProperties)) {
    return Verdict::Refused(code::kLimitReached, "too many properties");
  }
  // Without lobbyKeys in the request, the current keys are measured against the new values, since
  // a longer value alone can push the lobby entry over its limit.
  if (!PropsFit(room.name, room.props, props, body.contains("lobbyKeys") ? keys : room.lobbyKeys,
                why)) {
    return Verdict::Refused(code::kLimitReached, why);
  }

  // Carries only the fields the request named, so members can tell an untouched field from one set
  // again to the same value.
  Json changed{{"op", op::kRoomChanged}};
  if (body.contains("open")) {
    room.open = open;
    changed["open"] = open;
  }
  if (body.contains("visible")) {
    room.visible = visible;
    changed["visible"] = visible;
  }
  if (body.contains("props")) {
    Json p = Json::object();
    for (const auto& [k, v] : props) {
      if (v.empty()) {
        room.props.erase(k);
      } else {
        room.props[k] = v;
      }
      // A removed key is still sent, with its empty text, which is how members learn of the
      // removal.
      p[k] = v;
    }
    changed["props"] = p;
  }
  if (body.contains("lobbyKeys")) {
    room.lobbyKeys = keys;
    changed["lobbyKeys"] = keys;
  }
  c.app->dirty = true;
  // The master that asked is not excepted, so it gets the change in the same frame as the others.
  Broadcast(room, MakeFrame(changed), 0);
  return Verdict::Ok();
}

// Form is checked before membership: a malformed call is Bad even outside a room, while a
// well-formed one there is merely Refused. The sender's number comes from the Client, not from the
// body.
Verdict RoomService::Relay(ConnId id, Client& c, const Json& body) {
  std::string method;
  std::string target;
  ps::net::RpcTarget t{};
  ps::net::RpcArgs args;
  if (!ReadString(body, "m", settings_.maxMethodBytes, method) ||
      !ps::net::IsValidMethodName(method, settings_.maxMethodBytes)) {
    return Verdict::Bad(code::kInvalidField, "method name missing or invalid");
  }
  if (!ReadString(body, "t", 16, target) || !ps::net::ParseRpcTarget(target, t)) {
    return Verdict::Bad(code::kInvalidField, "target must be all, others or master");
  }
  if (!ps::net::ReadArgs(body, settings_.maxRpcTextBytes, args)) {
    return Verdict::Bad(code::kInvalidField,
                        "arguments must be none, an int32, a text or two texts");
  }
  if (!c.room) return Verdict::Refused(code::kNotInRoom, "remote call outside a room dropped");
  Room& room = *c.room;
  Json out{{"op", op::kRpc}, {"m", method}, {"s", c.actor}};
  ps::net::WriteArgs(out, args);
  // The frame is encoded once and shared by all recipients, so the cost of encoding does not grow
  // with the room.
  Deliver(room, id, t, MakeFrame(out));
  return Verdict::Ok();
}

// Repeats the hello and room checks because this path does not go through Handle. The frame is
// built from the scanned call, without a Json document.
Verdict RoomService::RelayRaw(ConnId id, const ps::net::RawRpc& call) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return Verdict::Bad(code::kHelloFirst, "say hello first");
  Client& c = it->second;
  if (!c.room) return Verdict::Refused(code::kNotInRoom, "remote call outside a room dropped");
  Deliver(*c.room, id, call.target,
          std::make_shared<const std::string>(ps::net::RelayedRpc(call, c.actor)));
  return Verdict::Ok();
}

// Must choose the same members as Deliver, and does so by sharing Receives. Maps are read with
// find, since operator[] could insert and this method has to stay read-only. The peers are
// borrowed pointers, to be used before the room's membership changes.
bool RoomService::RecipientsOf(ConnId id, ps::net::RpcTarget target, int& actor,
                               std::vector<Peer*>& out) const {
  out.clear();
  auto it = clients_.find(id);
  if (it == clients_.end() || !it->second.room) return false;
  actor = it->second.actor;
  const Room& room = *it->second.room;
  for (const auto& m : room.players) {
    if (Receives(room, m, id, target)) out.push_back(m.peer);
  }
  return true;
}

// For actors 1, 2 and 3 with master 1, a call by 2 to all or to others reaches 1 and 3, and one by
// 1 to the master reaches 1 itself.
bool RoomService::Receives(const Room& room, const Member& m, ConnId sender,
                           ps::net::RpcTarget target) {
  // Sent to the master even when that is the sender: the sender did not
  // know it was master, so it has not run the call itself. "all" ran on
  // the sender already, inside its send call.
  if (target == ps::net::RpcTarget::MasterClient) return m.actor == room.master;
  return m.conn != sender;
}

void RoomService::Deliver(const Room& room, ConnId sender, ps::net::RpcTarget target,
                          const Frame& frame) {
  // A peer's Send only queues: it changes no room while this iterates.
  for (const auto& m : room.players) {
    if (Receives(room, m, sender, target)) m.peer->Send(frame);
  }
}

// Follows the same order of checks as Relay, but has no target: an update goes to every member
// except its sender.
Verdict RoomService::RelayState(ConnId id, Client& c, const Json& body) {
  int view = 0;
  std::vector<float> values;
  if (!ps::net::ReadState(body, view, values)) {
    return Verdict::Bad(code::kInvalidField,
                        "state needs a view from 1 and at most 16 finite numbers");
  }
  if (!c.room) return Verdict::Refused(code::kNotInRoom, "state outside a room dropped");
  // In the room's one order, like remote calls; the sender has its own state.
  Json out{{"op", op::kState}, {"s", c.actor}};
  ps::net::WriteState(out, view, values);
  Broadcast(*c.room, MakeFrame(out), id);
  return Verdict::Ok();
}

void RoomService::Broadcast(const Room& room, const Frame& frame, ConnId except) {
  for (const auto& m : room.players) {
    if (m.conn != except) m.peer->Send(frame);
  }
}

// Rebuilds the list and marks every lobby client as owed it, but sends nothing itself. Rooms
// appear in creation order, and hidden ones are left out of the entries though still counted in
// the statistics.
void RoomService::RebuildList(App& app) {
  // Written piece by piece, so that the list can stop where the next entry
  // would pass the byte limit; the same bytes as one dump of the whole.
  Json stats{{"rooms", app.rooms.size()},
             {"inRooms", app.inRooms},
             {"onMaster", app.connected - app.inRooms}};
  // The tail is built first because its length has to be reserved while entries are added;
  // otherwise closing the list could pass the limit.
  std::string tail = "],\"stats\":" + ps::net::EncodeFrame(stats) + "}";
  std::string text = "{\"op\":\"" + std::string(op::kRoomList) + "\",\"rooms\":[";
  int listed = 0;
  for (const auto& r : app.rooms) {
    if (!r->visible) continue;
    if (listed >= settings_.maxLobbyRooms) break;
    Json props = Json::object();
    for (const auto& k : r->lobbyKeys) {
      auto it = r->props.find(k);
      if (it != r->props.end()) props[k] = it->second;
    }
    std::string entry = ps::net::EncodeFrame(Json{{"name", r->name},
                                                  {"open", r->open},
                                                  {"visible", r->visible},
                                                  {"players", r->players.size()},
                                                  {"max", r->maxPlayers},
                                                  {"props", props}});
    // The 1 stands for the comma. With a limit of 1000, 900 bytes of text, an 80-byte entry and a
    // 60-byte tail make 1041, so the list ends before that entry. Later rooms are not tried, even
    // if a smaller one would fit.
    if (text.size() + entry.size() + 1 + tail.size() > settings_.maxRoomListBytes) break;
    if (listed++ > 0) text += ',';
    text += entry;
  }
  text += tail;
  // Makes a new string instead of editing the old one, so a list already handed to the outbox
  // keeps its text.
  app.list = std::make_shared<const std::string>(std::move(text));
  app.dirty = false;
  for (ConnId l : app.lobby) {
    Client& lc = clients_[l];
    // The flag guards the counter: a client still owed an earlier list is not counted again, and
    // pending stays equal to the number of flagged lobby clients.
    if (!lc.listPending) {
      lc.listPending = true;
      ++app.pending;
    }
  }
}

// Sends whatever list is current, so a client that waited through several rebuilds gets only the
// newest one. The caller must make sure app.list exists.
void RoomService::SendList(ConnId id, Client& c, App& app, ps::Micros now) {
  out_.Send(id, app.list);
  if (c.listPending) {
    c.listPending = false;
    --app.pending;
  }
  c.lastListAt = now;
  c.listSent = true;
}

// A repeated join adds no second lobby entry but is answered again, with the current list. This
// list goes out without waiting for the interval, which starts anew from it.
void RoomService::EnterLobby(ConnId id, Client& c, ps::Micros now) {
  App& app = *c.app;
  if (!c.inLobby) {
    c.inLobby = true;
    c.listSent = false;
    app.lobby.push_back(id);
  }
  out_.Send(id, Json{{"op", op::kLobbyJoined}});
  // The client is already in app.lobby, so a rebuild flags it as owed a list and SendList below
  // clears that. Other lobby clients wait for Tick.
  if (app.dirty || !app.list) RebuildList(app);
  SendList(id, c, app, now);
}

void RoomService::ExitLobby(ConnId id, Client& c) {
  if (!c.inLobby) return;
  App& app = *c.app;
  c.inLobby = false;
  // The debt is cancelled along with the membership. Otherwise pending would never get back to
  // zero and Tick would scan this lobby each time for nothing.
  if (c.listPending) {
    c.listPending = false;
    --app.pending;
  }
  app.lobby.erase(std::remove(app.lobby.begin(), app.lobby.end(), id), app.lobby.end());
}

// Exit and ExitLobby come first because they need the Client and its App. The erase from clients_
// comes after the last use of c, which refers into that entry; the app pointer is copied out
// beforehand.
void RoomService::OnGone(ConnId id, ps::Micros) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& c = it->second;
  Exit(id, c);
  ExitLobby(id, c);
  chatTokens_.erase(c.chatToken);
  App* app = c.app;
  --app->connected;
  app->dirty = true;
  users_.erase(c.user);
  clients_.erase(it);
  if (app->connected == 0) {
    // Forget an app nobody uses, so that made-up app ids cost nothing.
    for (auto a = apps_.begin(); a != apps_.end(); ++a) {
      if (&a->second == app) {
        apps_.erase(a);
        break;
      }
    }
  }
}

// An app with an empty lobby stays dirty without a rebuild until someone enters. Otherwise a burst
// of changes between two ticks costs one rebuild.
void RoomService::Tick(ps::Micros now) {
  for (auto& [key, app] : apps_) {
    if (app.lobby.empty()) continue;
    if (app.dirty) RebuildList(app);
    if (app.pending == 0) continue;
    for (ConnId id : app.lobby) {
      Client& c = clients_[id];
      // With an interval of 1000 and a last list at 4200, a tick at 5000 skips the client and one
      // at 5200 sends. The flag stays set meanwhile, so a change that came too early is delayed,
      // not lost.
      if (c.listPending && now - c.lastListAt >= settings_.lobbyUpdateInterval) {
        SendList(id, c, app, now);
      }
    }
  }
}

}  // namespace rt

namespace rt {

// Signs a grant that ties one voice account to the member's user, app, version and current room.
// Membership is checked when the token is requested, so a client has to be in the room to get one.
Verdict RoomService::VoiceToken(ConnId id, Client& c, const Json& body, ps::Micros now) {
  if (!voiceTokens_)
    return Verdict::Refused(ps::net::code::kUnknownOperation, "no voice service here");
  if (!c.room) return Verdict::Refused(ps::net::code::kNotInRoom, "voice is for members of a room");
  std::string action, account;
  if (!ps::net::ReadName(body, "action", settings_.maxNameBytes, false, action) ||
      (action != ps::net::kVoiceLogin && action != ps::net::kVoiceJoin) ||
      (body.contains("account") &&
       !ps::net::ReadName(body, "account", settings_.maxNameBytes, true, account))) {
    return Verdict::Bad(ps::net::code::kInvalidField, "action (login or join) required");
  }
  // A member's voice accounts are its user id, "." and a name (by default
  // the number of its login): nobody can log in or join as another member.
  const std::string mine = c.user + ".";
  // A login that names no account gets the next number: for user U the first is "U.1", then "U.2".
  // A join has no such default, so without an account it falls to the refusal below.
  if (action == ps::net::kVoiceLogin && account.empty()) {
    account = mine + std::to_string(++c.voiceLogins);
  } else if (!account.starts_with(mine) || account.size() == mine.size()) {
    // For user U, "U.cam" passes, while "U." fails for lack of a name and "V.cam" for its prefix.
    return Verdict::Refused(ps::net::code::kInvalidField,
                            "not one of this member's voice accounts");
  }
  VoiceGrant grant;
  grant.issuer = voiceTokens_->issuer();
  grant.account = account;
  grant.user = c.user;
  grant.app = c.app->appId;
  grant.version = c.app->version;
  // The grant carries the room's random id besides the channel, which is derived from the name. A
  // later room of the same name has another id, so the two can be told apart.
  grant.room = c.room->id;
  grant.channel = ps::net::VoiceChannelOfRoom(c.room->name);
  grant.action = action;
  // Counted from the server's clock at the time of signing, so a fresh request is needed once the
  // lifetime has run out.
  grant.expires = now + settings_.voiceTokenLifetime;
  out_.Send(id, Json{{"op", ps::net::voice_op::kVoiceToken},
                     {"action", action},
                     {"account", account},
                     {"channel", grant.channel},
                     {"token", voiceTokens_->Sign(grant)}});
  return Verdict::Ok();
}

}  // namespace rt
