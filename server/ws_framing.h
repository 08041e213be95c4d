#pragma once
// WebSocket framing on the server side, without sockets: reading the head of
// a client frame (which must be masked) and writing the head of a server
// frame (unmasked). No extensions are negotiated, so the reserved bits must
// be clear. Lengths use the shortest form; a longer one is refused.

#include <cstddef>
#include <cstdint>

namespace rt::wsframe {

enum Opcode : std::uint8_t {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

enum CloseCode : std::uint16_t {
  kCloseNormal = 1000,
  kCloseProtocolError = 1002,
  kCloseTooBig = 1009,
};

struct Head {
  bool fin = false;
  std::uint8_t opcode = 0;
  std::size_t headBytes = 0;  // mask included
  std::uint64_t payloadBytes = 0;
  std::uint8_t mask[4] = {};
};

enum class HeadStatus { Incomplete, Ok, ProtocolError };

// Reads the head at `data`; the payload may not have arrived yet.
HeadStatus ReadClientHead(const std::uint8_t* data, std::size_t size, Head& head);
void Unmask(std::uint8_t* data, std::size_t size, const std::uint8_t mask[4]);

constexpr std::size_t kMaxHeadBytes = 10;
// Writes the head of one final, unmasked frame to `out` (kMaxHeadBytes room)
// and returns its length.
std::size_t WriteServerHead(std::uint8_t opcode, std::size_t payloadBytes, std::uint8_t* out);

}  // namespace rt::wsframe
