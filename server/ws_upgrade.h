#pragma once
// The HTTP side of a WebSocket upgrade, without sockets: one request head
// in, the answer to send out. Only a GET of HTTP/1.1 asking for a WebSocket
// on "/room", "/chat" or "/voice", with no body, is upgraded; a body is
// refused (400) since nothing on these paths takes one, another path or a
// plain request gets 404, a missing or malformed key 400, another
// WebSocket version 426. A head that does not parse gets no answer.

#include <string>
#include <string_view>

#include "server/server.h"

namespace rt::wsupgrade {

enum class Outcome { Upgrade, Refused, Malformed };

struct Answer {
  Outcome outcome = Outcome::Malformed;
  std::string response;  // the bytes to send (none when Malformed)
  std::string target;    // the request target as sent, for the log
  bool body = false;     // refused for carrying a body
  ServiceKind service = ServiceKind::Room;
};

// `head` is the request line and the header lines, up to and including the
// empty line that ends them.
Answer Read(std::string_view head);

// The Sec-WebSocket-Accept value for a request's Sec-WebSocket-Key.
std::string AcceptKey(std::string_view key);

}  // namespace rt::wsupgrade
