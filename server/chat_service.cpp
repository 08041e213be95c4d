/*
 * Keeps three linked records for chat: apps_ maps users and channel keys to connections, clients_
 * holds what each greeted connection is and has subscribed to, and byMember_ leads from a room
 * user id to its chat connections. Hello fills all three and must come first, since Handle looks
 * the connection up in clients_. A subscription is stored twice, in the Client and in the App's
 * subscriber list, and Subscribe and Unsubscribe change both sides together. MemberLeft and OnGone
 * end subscriptions through the same Unsubscribe, so the remaining subscribers are told in each
 * case.
 */
#include "server/chat_service.h"

#include <algorithm>
#include <functional>
#include <set>

namespace rt {

namespace op = ps::net::op;
namespace code = ps::net::code;
using ps::net::IsValidName;
using ps::net::ReadInt;
using ps::net::ReadName;
using ps::net::ReadString;

// Settings, log, outbox and members are held by reference, so they must outlive the service.
ChatService::ChatService(const Settings& settings, ps::Log& log, Outbox& out,
                         const Members& members)
    : settings_(settings), log_(log), out_(out), members_(members) {}

namespace {

// The chat user id `user` is the member's own: its room user id, its room
// nickname when that ends in "_" and the user id, or the nickname followed by
// "_" and the user id. The name shown for it (its text before the first "_")
// is then the member's own.
bool BelongsTo(const std::string& user, const std::string& roomUser, const std::string& nick) {
  if (user == roomUser) return true;
  // With room user "42" and nickname "Ann", "42" and "Ann_42" are accepted but plain "Ann" is not,
  // because it lacks the user id. With nickname "Ann_42", both "Ann_42" and "Ann_42_42" pass.
  const std::string tail = "_" + roomUser;
  if (nick.ends_with(tail) && user == nick) return true;
  return user == nick + tail;
}

}  // namespace

ChatService::~ChatService() = default;

Verdict ChatService::Hello(ConnId id, const Json& body, ps::Micros) {
  std::string appId, version, user;
  std::size_t max = settings_.maxNameBytes;
  if (!ReadName(body, "app", max, false, appId) || !ReadName(body, "version", max, true, version)) {
    return Verdict::Bad(code::kInvalidField, "app id or app version missing or invalid");
  }
  if (!ReadName(body, "user", max, false, user)) {
    return Verdict::Bad(code::kInvalidField, "user id missing or invalid");
  }
  std::string token;
  const std::string* roomUser = nullptr;
  // An unreadable or unknown token leaves roomUser null, and the combined test below then answers
  // as it does for a foreign user id. Its null checks must stay ahead of the dereferences.
  if (ReadString(body, "token", max, token)) roomUser = members_.UserOfChatToken(token);
  const std::string* nick = roomUser ? members_.NickOf(*roomUser) : nullptr;
  if (!roomUser || !nick || !BelongsTo(user, *roomUser, *nick)) {
    return Verdict::Bad(code::kInvalidField,
                        "user id not the room nickname of the member whose chat token this is");
  }
  // App id "quiz" with version "2" gives "quiz\n2", so users of different versions share neither
  // user ids nor channels.
  std::string key = appId + '\n' + version;
  auto appIt = apps_.find(key);
  if (appIt != apps_.end()) {
    auto userIt = appIt->second.users.find(user);
    if (userIt != appIt->second.users.end()) {
      ConnId old = userIt->second;
      log_.Info("chat service: connection " + std::to_string(id) + " replaces connection " +
                std::to_string(old) + " of the same user");
      out_.Disconnect(old, code::kReplaced, "another connection took over this user id");
    }
  }
  App& app = apps_[key];
  // Overwrites the replaced connection's entry. When OnGone later runs for the old connection, it
  // finds another id here and leaves the entry alone.
  app.users[user] = id;
  Client& c = clients_[id];
  c.appKey = key;
  c.user = user;
  c.roomUser = *roomUser;
  // A list, because one member can hold several chat connections, for instance under two app
  // versions.
  byMember_[c.roomUser].push_back(id);
  out_.Send(id, Json{{"op", op::kWelcome}, {"user", user}});
  return Verdict::Ok();
}

// Accepts 1 to maxChannelsPerUser valid names and keeps duplicates. On false, `out` may already
// hold the names before the bad one, so callers must drop it.
bool ChatService::ReadChannels(const Json& body, std::vector<std::string>& out) const {
  auto it = body.find("channels");
  if (it == body.end() || !it->is_array() || it->empty() ||
      it->size() > static_cast<std::size_t>(settings_.maxChannelsPerUser)) {
    return false;
  }
  for (const auto& ch : *it) {
    if (!ch.is_string() || !IsValidName(ch.get_ref<const std::string&>(), settings_.maxNameBytes)) {
      return false;
    }
    out.push_back(ch.get<std::string>());
  }
  return true;
}

Verdict ChatService::Handle(ConnId id, const std::string& opName, const Json& body, ps::Micros) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return Verdict::Bad(code::kHelloFirst, "say hello first");
  Client& c = it->second;
  App& app = apps_[c.appKey];

  if (opName == op::kPublish) {
    std::string channel, text;
    if (!ReadString(body, "channel", settings_.maxNameBytes, channel) ||
        !ReadString(body, "text", settings_.maxTextBytes, text)) {
      return Verdict::Bad(code::kInvalidField, "channel and text wanted");
    }
    // The key comes from the stored subscription, so the message goes to the room in which the
    // sender subscribed.
    const Sub* sub = Find(c, channel);
    if (!sub) return Verdict::Refused(code::kNotSubscribed, "publish to a channel not subscribed");
    // The sender is the id proven in Hello; nothing in the body can set it.
    Frame frame = MakeFrame(
        Json{{"op", op::kMessage}, {"channel", channel}, {"sender", c.user}, {"text", text}});
    for (ConnId to : app.channels[sub->key]) out_.Send(to, frame);
    return Verdict::Ok();
  }
  if (opName == op::kSubscribe) return Subscribe(id, c, app, body);
  if (opName == op::kUnsubscribe) {
    std::vector<std::string> channels;
    if (!ReadChannels(body, channels)) {
      return Verdict::Bad(code::kInvalidField, "channels must be a list of names");
    }
    // Names not subscribed are passed over silently, yet the reply lists all requested names.
    for (const auto& ch : channels) Unsubscribe(id, c, app, ch);
    out_.Send(id, Json{{"op", op::kUnsubscribed}, {"channels", channels}});
    return Verdict::Ok();
  }
  if (opName == op::kStatus) {
    std::int64_t status = 0;
    std::string message;
    // The int32 bounds keep the cast below from losing bits. A missing message is allowed and
    // clears the earlier text.
    if (!ReadInt(body, "status", INT32_MIN, INT32_MAX, status) ||
        (body.contains("message") &&
         !ReadString(body, "message", settings_.maxTextBytes, message))) {
      return Verdict::Bad(code::kInvalidField, "status wants an int32 and a text");
    }
    c.status = static_cast<int>(status);
    c.statusMessage = message;
    // Everyone who shares a channel hears of it once.
    std::set<ConnId> seen;
    // Built once and sent to all recipients.
    Frame frame = MakeFrame(
        Json{{"op", op::kStatus}, {"user", c.user}, {"status", c.status}, {"message", message}});
    for (const Sub& ch : c.channels) {
      for (ConnId sub : app.channels[ch.key]) {
        if (sub != id && seen.insert(sub).second) out_.Send(sub, frame);
      }
    }
    return Verdict::Ok();
  }
  return Verdict::Bad(code::kUnknownOperation, "unknown operation");
}

const ChatService::Sub* ChatService::Find(const Client& c, const std::string& name) {
  for (const Sub& s : c.channels)
    if (s.name == name) return &s;
  return nullptr;
}

Verdict ChatService::Subscribe(ConnId id, Client& c, App& app, const Json& body) {
  std::vector<std::string> channels;
  if (!ReadChannels(body, channels)) {
    return Verdict::Bad(
        code::kInvalidField,
        "channels must be 1 to " + std::to_string(settings_.maxChannelsPerUser) + " names");
  }
  // Asked by room user id, since the chat user id may be the nickname form.
  const std::string* room = members_.RoomOf(c.roomUser);
  if (!room) return Verdict::Refused(code::kNotInRoom, "chat channels are for members of a room");
  std::vector<std::string> done;
  bool refused = false;
  for (const auto& ch : channels) {
    // Already held, or repeated in this request: reported as done without a second entry or
    // notice.
    if (Find(c, ch)) {
      done.push_back(ch);
      continue;
    }
    // The loop goes on after a refusal. With a limit of 2 and "a" held, asking for "b", "c", "a"
    // subscribes "b", refuses "c" and confirms "a"; the client gets both the list and the refusal.
    if (c.channels.size() >= static_cast<std::size_t>(settings_.maxChannelsPerUser)) {
      refused = true;
      continue;
    }
    c.channels.push_back(Sub{ch, *room + '\n' + ch, *room});
    auto& subs = app.channels[c.channels.back().key];
    Frame joined = MakeFrame(Json{{"op", op::kUserSubscribed}, {"channel", ch}, {"user", c.user}});
    // Sent before the newcomer joins the list, so it gets the confirmation below but not its own
    // join notice.
    for (ConnId sub : subs) out_.Send(sub, joined);
    subs.push_back(id);
    done.push_back(ch);
  }
  if (!done.empty()) out_.Send(id, Json{{"op", op::kSubscribed}, {"channels", done}});
  // A user's messages go mostly to its first channel's subscribers.
  if (!c.channels.empty()) out_.Gather(id, std::hash<std::string>{}(c.channels.front().key));
  if (refused) {
    return Verdict::Refused(
        code::kLimitReached,
        "at most " + std::to_string(settings_.maxChannelsPerUser) + " channels per user");
  }
  return Verdict::Ok();
}

// By value: a caller may name the channel by the subscription this erases.
void ChatService::Unsubscribe(ConnId id, Client& c, App& app, std::string channel) {
  auto mine = std::find_if(c.channels.begin(), c.channels.end(),
                           [&](const Sub& s) { return s.name == channel; });
  if (mine == c.channels.end()) return;
  // Copied first, because the erase invalidates `mine`.
  const std::string key = mine->key;
  c.channels.erase(mine);
  auto it = app.channels.find(key);
  if (it == app.channels.end()) return;
  auto& subs = it->second;
  subs.erase(std::remove(subs.begin(), subs.end(), id), subs.end());
  // Dropping empty lists keeps abandoned channels from piling up; nobody is left to notify.
  if (subs.empty()) {
    app.channels.erase(it);
    return;
  }
  Frame left =
      MakeFrame(Json{{"op", op::kUserUnsubscribed}, {"channel", channel}, {"user", c.user}});
  for (ConnId sub : subs) out_.Send(sub, left);
}

void ChatService::MemberLeft(const std::string& user, const std::string& room) {
  auto member = byMember_.find(user);
  if (member == byMember_.end()) return;
  for (ConnId id : member->second) {
    Client& c = clients_.at(id);
    // Names are collected first, since Unsubscribe erases from the c.channels being walked.
    std::vector<std::string> gone;
    for (const Sub& s : c.channels)
      if (s.room == room) gone.push_back(s.name);
    if (gone.empty()) continue;
    App& app = apps_[c.appKey];
    for (const auto& ch : gone) Unsubscribe(id, c, app, ch);
    out_.Send(id, Json{{"op", op::kUnsubscribed}, {"channels", gone}});
  }
}

void ChatService::OnGone(ConnId id, ps::Micros) {
  auto it = clients_.find(id);
  // A connection that never completed Hello has nothing to undo.
  if (it == clients_.end()) return;
  Client& c = it->second;
  auto appIt = apps_.find(c.appKey);
  if (appIt != apps_.end()) {
    App& app = appIt->second;
    while (!c.channels.empty()) Unsubscribe(id, c, app, c.channels.front().name);
    auto userIt = app.users.find(c.user);
    if (userIt != app.users.end() && userIt->second == id) app.users.erase(userIt);
    // Must follow the last use of `app`, which this erase destroys.
    if (app.users.empty()) apps_.erase(appIt);
  }
  auto member = byMember_.find(c.roomUser);
  if (member != byMember_.end()) {
    auto& conns = member->second;
    conns.erase(std::remove(conns.begin(), conns.end(), id), conns.end());
    if (conns.empty()) byMember_.erase(member);
  }
  // Comes last because `c` refers into this entry.
  clients_.erase(it);
}

}  // namespace rt
