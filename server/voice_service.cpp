/*
 * Runs voice channels: logs members in with signed tokens, seats them in channels and relays their
 * audio, text and state to the other participants. Hello fills three tables that must agree:
 * clients by connection, and the connection by account and by user. A seat is likewise recorded
 * twice, in the channel's participant list and in the client's own list; Join writes both and
 * Remove clears both. Malformed input gets a Bad verdict, which is a strike, while most requests
 * that the current state rules out get a Refused one, which draws on the refusal budget.
 */
#include "server/voice_service.h"

#include <algorithm>
#include <functional>

#include "platform/net/base64.h"
#include "platform/net/voice_names.h"

namespace rt {

namespace op = ps::net::op;
namespace vop = ps::net::voice_op;
namespace code = ps::net::code;
using ps::net::ReadBool;
using ps::net::ReadInt;
using ps::net::ReadName;
using ps::net::ReadString;

VoiceService::VoiceService(const Settings& settings, ps::Log& log, Outbox& out,
                           const VoiceTokens& tokens, const Members& members)
    : settings_(settings), log_(log), out_(out), tokens_(tokens), members_(members) {}

namespace {

// The newlines keep the parts apart: app "ab" with version "c" and app "a" with version "bc" would
// otherwise give the same key.
std::string ChannelKey(const VoiceGrant& grant) {
  return grant.app + '\n' + grant.version + '\n' + grant.room;
}

// The member `user` is in the room `room` now.
bool InRoom(const Members& members, const std::string& user, const std::string& room) {
  const std::string* now = members.RoomOf(user);
  return now && *now == room;
}

}  // namespace

VoiceService::~VoiceService() = default;

// Every check comes before the first write, because the server does not call OnGone for a refused
// hello and leftovers would stay in the tables.
Verdict VoiceService::Hello(ConnId id, const Json& body, ps::Micros now) {
  std::string appId, version, token, displayName;
  const std::size_t max = settings_.maxNameBytes;
  if (!ReadName(body, "app", max, false, appId) || !ReadName(body, "version", max, true, version)) {
    return Verdict::Bad(code::kInvalidField, "app id or app version missing or invalid");
  }
  if (!ReadName(body, "name", max, false, displayName)) {
    return Verdict::Bad(code::kInvalidField, "display name missing or invalid");
  }
  if (!ReadString(body, "token", 2048, token))
    return Verdict::Bad(code::kInvalidField, "login token missing");
  std::string why;
  auto grant = tokens_.Check(token, now, why);
  if (!grant || grant->action != ps::net::kVoiceLogin) {
    return Verdict::Bad(code::kInvalidField, grant ? "not a login token" : why);
  }
  // A valid signature is not enough: the member may have left the room since the token was issued.
  if (!InRoom(members_, grant->user, grant->room)) {
    return Verdict::Bad(code::kInvalidField, "the token's member is no longer in its room");
  }
  // A second login with the same account is refused, while one with a new account for the same
  // user replaces the older login below. Using a token again therefore cannot push out the login
  // it made.
  if (accounts_.count(grant->account)) {
    return Verdict::Bad(code::kInvalidField, "the account is logged in already");
  }
  auto older = logins_.find(grant->user);
  if (older != logins_.end()) {
    // Copied out because Disconnect runs OnGone for the old connection before it returns, and that
    // erases the entry `older` points at. Say user u is on connection 5 and logs in on 9: 5 gives
    // up its seats and table entries first, then 9 is stored.
    const ConnId old = older->second;
    log_.Info("voice service: connection " + std::to_string(id) + " replaces connection " +
              std::to_string(old) + ", an earlier login of the same member");
    out_.Disconnect(old, code::kReplaced, "a newer login of this member took over");
  }
  Client& c = clients_[id];
  c.account = grant->account;
  c.user = grant->user;
  c.displayName = displayName;
  accounts_[c.account] = id;
  logins_[c.user] = id;
  out_.Send(id, Json{{"op", op::kWelcome}, {"account", c.account}});
  return Verdict::Ok();
}

// Reached after an accepted hello, so a client is normally found. The lookup keeps a connection
// without one from reaching the handlers, which all take a Client.
Verdict VoiceService::Handle(ConnId id, const std::string& opName, const Json& body,
                             ps::Micros now) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return Verdict::Bad(code::kHelloFirst, "log in first");
  Client& c = it->second;
  if (opName == vop::kAudio) return Audio(id, c, body);
  if (opName == vop::kState) return State(id, c, body);
  if (opName == vop::kText) return Text(id, c, body);
  if (opName == vop::kJoin) return Join(id, c, body, now);
  if (opName == vop::kLeave) return Leave(id, c, body);
  return Verdict::Bad(code::kUnknownOperation, "unknown operation");
}

// at() relies on each participant having a client; OnGone keeps that true by giving up the seats
// before it erases the client.
Json VoiceService::ParticipantJson(const Participant& p) const {
  const Client& c = clients_.at(p.conn);
  return Json{{"account", c.account},
              {"name", c.displayName},
              {"inAudio", p.inAudio},
              {"speaking", p.speaking},
              {"muted", p.muted}};
}

// One encoded frame is shared by all recipients. Pass 0 as `except` to reach everybody, since no
// connection has that id.
void VoiceService::SendToChannel(const Channel& channel, const Frame& frame, ConnId except) {
  for (const Participant& p : channel)
    if (p.conn != except) out_.Send(p.conn, frame);
}

// Goes through the client's own list, so a name reaches a channel only if this client has joined
// it. The pointer is good until the channel is erased, which Remove does when the last participant
// leaves.
VoiceService::Channel* VoiceService::JoinedChannel(Client& c, const std::string& name) {
  auto joined = std::find_if(c.channels.begin(), c.channels.end(),
                             [&](const Joined& j) { return j.name == name; });
  if (joined == c.channels.end()) return nullptr;
  auto it = channels_.find(joined->key);
  return it == channels_.end() ? nullptr : &it->second;
}

Verdict VoiceService::Join(ConnId id, Client& c, const Json& body, ps::Micros now) {
  std::string token;
  if (!ReadString(body, "token", 2048, token))
    return Verdict::Bad(code::kInvalidField, "join token missing");
  bool audio = true;
  if (body.contains("audio") && !ReadBool(body, "audio", audio)) {
    return Verdict::Bad(code::kInvalidField, "audio must be true or false");
  }
  std::string why;
  auto grant = tokens_.Check(token, now, why);
  if (!grant) return Verdict::Refused(code::kInvalidField, why);
  if (grant->action != ps::net::kVoiceJoin)
    return Verdict::Refused(code::kInvalidField, "not a join token");
  // The token must carry the identity this connection logged in with, so a join token passed on to
  // another member does not seat them.
  if (grant->account != c.account || grant->user != c.user)
    return Verdict::Refused(code::kInvalidField, "the token is another account's");
  // Tokens outlive a stay in the room (90 s by default), so the room is asked again at the moment
  // of joining.
  if (!InRoom(members_, c.user, grant->room))
    return Verdict::Refused(code::kNotInRoom, "the member is no longer in the token's room");
  const std::string& name = grant->channel;
  const std::string key = ChannelKey(*grant);
  // Names must be unique within one client because later requests give only the name.
  for (const Joined& j : c.channels) {
    if (j.key == key || j.name == name)
      return Verdict::Refused(code::kAlreadyInRoom, "already in this channel");
  }
  if (c.channels.size() >= static_cast<std::size_t>(settings_.maxChannelsPerUser)) {
    return Verdict::Refused(code::kLimitReached, "too many channels");
  }
  // Creates the channel if it is not there yet, so a return before the participant is added must
  // not leave an empty one behind. The loop below cannot return for an empty channel.
  Channel& channel = channels_[key];
  for (const Participant& p : channel) {
    if (clients_.at(p.conn).user == c.user)
      return Verdict::Refused(code::kAlreadyInRoom, "the member is in this channel already");
  }
  if (channel.size() >= static_cast<std::size_t>(settings_.maxPlayersPerRoom)) {
    // An empty channel can be full only when the limit is 0; the entry just created is then taken
    // back.
    if (channel.empty()) channels_.erase(key);
    return Verdict::Refused(code::kGameFull, "the channel is full");
  }
  // Added before the participant list is built, so the joiner finds itself in it, and back() below
  // is the joiner. It starts neither speaking nor muted.
  channel.push_back({id, audio, false, false});
  // A participant's frames go to its channel's other participants.
  out_.Gather(id, std::hash<std::string>{}(key));
  // The room is kept so that MemberLeft can tell which seats end with it.
  c.channels.push_back({name, key, grant->room});
  Json participants = Json::array();
  for (const Participant& p : channel) participants.push_back(ParticipantJson(p));
  out_.Send(id, Json{{"op", vop::kJoined}, {"channel", name}, {"participants", participants}});
  SendToChannel(channel,
                MakeFrame(Json{{"op", vop::kParticipantAdded},
                               {"channel", name},
                               {"participant", ParticipantJson(channel.back())}}),
                id);
  return Verdict::Ok();
}

// Tells the remaining participants but not the client itself: Leave and MemberLeft send it a
// separate frame, and in OnGone there is no connection left to tell. A name that was not joined is
// ignored.
void VoiceService::Remove(ConnId id, Client& c, const std::string& name) {
  auto joined = std::find_if(c.channels.begin(), c.channels.end(),
                             [&](const Joined& j) { return j.name == name; });
  if (joined == c.channels.end()) return;
  // Looked up before the erase below, which destroys the key.
  auto it = channels_.find(joined->key);
  c.channels.erase(joined);
  if (it == channels_.end()) return;
  Channel& channel = it->second;
  channel.erase(std::remove_if(channel.begin(), channel.end(),
                               [id](const Participant& p) { return p.conn == id; }),
                channel.end());
  SendToChannel(
      channel,
      MakeFrame(Json{{"op", vop::kParticipantRemoved}, {"channel", name}, {"account", c.account}}),
      id);
  // Keeps the rule that no empty channel stays in channels_. `channel` is dangling afterwards.
  if (channel.empty()) channels_.erase(it);
}

// The server calls this when a member leaves a room. The voice login itself stays, so the client
// can join the next room's channel without a new hello.
void VoiceService::MemberLeft(const std::string& user, const std::string& room) {
  auto login = logins_.find(user);
  if (login == logins_.end()) return;
  const ConnId id = login->second;
  Client& c = clients_.at(id);
  // Names are gathered first because Remove erases from the list being walked.
  std::vector<std::string> gone;
  for (const Joined& j : c.channels)
    if (j.room == room) gone.push_back(j.name);
  for (const std::string& name : gone) {
    Remove(id, c, name);
    out_.Send(id, Json{{"op", vop::kLeft}, {"channel", name}});
  }
}

Verdict VoiceService::Leave(ConnId id, Client& c, const Json& body) {
  std::string name;
  if (!ReadName(body, "channel", settings_.maxNameBytes, false, name)) {
    return Verdict::Bad(code::kInvalidField, "channel missing or invalid");
  }
  // Remove would silently ignore an unknown name, so the check is made here to give the client an
  // answer.
  if (!JoinedChannel(c, name)) return Verdict::Refused(code::kNotSubscribed, "not in this channel");
  Remove(id, c, name);
  out_.Send(id, Json{{"op", vop::kLeft}, {"channel", name}});
  return Verdict::Ok();
}

Verdict VoiceService::Text(ConnId, Client& c, const Json& body) {
  std::string name, text;
  if (!ReadName(body, "channel", settings_.maxNameBytes, false, name) ||
      !ReadString(body, "text", settings_.maxTextBytes, text)) {
    return Verdict::Bad(code::kInvalidField, "channel or text missing or invalid");
  }
  Channel* channel = JoinedChannel(c, name);
  if (!channel) return Verdict::Refused(code::kNotSubscribed, "not in this channel");
  // Unlike audio, text is echoed to its sender, since 0 excludes nobody.
  SendToChannel(*channel,
                MakeFrame(Json{{"op", vop::kText},
                               {"channel", name},
                               {"from", c.account},
                               {"name", c.displayName},
                               {"text", text}}),
                0);
  return Verdict::Ok();
}

// The base64 text is relayed as it came; the decoded bytes in scratch_ serve only the validity
// check. seq is passed on without any check of its order. Its bound of 2^40 is ample: at 50 frames
// of 20 ms a second it lasts nearly 700 years.
Verdict VoiceService::Audio(ConnId id, Client& c, const Json& body) {
  std::string name, data;
  std::int64_t seq = 0;
  if (!ReadName(body, "channel", settings_.maxNameBytes, false, name) ||
      !ReadString(body, "data", settings_.maxVoiceFrameBytes, data) ||
      !ReadInt(body, "seq", 0, std::int64_t{1} << 40, seq)) {
    return Verdict::Bad(code::kInvalidField, "channel, seq or data missing or invalid");
  }
  // Checked here once rather than by every listener.
  if (!ps::net::DecodeBase64(data, scratch_))
    return Verdict::Bad(code::kInvalidField, "audio data is not base64");
  Channel* channel = JoinedChannel(c, name);
  // Refused rather than Bad: a client that has just lost its seat through MemberLeft may still
  // have audio on the way, and those frames should not count as strikes at once.
  if (!channel) return Verdict::Refused(code::kNotSubscribed, "not in this channel");
  auto self = std::find_if(channel->begin(), channel->end(),
                           [id](const Participant& p) { return p.conn == id; });
  if (self == channel->end() || !self->inAudio)
    return Verdict::Refused(code::kInvalidField, "joined without audio");
  SendToChannel(*channel,
                MakeFrame(Json{{"op", vop::kAudio},
                               {"channel", name},
                               {"from", c.account},
                               {"seq", seq},
                               {"data", data}}),
                id);
  return Verdict::Ok();
}

Verdict VoiceService::State(ConnId id, Client& c, const Json& body) {
  std::string name;
  if (!ReadName(body, "channel", settings_.maxNameBytes, false, name)) {
    return Verdict::Bad(code::kInvalidField, "channel missing or invalid");
  }
  Channel* channel = JoinedChannel(c, name);
  if (!channel) return Verdict::Refused(code::kNotSubscribed, "not in this channel");
  auto self = std::find_if(channel->begin(), channel->end(),
                           [id](const Participant& p) { return p.conn == id; });
  // Starts from the current values, so a field left out keeps its state: a body with just "muted"
  // true leaves speaking as it was. Working on copies also means an invalid field changes nothing.
  bool speaking = self->speaking, muted = self->muted;
  if ((body.contains("speaking") && !ReadBool(body, "speaking", speaking)) ||
      (body.contains("muted") && !ReadBool(body, "muted", muted))) {
    return Verdict::Bad(code::kInvalidField, "speaking and muted must be true or false");
  }
  // Repeating the current state is accepted but not broadcast.
  if (speaking == self->speaking && muted == self->muted) return Verdict::Ok();
  self->speaking = speaking;
  self->muted = muted;
  SendToChannel(*channel,
                MakeFrame(Json{{"op", vop::kParticipantUpdated},
                               {"channel", name},
                               {"participant", ParticipantJson(*self)}}),
                id);
  return Verdict::Ok();
}

// Seats go first, as Remove needs the client's account for the frame it sends; the client goes
// last, since `c` refers into it. Each Remove shortens the list by one, which ends the loop.
void VoiceService::OnGone(ConnId id, ps::Micros) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& c = it->second;
  // A copy: Remove erases the entry the name lives in.
  while (!c.channels.empty()) Remove(id, c, std::string(c.channels.front().name));
  auto account = accounts_.find(c.account);
  // Erased only while it still names this connection, so an entry that belongs to another login is
  // left alone.
  if (account != accounts_.end() && account->second == id) accounts_.erase(account);
  auto login = logins_.find(c.user);
  if (login != logins_.end() && login->second == id) logins_.erase(login);
  clients_.erase(it);
}

}  // namespace rt
