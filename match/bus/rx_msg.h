#pragma once
// A message of the in-process bus. Created anew for every publish and not
// kept by the bus; handlers may keep its payload. Delivery is synchronous
// through the device's broker (see platform/scene/broker.h):
//
//   RXMsg::Publish(device, RXMsg::Create(this, MSG_ID::CC_SEND_DICEFACE_NUMBER, face));
//   Subscribe<RXMsg>([this](const RXMsg& m) { if (m.msgID() == ...) ... });
//
// The free-text `command` is a distinct type (RXMsg::Command) so that a text
// payload such as "Wrong Answer" can never land in `command` by overload
// resolution.

#include <any>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "match/bus/msg_id.h"
#include "platform/scene/device.h"

namespace pawnstride {

// An optional payload value of any type. Texts are held as std::string
// (a string literal given as a payload becomes a std::string).
class Payload {
 public:
  Payload() = default;
  Payload(const char* text) : value_(std::string(text ? text : "")) {}
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Payload> &&
                                              !std::is_same_v<std::decay_t<T>, const char*>>>
  Payload(T&& value) : value_(std::forward<T>(value)) {}

  bool empty() const { return !value_.has_value(); }
  // The payload as T, or nullptr when it is empty or of another type.
  template <class T>
  const T* As() const {
    return std::any_cast<T>(&value_);
  }

 private:
  std::any value_;
};

class RXMsg {
 public:
  struct Command {
    std::string text;
  };

  RXMsg() = default;

  static RXMsg Create(ps::Component* sender, MSG_ID msgID, Payload data);
  static RXMsg Create(ps::Component* sender, MSG_ID msgID);
  static RXMsg Create(ps::Component* sender, MSG_ID msgID, Command command, Payload data);
  static RXMsg Create(MSG_ID msgID, Command command);
  static RXMsg Create(MSG_ID msgID);
  static RXMsg Create(MSG_ID msgID, Payload data);

  // Publishes on the device's broker; returns after every handler ran.
  static void Publish(ps::Device& device, const RXMsg& msg) { device.broker().Publish(msg); }

  ps::Component* sender() const { return sender_.get(); }
  void setSender(ps::Component* sender) { sender_ = ps::Ref<ps::Component>(sender); }
  MSG_ID msgID() const { return msgID_; }
  void setMsgID(MSG_ID id) { msgID_ = id; }
  const Payload& data() const { return data_; }
  void setData(Payload data) { data_ = std::move(data); }
  const std::string& command() const { return command_; }
  void setCommand(std::string command) { command_ = std::move(command); }

 private:
  ps::Ref<ps::Component> sender_;
  MSG_ID msgID_ = MSG_ID::ADD_NEW_USER;
  Payload data_;
  std::string command_;
};

}  // namespace pawnstride
