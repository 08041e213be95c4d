/*
 * Builds bus messages through overloads that differ in which of sender, command and payload they
 * fill; a part that an overload does not take keeps its default, which is a null sender, an empty
 * command or an empty payload.
 */
#include "match/bus/rx_msg.h"

namespace pawnstride {

RXMsg RXMsg::Create(ps::Component* sender, MSG_ID msgID, Payload data) {
  RXMsg m;
  m.setSender(sender);
  m.msgID_ = msgID;
  m.data_ = std::move(data);
  return m;
}

RXMsg RXMsg::Create(ps::Component* sender, MSG_ID msgID) {
  RXMsg m;
  m.setSender(sender);
  m.msgID_ = msgID;
  return m;
}

RXMsg RXMsg::Create(ps::Component* sender, MSG_ID msgID, Command command, Payload data) {
  // The argument's type, Payload and not Command, selects the overload with a sender, so only the
  // command remains to be set.
  RXMsg m = Create(sender, msgID, std::move(data));
  m.command_ = std::move(command.text);
  return m;
}

RXMsg RXMsg::Create(MSG_ID msgID, Command command) {
  RXMsg m;
  m.msgID_ = msgID;
  m.command_ = std::move(command.text);
  return m;
}

RXMsg RXMsg::Create(MSG_ID msgID) {
  RXMsg m;
  m.msgID_ = msgID;
  return m;
}

RXMsg RXMsg::Create(MSG_ID msgID, Payload data) {
  RXMsg m;
  m.msgID_ = msgID;
  m.data_ = std::move(data);
  return m;
}

}  // namespace pawnstride
