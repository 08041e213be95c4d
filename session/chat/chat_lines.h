#pragma once
// The chat's texts as plain values: transcript lines of a message batch,
// join and status lines, and the mini popup's cut. Every value is copied as
// it stands (no value is ever read as a format or as markup).

#include <string>
#include <string_view>
#include <vector>

namespace pawnstride {

// A sender id cut before its first "_" (the nickname's entered name).
std::string ChatSenderName(std::string_view sender);
// One transcript line for a batch: "name: text, " per message, in order
// (without the line break).
std::string ChatBatchLine(const std::vector<std::string>& senders,
                          const std::vector<std::string>& messages);
// "Status change for: <user> to: <status>".
std::string ChatStatusLine(std::string_view user, int status);
// The first `maxChars` code points of `value` and "..." when it is longer;
// else `value` unchanged. Invalid UTF-8 counts byte by byte.
std::string Truncate(std::string_view value, int maxChars);

}  // namespace pawnstride
