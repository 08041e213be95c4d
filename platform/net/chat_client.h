#pragma once
// Client of the realtime text chat service: connect with an app id, an app
// version and a user id; subscribe and unsubscribe channels; publish to a
// channel (every subscriber gets it, the sender too, in publish order); online
// status with a number and a text; notices when other users subscribe to or
// leave a shared channel. A second connection with the same user id replaces
// the first, which is disconnected with cause Replaced.
//
// Thread: main thread only; every listener callback runs inside Service().
// Operations return false when they are not possible now (not connected, bad
// name); nothing is sent then.

#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/link.h"
#include "platform/net/names.h"
#include "platform/net/transport.h"

namespace ps::net {

class ChatListener {
 public:
  virtual ~ChatListener() = default;
  virtual void OnDisconnected() {}
  virtual void OnConnected() {}
  virtual void OnChatStateChange(ChatState /*state*/) {}
  // Consecutive messages of one channel that arrived since the last Service()
  // come as one batch; senders[i] wrote messages[i].
  virtual void OnGetMessages(const std::string& /*channel*/,
                             const std::vector<std::string>& /*senders*/,
                             const std::vector<std::string>& /*messages*/) {}
  virtual void OnSubscribed(const std::vector<std::string>& /*channels*/,
                            const std::vector<bool>& /*results*/) {}
  virtual void OnUnsubscribed(const std::vector<std::string>& /*channels*/) {}
  virtual void OnStatusUpdate(const std::string& /*user*/, int /*status*/, bool /*gotMessage*/,
                              const std::string& /*message*/) {}
  virtual void OnUserSubscribed(const std::string& /*channel*/, const std::string& /*user*/) {}
  virtual void OnUserUnsubscribed(const std::string& /*channel*/, const std::string& /*user*/) {}
};

class ChatClient : private Link::Handler {
 public:
  // The listener is not owned and must outlive the client.
  ChatClient(ChatListener& listener, TransportFactory factory, Clock& clock, Log& log);
  ~ChatClient() override;
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  void set_link_settings(const LinkSettings& settings) { link_.set_settings(settings); }

  // `userId` is the room member's user id or its room nickname (a name, "_"
  // and the user id); `token` is that member's RoomClient::ChatToken().
  bool Connect(std::string appId, std::string appVersion, std::string userId, std::string token);
  void Disconnect();
  void SimulateConnectionLoss();
  void Service();

  ChatState State() const { return state_; }
  bool CanChat() const { return state_ == ChatState::Connected; }
  DisconnectCause LastDisconnectCause() const { return lastCause_; }
  const std::string& UserId() const { return userId_; }

  bool Subscribe(const std::vector<std::string>& channels);
  bool Unsubscribe(const std::vector<std::string>& channels);
  bool PublishMessage(const std::string& channel, const std::string& message);
  bool SetOnlineStatus(int status, const std::string& message);

 private:
  void OnLinkFrame(const std::string& op, const Json& body) override;
  void OnLinkClosed(DisconnectCause cause) override;
  void SetState(ChatState state);
  void FlushMessages();

  ChatListener& listener_;
  Link link_;
  Log& log_;
  ChatState state_ = ChatState::Disconnected;
  DisconnectCause lastCause_ = DisconnectCause::None;
  std::string userId_;
  // The batch being gathered during one Service().
  std::string batchChannel_;
  std::vector<std::string> batchSenders_, batchMessages_;
};

}  // namespace ps::net
