/*
 * Turns realtime frames into checked values and back. Incoming text passes through DecodeFrame,
 * which tests size, then nesting, then parses and finds the operation; the Read functions then
 * pull single fields out of the decoded body, and most assign their output only once every check
 * has passed. Outgoing bodies are filled by the Write functions and serialised by EncodeFrame.
 * ScanRpc and RelayedRpc are a shortcut for remote calls that works on the raw text and depends on
 * the exact bytes EncodeFrame produces, so a change to the key set, key order or spacing of that
 * frame has to be made on both sides. The functions share no mutable state.
 */
#include "platform/net/codec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ps::net {

const char* RpcTargetWireName(RpcTarget target) {
  switch (target) {
    case RpcTarget::All:
      return "all";
    case RpcTarget::Others:
      return "others";
    case RpcTarget::MasterClient:
      return "master";
  }
  // Reached only by a value outside the enumerators, for instance one cast from an integer.
  return "others";
}

// The inverse of RpcTargetWireName, so a new target needs a branch in both. The match is exact and
// case-sensitive, and `out` is untouched on failure.
bool ParseRpcTarget(std::string_view text, RpcTarget& out) {
  if (text == "all") {
    out = RpcTarget::All;
  } else if (text == "others") {
    out = RpcTarget::Others;
  } else if (text == "master") {
    out = RpcTarget::MasterClient;
  } else {
    return false;
  }
  return true;
}

namespace {

// The parser itself copes with deep nesting, but a frame of 16 KiB of '['
// would still cost a deep tree for nothing: nothing we send nests past 4.
bool NestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is consumed blindly, so an escaped quote does not end the
      // string and the second of two backslashes does not start a new escape.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Decoded Fail(const char* error, std::string reason) {
  Decoded d;
  d.error = error;
  d.reason = std::move(reason);
  return d;
}

}  // namespace

// The cheap checks come first: an oversized text is never scanned, and a deeply nested one is
// never parsed.
Decoded DecodeFrame(std::string_view text, std::size_t maxBytes) {
  if (text.size() > maxBytes) {
    return Fail(code::kFrameTooLarge, "frame of " + std::to_string(text.size()) + " bytes, limit " +
                                          std::to_string(maxBytes));
  }
  if (!NestingWithin(text, kMaxFrameDepth)) {
    return Fail(code::kMalformedFrame, "nested deeper than " + std::to_string(kMaxFrameDepth));
  }
  // With exceptions off, a syntax error or invalid UTF-8 yields a discarded value instead of a
  // throw.
  Json body = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return Fail(code::kMalformedFrame, "not JSON");
  if (!body.is_object()) return Fail(code::kMalformedFrame, "not a JSON object");
  auto it = body.find("op");
  if (it == body.end() || !it->is_string()) {
    return Fail(code::kMalformedFrame, "no string field \"op\"");
  }
  Decoded d;
  d.ok = true;
  // Copied before the body is moved, because `it` points into that body.
  d.op = it->get<std::string>();
  d.body = std::move(body);
  return d;
}

// Compact output, with object keys in sorted order because Json keeps its objects in a sorted map.
// ScanRpc matches exactly this layout.
std::string EncodeFrame(const Json& body) {
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool ReadString(const Json& obj, const char* key, std::size_t maxBytes, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return false;
  const auto& s = it->get_ref<const std::string&>();
  if (s.size() > maxBytes) return false;
  out = s;
  return true;
}

bool ReadInt(const Json& obj, const char* key, std::int64_t min, std::int64_t max,
             std::int64_t& out) {
  auto it = obj.find(key);
  // True for signed and unsigned integers but not for floating point, so 3.0 is refused even
  // though its value is whole.
  if (it == obj.end() || !it->is_number_integer()) return false;
  std::int64_t v = 0;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    // An unsigned value above the signed maximum would turn negative in the cast, and
    // 9223372036854775808 could then slip under `max`.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    v = static_cast<std::int64_t>(u);
  } else {
    v = it->get<std::int64_t>();
  }
  if (v < min || v > max) return false;
  out = v;
  return true;
}

bool ReadBool(const Json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool ReadName(const Json& obj, const char* key, std::size_t maxBytes, bool allowEmpty,
              std::string& out) {
  // Read into a local first, so a text that has the right type but fails the name check does not
  // reach `out`.
  std::string value;
  if (!ReadString(obj, key, maxBytes, value) || !IsValidName(value, maxBytes, allowEmpty)) {
    return false;
  }
  out = std::move(value);
  return true;
}

std::string StringOr(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Elements that are not strings are dropped, so an index in the result may differ from the index
// in the frame's array.
std::vector<std::string> StringList(const Json& obj, const char* key) {
  std::vector<std::string> out;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

namespace {

// The length of a format character at `i` that names must not hold: a C1
// control (U+0080 to U+009F) or a bidirectional embedding, override or
// isolate (U+202A to U+202E, U+2066 to U+2069); 0 when there is none.
std::size_t HiddenControlAt(std::string_view text, std::size_t i) {
  // Reads past the end give 0, which matches none of the patterns, so a sequence cut off by the
  // end of the text is never reported.
  auto at = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  unsigned a = at(i), b = at(i + 1), c = at(i + 2);
  if (a == 0xC2 && b >= 0x80 && b <= 0x9F) return 2;
  if (a == 0xE2 && b == 0x80 && c >= 0xAA && c <= 0xAE) return 3;
  if (a == 0xE2 && b == 0x81 && c >= 0xA6 && c <= 0xA9) return 3;
  return 0;
}

}  // namespace

bool IsValidName(std::string_view text, std::size_t maxBytes, bool allowEmpty) {
  if (text.empty()) return allowEmpty;
  if (text.size() > maxBytes) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7f || HiddenControlAt(text, i) != 0) return false;
  }
  return true;
}

std::string LogQuote(std::string_view text, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(std::min(text.size(), maxBytes) + 16);
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    // The limit counts input bytes, not the longer escaped output. At or past it the loop stops
    // only on a byte that starts a character: with a limit of 64, a two-byte character at offsets
    // 63 and 64 is written whole and the cut falls at 65.
    if (i >= maxBytes && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) break;
    auto u = static_cast<unsigned char>(text[i]);
    // Line and paragraph separators (U+2028, U+2029) end a line for a reader
    // that knows them, so they are escaped like the controls.
    const bool separator = u == 0xE2 && i + 2 < text.size() &&
                           static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9);
    if (std::size_t hidden = separator ? 3 : HiddenControlAt(text, i)) {
      // Decode the two or three bytes back to their code point.
      unsigned cp = hidden == 2
                        ? ((u & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu)
                        : ((u & 0x0Fu) << 12) |
                              ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                              (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
      // The loop's own increment covers the last byte of the sequence.
      i += hidden - 1;
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else if (u == '\\') {
      out += "\\\\";
    } else {
      out += static_cast<char>(u);
    }
  }
  if (i < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

bool IsValidMethodName(std::string_view text, std::size_t maxBytes) {
  if (text.empty() || text.size() > maxBytes) return false;
  for (char c : text) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

// Valid UTF-8 as the JSON reader takes it: shortest forms, no surrogates,
// nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or an impossible
    // lead.
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || i + n > text.size()) return false;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Smallest code point allowed for each length, indexed by n. C0 80 decodes to 0 with n = 2,
    // below 0x80, so this overlong form is refused.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Reads `prefix` at `at` and moves past it.
bool Take(std::string_view text, std::size_t& at, std::string_view prefix) {
  if (text.substr(at, prefix.size()) != prefix) return false;
  at += prefix.size();
  return true;
}

// A string without escapes or control characters, its quotes included in
// what `at` moves past; `out` is the inside.
bool TakeText(std::string_view text, std::size_t& at, std::size_t maxBytes, std::string_view& out) {
  if (at >= text.size() || text[at] != '"') return false;
  std::size_t end = at + 1;
  while (end < text.size() && text[end] != '"') {
    auto c = static_cast<unsigned char>(text[end]);
    // A text with an escape would need decoding before its length could be checked, so it is left
    // to the ordinary parser.
    if (c == '\\' || c < 0x20) return false;
    ++end;
  }
  if (end >= text.size()) return false;
  out = text.substr(at + 1, end - at - 1);
  if (out.size() > maxBytes || !IsUtf8(out)) return false;
  at = end + 1;
  return true;
}

// A 32-bit integer in its shortest form.
bool TakeInt(std::string_view text, std::size_t& at) {
  std::size_t i = at;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  std::size_t n = i - digits;
  // Ten digits are enough for any 32-bit value and keep the sum below far from overflow. Leading
  // zeros and "-0" are refused because EncodeFrame would not write an integer that way, and the
  // relay copies these bytes unchanged.
  if (n == 0 || n > 10 || (text[digits] == '0' && (n > 1 || negative))) return false;
  long long v = 0;
  for (std::size_t k = digits; k < i; ++k) v = v * 10 + (text[k] - '0');
  // Negated before the range test, so -2147483648 passes while 2147483648 does not.
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  at = i;
  return true;
}

}  // namespace

// Matches the text strictly left to right, each step advancing `at`. False means only that the
// text is not in this exact shape, so the caller still has to decode it. `out` is written only on
// success, and its views last no longer than the buffer behind `text`.
bool ScanRpc(std::string_view text, std::size_t maxMethodBytes, std::size_t maxTextBytes,
             RawRpc& out) {
  std::size_t at = 0;
  if (!Take(text, at, "{")) return false;
  RawRpc call;
  if (Take(text, at, "\"a\":")) {
    std::size_t start = at;
    std::string_view one, two;
    if (at < text.size() && text[at] == '"') {
      if (!TakeText(text, at, maxTextBytes, one)) return false;
    } else if (Take(text, at, "[")) {
      if (!TakeText(text, at, maxTextBytes, one) || !Take(text, at, ",") ||
          !TakeText(text, at, maxTextBytes, two) || !Take(text, at, "]")) {
        return false;
      }
    } else if (!TakeInt(text, at)) {
      return false;
    }
    // Keeps the quotes or brackets, so an empty text argument is the two characters "" and an
    // empty view can only mean that the field was absent.
    call.args = text.substr(start, at - start);
    if (!Take(text, at, ",")) return false;
  }
  std::string_view target;
  if (!Take(text, at, "\"m\":") || !TakeText(text, at, maxMethodBytes, call.method) ||
      !IsValidMethodName(call.method, maxMethodBytes) ||
      !Take(text, at, ",\"op\":\"rpc\",\"t\":") || !TakeText(text, at, 16, target) ||
      !ParseRpcTarget(target, call.target) || !Take(text, at, "}") || at != text.size()) {
    return false;
  }
  out = call;
  return true;
}

std::string RelayedRpc(const RawRpc& call, int sender) {
  std::string out;
  // The fixed pieces add up to 29 characters and a 32-bit sender needs at most 11, hence 40.
  out.reserve(call.args.size() + call.method.size() + 40);
  out += '{';
  if (!call.args.empty()) {
    out += "\"a\":";
    out += call.args;
    out += ',';
  }
  out += "\"m\":\"";
  out += call.method;
  // The sender replaces the target field: "s" sorts after "op", just as "t" did, so the key order
  // still matches EncodeFrame.
  out += "\",\"op\":\"rpc\",\"s\":";
  out += std::to_string(sender);
  out += '}';
  return out;
}

// An empty payload writes nothing, so the field stays absent; a value already in `body` under "a"
// is not removed.
void WriteArgs(Json& body, const RpcArgs& args) {
  if (const auto* i = std::get_if<std::int32_t>(&args)) {
    body["a"] = *i;
  } else if (const auto* s = std::get_if<std::string>(&args)) {
    body["a"] = *s;
  } else if (const auto* two = std::get_if<TwoTexts>(&args)) {
    body["a"] = Json::array({two->first, two->second});
  }
}

bool ReadArgs(const Json& body, std::size_t maxTextBytes, RpcArgs& out) {
  auto it = body.find("a");
  // An explicit null counts as no payload, the same as an absent field.
  if (it == body.end() || it->is_null()) {
    out = std::monostate{};
    return true;
  }
  if (it->is_number_integer()) {
    std::int64_t v = 0;
    if (!ReadInt(body, "a", std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max(), v)) {
      return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
  }
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    if (s.size() > maxTextBytes) return false;
    out = s;
    return true;
  }
  if (it->is_array() && it->size() == 2 && (*it)[0].is_string() && (*it)[1].is_string()) {
    const auto& a = (*it)[0].get_ref<const std::string&>();
    const auto& b = (*it)[1].get_ref<const std::string&>();
    // The limit applies to each text separately, so a pair may carry twice maxTextBytes in total.
    if (a.size() > maxTextBytes || b.size() > maxTextBytes) return false;
    out = TwoTexts{a, b};
    return true;
  }
  return false;
}

// Takes 64 bits so that a wide value can be tested before it is narrowed to int. ReadState
// enforces the same range.
bool IsValidStateView(std::int64_t view) {
  return view >= 1 && view <= kMaxStateView;
}

void WriteState(Json& body, int view, const std::vector<float>& values) {
  body["v"] = view;
  Json d = Json::array();
  // A NaN or infinity is serialised as null, which ReadState refuses along with the whole frame.
  for (float v : values) d.push_back(v);
  body["d"] = std::move(d);
}

bool ReadState(const Json& body, int& view, std::vector<float>& values) {
  std::int64_t v = 0;
  if (!ReadInt(body, "v", 1, kMaxStateView, v)) return false;
  auto it = body.find("d");
  // The count is checked before the reserve, so the frame cannot dictate a large allocation. An
  // empty array is accepted.
  if (it == body.end() || !it->is_array() || it->size() > kMaxStateValues) return false;
  std::vector<float> read;
  read.reserve(it->size());
  for (const Json& x : *it) {
    if (!x.is_number()) return false;
    const double d = x.get<double>();
    // Tested as a double, because converting a value beyond float range, such as 1e39, is
    // undefined.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    read.push_back(static_cast<float>(d));
  }
  // Both outputs are assigned only here, so a bad element late in the array leaves the caller's
  // previous state intact.
  view = static_cast<int>(v);
  values = std::move(read);
  return true;
}

}  // namespace ps::net
