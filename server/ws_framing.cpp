/*
 * Parses and builds WebSocket frame heads in plain byte buffers, keeping no state between calls.
 * On Incomplete the caller retries from the same first byte with more data. On Ok it waits until
 * payloadBytes have arrived after headBytes, then passes them to Unmask with the head's mask.
 */
#include "server/ws_framing.h"

#include <cstring>

namespace rt::wsframe {

HeadStatus ReadClientHead(const std::uint8_t* data, std::size_t size, Head& head) {
  if (size < 2) return HeadStatus::Incomplete;
  if (data[0] & 0x70) return HeadStatus::ProtocolError;
  head.fin = (data[0] & 0x80) != 0;
  head.opcode = data[0] & 0x0F;
  switch (head.opcode) {
    case kContinuation:
    case kText:
    case kBinary:
    case kClose:
    case kPing:
    case kPong:
      break;
    default:
      return HeadStatus::ProtocolError;
  }
  if (!(data[1] & 0x80)) return HeadStatus::ProtocolError;
  std::uint64_t length = data[1] & 0x7F;
  std::size_t at = 2;
  if (length == 126) {
    if (size < 4) return HeadStatus::Incomplete;
    length = (std::uint64_t{data[2]} << 8) | data[3];
    // A length of 125 sent in this form is refused; 126 is the smallest accepted.
    if (length < 126) return HeadStatus::ProtocolError;
    at = 4;
  } else if (length == 127) {
    if (size < 10) return HeadStatus::Incomplete;
    length = 0;
    for (int i = 2; i < 10; ++i) length = (length << 8) | data[i];
    if (length < 0x10000 || (length >> 63) != 0) return HeadStatus::ProtocolError;
    at = 10;
  }
  // Opcodes with bit 3 set are control frames, which may be neither fragmented nor longer than 125
  // bytes.
  if ((head.opcode & 0x08) && (!head.fin || length > 125)) return HeadStatus::ProtocolError;
  if (size < at + 4) return HeadStatus::Incomplete;
  std::memcpy(head.mask, data + at, 4);
  head.headBytes = at + 4;
  head.payloadBytes = length;
  return HeadStatus::Ok;
}

void Unmask(std::uint8_t* data, std::size_t size, const std::uint8_t mask[4]) {
  std::size_t i = 0;
  // Eight bytes at a time: the mask repeats every four.
  const std::uint8_t twice[8] = {mask[0], mask[1], mask[2], mask[3],
                                 mask[0], mask[1], mask[2], mask[3]};
  std::uint64_t wide;
  std::memcpy(&wide, twice, 8);
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    word ^= wide;
    std::memcpy(data + i, &word, 8);
  }
  // Here i is a multiple of eight, so the mask continues in phase: of 11 bytes, the last three use
  // mask[0] to mask[2].
  for (; i < size; ++i) data[i] ^= mask[i & 3];
}

std::size_t WriteServerHead(std::uint8_t opcode, std::size_t payloadBytes, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(0x80 | opcode);
  if (payloadBytes < 126) {
    out[1] = static_cast<std::uint8_t>(payloadBytes);
    return 2;
  }
  if (payloadBytes <= 0xFFFF) {
    out[1] = 126;
    out[2] = static_cast<std::uint8_t>(payloadBytes >> 8);
    out[3] = static_cast<std::uint8_t>(payloadBytes);
    return 4;
  }
  out[1] = 127;
  auto length = static_cast<std::uint64_t>(payloadBytes);
  // Filled from the last byte back for network order: 65536 ends in 00 01 00 00.
  for (int i = 9; i >= 2; --i) {
    out[i] = static_cast<std::uint8_t>(length);
    length >>= 8;
  }
  return 10;
}

}  // namespace rt::wsframe
