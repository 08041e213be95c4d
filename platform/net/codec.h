#pragma once
// The wire codec shared by the realtime server and its clients: one JSON
// object per WebSocket text frame, its operation named by "op". Every name
// that travels on the wire is declared here, once.
//
// Decoding is the boundary check for peer input: a frame that is too large,
// not UTF-8 JSON, nested too deep, not an object or without a string "op" is
// refused with a reason. Field readers refuse wrong types and oversized texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ps::net {

using Json = nlohmann::json;

namespace op {
// Both services, both directions.
inline constexpr const char* kHello = "hello";
inline constexpr const char* kWelcome = "welcome";
inline constexpr const char* kPing = "ping";
inline constexpr const char* kPong = "pong";
inline constexpr const char* kBye = "bye";
inline constexpr const char* kError = "error";
inline constexpr const char* kClosing = "closing";
// Room service.
inline constexpr const char* kNick = "nick";
inline constexpr const char* kJoinLobby = "join_lobby";
inline constexpr const char* kLobbyJoined = "lobby_joined";
inline constexpr const char* kLeaveLobby = "leave_lobby";
inline constexpr const char* kLobbyLeft = "lobby_left";
inline constexpr const char* kRoomList = "room_list";
inline constexpr const char* kJoin = "join";
inline constexpr const char* kCreate = "create";
inline constexpr const char* kJoinOrCreate = "join_or_create";
inline constexpr const char* kJoined = "joined";
inline constexpr const char* kJoinFailed = "join_failed";
inline constexpr const char* kLeave = "leave";
inline constexpr const char* kLeft = "left";
inline constexpr const char* kSetRoom = "set_room";
inline constexpr const char* kRoomChanged = "room_changed";
inline constexpr const char* kPlayerEntered = "player_entered";
inline constexpr const char* kPlayerLeft = "player_left";
inline constexpr const char* kPlayerNick = "player_nick";
inline constexpr const char* kRpc = "rpc";
inline constexpr const char* kState = "state";
// Text chat service.
inline constexpr const char* kSubscribe = "subscribe";
inline constexpr const char* kSubscribed = "subscribed";
inline constexpr const char* kUnsubscribe = "unsubscribe";
inline constexpr const char* kUnsubscribed = "unsubscribed";
inline constexpr const char* kPublish = "publish";
inline constexpr const char* kMessage = "msg";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kUserSubscribed = "user_subscribed";
inline constexpr const char* kUserUnsubscribed = "user_unsubscribed";
}  // namespace op

// Error and closing codes ("code" of error, join_failed and closing frames).
namespace code {
inline constexpr const char* kMalformedFrame = "MalformedFrame";
inline constexpr const char* kFrameTooLarge = "FrameTooLarge";
inline constexpr const char* kUnknownOperation = "UnknownOperation";
inline constexpr const char* kInvalidField = "InvalidField";
inline constexpr const char* kRateLimited = "RateLimited";
inline constexpr const char* kHelloFirst = "HelloFirst";
inline constexpr const char* kAlreadyConnected = "AlreadyConnected";
inline constexpr const char* kNotInRoom = "NotInRoom";
inline constexpr const char* kAlreadyInRoom = "AlreadyInRoom";
inline constexpr const char* kNotMaster = "NotMaster";
inline constexpr const char* kGameDoesNotExist = "GameDoesNotExist";
inline constexpr const char* kGameFull = "GameFull";
inline constexpr const char* kGameClosed = "GameClosed";
inline constexpr const char* kGameIdAlreadyExists = "GameIdAlreadyExists";
inline constexpr const char* kRoomLimit = "RoomLimit";
inline constexpr const char* kLimitReached = "LimitReached";
inline constexpr const char* kNotSubscribed = "NotSubscribed";
// Closing codes.
inline constexpr const char* kTooManyBadFrames = "TooManyBadFrames";
inline constexpr const char* kKeepAliveTimeout = "KeepAliveTimeout";
inline constexpr const char* kReplaced = "Replaced";
inline constexpr const char* kServerFull = "ServerFull";
inline constexpr const char* kServerShutdown = "ServerShutdown";
inline constexpr const char* kSlowConsumer = "SlowConsumer";
inline constexpr const char* kInvalidHello = "InvalidHello";
}  // namespace code

// Remote-call targets on the wire: "all", "others", "master".
enum class RpcTarget { All, Others, MasterClient };
const char* RpcTargetWireName(RpcTarget target);
bool ParseRpcTarget(std::string_view text, RpcTarget& out);

// A remote call's payload: nothing, one 32-bit integer, one text, or two texts.
// On the wire as field "a": absent, a number, a string, or [string, string].
using TwoTexts = std::pair<std::string, std::string>;
using RpcArgs = std::variant<std::monostate, std::int32_t, std::string, TwoTexts>;

struct Decoded {
  bool ok = false;
  Json body;           // the frame's object when ok
  std::string op;      // its "op" when ok
  std::string error;   // a code from `code` when not ok
  std::string reason;  // human-readable detail when not ok
};

inline constexpr int kMaxFrameDepth = 6;

// The largest frame the realtime server sends (a room list, a joined frame,
// a relayed call); clients read frames up to this size.
inline constexpr std::size_t kMaxServerFrameBytes = 1 << 20;

// Outside input made fit for one log line: control characters (C0, DEL,
// C1) written as \xHH, a backslash as \\, cut at maxBytes (at a character
// boundary) with "..." and the full length after it.
std::string LogQuote(std::string_view text, std::size_t maxBytes = 64);

Decoded DecodeFrame(std::string_view text, std::size_t maxBytes);

// Never throws: texts that are not valid UTF-8 are written with U+FFFD.
std::string EncodeFrame(const Json& body);

// Field readers: false when the field is absent or has the wrong type or
// size; `out` is then left unchanged.
bool ReadString(const Json& obj, const char* key, std::size_t maxBytes, std::string& out);
bool ReadInt(const Json& obj, const char* key, std::int64_t min, std::int64_t max,
             std::int64_t& out);
bool ReadBool(const Json& obj, const char* key, bool& out);

// A string field that passes IsValidName.
bool ReadName(const Json& obj, const char* key, std::size_t maxBytes, bool allowEmpty,
              std::string& out);
// Lenient readers for frames from our own server: absent or mistyped fields
// read as empty.
std::string StringOr(const Json& obj, const char* key);
std::vector<std::string> StringList(const Json& obj, const char* key);

// A name (room, nickname, user id, channel, property key): at most maxBytes,
// valid UTF-8 without control characters (C0, DEL, C1) and without the
// bidirectional embedding, override and isolate controls (U+202A to U+202E,
// U+2066 to U+2069), which would let one name pass for another. Empty
// allowed only with allowEmpty.
bool IsValidName(std::string_view text, std::size_t maxBytes, bool allowEmpty = false);
// A remote-call method name: 1..maxBytes of [A-Za-z0-9_].
bool IsValidMethodName(std::string_view text, std::size_t maxBytes);

// A remote call read without building a document, for the server's relay:
// only the one shape our clients write, {"a":A,"m":"M","op":"rpc","t":"T"}
// (keys sorted, no spaces, "a" optional) with A a canonical 32-bit integer,
// a text or two texts free of escapes and control characters. The views
// point into the scanned text.
struct RawRpc {
  std::string_view method;
  RpcTarget target = RpcTarget::Others;
  std::string_view args;  // A as it stands; empty when absent
};
// True when `text` is such a call and passes every check DecodeFrame,
// IsValidMethodName and ReadArgs make; false sends it the ordinary way,
// which then accepts or refuses it.
bool ScanRpc(std::string_view text, std::size_t maxMethodBytes, std::size_t maxTextBytes,
             RawRpc& out);
// The relayed call, byte for byte what EncodeFrame writes for it:
// {"a":A,"m":"M","op":"rpc","s":SENDER}.
std::string RelayedRpc(const RawRpc& call, int sender);

void WriteArgs(Json& body, const RpcArgs& args);
// Reads field "a"; texts longer than maxTextBytes are refused.
bool ReadArgs(const Json& body, std::size_t maxTextBytes, RpcArgs& out);

// Observed state: a view id from 1 and at most kMaxStateValues finite
// numbers (a pose: position, then rotation), as fields "v" and "d".
inline constexpr std::size_t kMaxStateValues = 16;
inline constexpr std::int64_t kMaxStateView = 1'000'000;
bool IsValidStateView(std::int64_t view);
void WriteState(Json& body, int view, const std::vector<float>& values);
// False for a missing or out-of-range view, a "d" that is not an array of
// at most kMaxStateValues finite numbers (within float range).
bool ReadState(const Json& body, int& view, std::vector<float>& values);

}  // namespace ps::net
