/*
 * Builds the chat's display strings with functions that keep no state; ChatBatchLine gets each
 * name through ChatSenderName.
 */
#include "session/chat/chat_lines.h"

#include <unicode/utf8.h>

namespace pawnstride {

// "anna_42" gives "anna"; without a "_" find returns npos and the whole id is kept.
std::string ChatSenderName(std::string_view sender) {
  return std::string(sender.substr(0, sender.find('_')));
}

std::string ChatBatchLine(const std::vector<std::string>& senders,
                          const std::vector<std::string>& messages) {
  std::string line;
  for (std::size_t i = 0; i < senders.size(); ++i) {
    // Appended as they stand: a message is never read as a format.
    line += ChatSenderName(senders[i]);
    line += ": ";
    // The senders set the count: one without a matching message still gets "name: , ".
    if (i < messages.size()) line += messages[i];
    line += ", ";
  }
  return line;
}

std::string ChatStatusLine(std::string_view user, int status) {
  return "Status change for: " + std::string(user) + " to: " + std::to_string(status);
}

std::string Truncate(std::string_view value, int maxChars) {
  if (maxChars < 0) maxChars = 0;
  const auto length = static_cast<std::int32_t>(value.size());
  std::int32_t at = 0;
  int count = 0;
  while (at < length && count < maxChars) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(value.data()), at, length,
            c);  // an invalid sequence moves on by one byte
    ++count;
  }
  // Reaching the end means nothing was cut, so a value of exactly maxChars code points gets no
  // dots.
  if (at >= length) return std::string(value);
  return std::string(value.substr(0, static_cast<std::size_t>(at))) + "...";
}

}  // namespace pawnstride
