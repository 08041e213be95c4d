/*
 * Turns calls into JSON frames on a Link, and the frames that come back into listener callbacks,
 * with one state deciding what is possible. Connect opens the link with the hello body, the
 * welcome frame makes the client Connected, and OnLinkClosed brings it back to Disconnected. Chat
 * messages are gathered into a batch rather than passed on one by one. The batch goes out before
 * whatever must follow it, and at the end of Service at the latest.
 */
#include "platform/net/chat_client.h"

namespace ps::net {

namespace {

// Byte limit for a status text. A longer one is reported like a missing one, with gotMessage false
// and an empty message.
constexpr std::size_t kAnySize = 1 << 20;

}  // namespace

ChatClient::ChatClient(ChatListener& listener, TransportFactory factory, Clock& clock, Log& log)
    : listener_(listener), link_(std::move(factory), clock, log, "chat client"), log_(log) {}

ChatClient::~ChatClient() {
  if (link_.active()) link_.Close();
}

// The state is stored before the callback, so a listener that asks State() inside it sees the new
// value. Setting the current state again calls nobody.
void ChatClient::SetState(ChatState state) {
  if (state_ == state) return;
  state_ = state;
  listener_.OnChatStateChange(state);
}

bool ChatClient::Connect(std::string appId, std::string appVersion, std::string userId,
                         std::string token) {
  // Disconnecting is refused as well: a new connection has to wait until OnLinkClosed has set
  // Disconnected.
  if (state_ != ChatState::Disconnected) return false;
  userId_ = std::move(userId);
  lastCause_ = DisconnectCause::None;
  link_.Open(Json{{"op", op::kHello},
                  {"app", appId},
                  {"version", appVersion},
                  {"user", userId_},
                  {"token", std::move(token)}});
  SetState(ChatState::Connecting);
  return true;
}

void ChatClient::Disconnect() {
  if (state_ == ChatState::Disconnected || state_ == ChatState::Disconnecting) return;
  link_.Close();
  SetState(ChatState::Disconnecting);
}

void ChatClient::SimulateConnectionLoss() {
  // The state is left alone here; it changes when the link reports its end through OnLinkClosed.
  link_.Abort();
}

void ChatClient::Service() {
  link_.Service(*this);
  // The last run of messages has no later frame to push it out, so it is delivered here.
  FlushMessages();
}

bool ChatClient::Subscribe(const std::vector<std::string>& channels) {
  if (!CanChat() || channels.empty()) return false;
  return link_.Send(Json{{"op", op::kSubscribe}, {"channels", channels}});
}

bool ChatClient::Unsubscribe(const std::vector<std::string>& channels) {
  if (!CanChat() || channels.empty()) return false;
  return link_.Send(Json{{"op", op::kUnsubscribe}, {"channels", channels}});
}

bool ChatClient::PublishMessage(const std::string& channel, const std::string& message) {
  if (!CanChat()) return false;
  return link_.Send(Json{{"op", op::kPublish}, {"channel", channel}, {"text", message}});
}

bool ChatClient::SetOnlineStatus(int status, const std::string& message) {
  if (!CanChat()) return false;
  return link_.Send(Json{{"op", op::kStatus}, {"status", status}, {"message", message}});
}

void ChatClient::FlushMessages() {
  if (batchSenders_.empty()) return;
  // The batch is moved to locals and the members emptied before the callback, so a listener that
  // calls back into the client finds no batch to deliver twice. The clear calls matter because a
  // moved-from string or vector has no guaranteed content.
  std::string channel = std::move(batchChannel_);
  auto senders = std::move(batchSenders_);
  auto messages = std::move(batchMessages_);
  batchChannel_.clear();
  batchSenders_.clear();
  batchMessages_.clear();
  listener_.OnGetMessages(channel, senders, messages);
}

void ChatClient::OnLinkClosed(DisconnectCause cause) {
  // Messages that came before the end are delivered first. The cause is stored before both
  // callbacks, so either can read LastDisconnectCause().
  FlushMessages();
  lastCause_ = cause;
  log_.Warning("chat client: disconnected: " + std::string(DisconnectCauseName(cause)));
  SetState(ChatState::Disconnected);
  listener_.OnDisconnected();
}

void ChatClient::OnLinkFrame(const std::string& opName, const Json& body) {
  // After Disconnect() further frames are dropped, though a batch gathered earlier is still
  // flushed.
  if (state_ == ChatState::Disconnecting) return;
  if (opName == op::kMessage) {
    std::string channel = StringOr(body, "channel");
    // Only neighbours share a batch: messages for channels a, a, b, a give three callbacks, which
    // keeps the order of arrival across channels.
    if (!batchSenders_.empty() && channel != batchChannel_) FlushMessages();
    batchChannel_ = std::move(channel);
    batchSenders_.push_back(StringOr(body, "sender"));
    batchMessages_.push_back(StringOr(body, "text"));
    return;
  }
  // Everything else keeps its place after the messages before it.
  FlushMessages();
  if (opName == op::kWelcome) {
    if (state_ != ChatState::Connecting) return;
    SetState(ChatState::Connected);
    listener_.OnConnected();
  } else if (opName == op::kSubscribed) {
    auto channels = StringList(body, "channels");
    // Every channel named in the reply is reported as a success, one result per channel.
    std::vector<bool> results(channels.size(), true);
    listener_.OnSubscribed(channels, results);
  } else if (opName == op::kUnsubscribed) {
    listener_.OnUnsubscribed(StringList(body, "channels"));
  } else if (opName == op::kStatus) {
    std::int64_t status = 0;
    // If the field is absent or out of range, status stays 0. The bounds make the later cast to
    // int lossless.
    ReadInt(body, "status", INT32_MIN, INT32_MAX, status);
    std::string message;
    bool gotMessage = ReadString(body, "message", kAnySize, message);
    listener_.OnStatusUpdate(StringOr(body, "user"), static_cast<int>(status), gotMessage, message);
  } else if (opName == op::kUserSubscribed) {
    listener_.OnUserSubscribed(StringOr(body, "channel"), StringOr(body, "user"));
  } else if (opName == op::kUserUnsubscribed) {
    listener_.OnUserUnsubscribed(StringOr(body, "channel"), StringOr(body, "user"));
  } else if (opName == op::kError) {
    log_.Warning("chat client: server error " + StringOr(body, "code") + ": " +
                 StringOr(body, "message"));
  } else {
    log_.Warning("chat client: unknown operation from the server: " + opName);
  }
}

}  // namespace ps::net
