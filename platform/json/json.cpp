/*
 * Writes and parses JSON text and supplies the non-template parts of record reading. Dump walks a
 * document with a stack of its own and passes leaves and keys to the Append helpers, which all add
 * to one output string. Parse leaves the parsing to nlohmann and turns its exceptions into an
 * error text. When a record does not fit, a codec sets the message through Fail, the enclosing
 * levels add their steps, and ReadError::Text joins the two.
 */
#include "platform/json/json.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ps::json {

namespace {

void AppendFloat(float value, std::string& out) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round trip
  std::string_view text(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  out += text;
  // Without a point or exponent the text would be parsed as an integer. Negative zero comes out as
  // "-0" and becomes "-0.0", which keeps its sign when read back.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <class Int>
void AppendInteger(Int value, std::string& out) {
  // The longest 64-bit values take 20 characters, such as -9223372036854775808, so 24 are enough.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
}

// Length of the valid UTF-8 sequence at text[at], or 0 with `skip` set to
// the maximal invalid subpart (at least 1 byte) that one U+FFFD replaces.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::size_t& skip) {
  // char may be signed, and bytes from 0x80 up would then compare as negative; the cast makes the
  // range tests below valid.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Leads outside these ranges keep length 0: continuation bytes 80..BF, C0 and C1 (only overlong
  // forms) and F5 and above (beyond U+10FFFF).
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  }
  skip = 1;
  if (length == 0) return 0;
  // skip grows with each accepted byte. For E2 82 41 the lead and 82 fit but 41 does not, so skip
  // is 2: one U+FFFD replaces both bytes, and 41 is then read as the letter A.
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const unsigned char c = byte(at + i);
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (c < lo || c > hi) return 0;
    skip = i + 1;
  }
  return length;
}

void AppendString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      std::size_t skip = 0;
      if (std::size_t length = Utf8Sequence(text, at, skip)) {
        out.append(text.substr(at, length));
        at += length;
      } else {
        out += "\xEF\xBF\xBD";  // U+FFFD
        at += skip;
      }
      // at has already moved past the whole sequence, so the ++at at the end of the loop must not
      // run.
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++at;
  }
  out += '"';
}

void AppendScalar(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      AppendInteger(value.get<std::int64_t>(), out);
      break;
    case Json::value_t::number_unsigned:
      AppendInteger(value.get<std::uint64_t>(), out);
      break;
    case Json::value_t::number_float:
      AppendFloat(value.get<float>(), out);
      break;
    case Json::value_t::string:
      AppendString(value.get_ref<const std::string&>(), out);
      break;
    default:
      out += "null";
      break;  // null; binary and discarded never come from records
  }
}

}  // namespace

std::string FormatFloat(float value) {
  std::string out;
  AppendFloat(value, out);
  return out;
}

// Iterative, so that the depth of a document never exhausts the stack.
std::string Dump(const Json& root, Indent indent) {
  const bool pretty = indent == Indent::Pretty;
  // One open, non-empty container and the child to write next. node points into the document, not
  // into the stack.
  struct Frame {
    const Json* node;
    Json::const_iterator next;
  };
  std::vector<Frame> stack;
  std::string out;
  auto newline = [&](std::size_t depth) {
    if (!pretty) return;
    out += '\n';
    out.append(depth * 2, ' ');
  };
  // Scalars and empty containers are finished at once; only a non-empty container gets a frame.
  // That is why an empty one stays on one line as {} or [] even in pretty output.
  auto begin = [&](const Json& value) {
    if (!value.is_object() && !value.is_array()) {
      AppendScalar(value, out);
    } else if (value.empty()) {
      out += value.is_object() ? "{}" : "[]";
    } else {
      out += value.is_object() ? '{' : '[';
      stack.push_back({&value, value.cbegin()});
    }
  };
  begin(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Json& node = *frame.node;
    if (frame.next == node.cend()) {
      // Popping first makes stack.size() the depth of the container itself, so its closing bracket
      // lines up with the line that opened it. frame is dead after the pop, but node refers to the
      // document and stays valid.
      stack.pop_back();
      newline(stack.size());
      out += node.is_object() ? '}' : ']';
      continue;
    }
    if (frame.next != node.cbegin()) out += ',';
    newline(stack.size());
    if (node.is_object()) {
      AppendString(frame.next.key(), out);
      out += pretty ? ": " : ":";
    }
    // The child is fetched and the iterator advanced before begin, since a push there may move the
    // frames; on return to this container the loop then continues with the next child.
    const Json& child = *frame.next;
    ++frame.next;
    begin(child);  // may grow the stack: `frame` is not used after this
  }
  return out;
}

Result<Json> Parse(std::string_view text) {
  Result<Json> result;
  try {
    result.value = Json::parse(text.begin(), text.end());
  } catch (const std::exception& ex) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string_view what = ex.what();
    if (what.starts_with("[json.exception.")) {
      auto close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    result.value = Json();
    result.error = "malformed JSON: " + std::string(what);
  }
  return result;
}

namespace detail {

// Steps were added from the inside out, so they are joined in reverse: ".pinID", "[1]", ".moves"
// give ".moves[1].pinID", and the leading dot is cut. A failure at the top level has no steps and
// shows the message alone.
std::string ReadError::Text() const {
  std::string where;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) where += *it;
  if (where.starts_with('.')) where.erase(0, 1);
  return where.empty() ? message : where + ": " + message;
}

std::string_view KindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer";
    case Json::value_t::number_float:
      return "float";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "unsupported value";
  }
}

// Always returns false, so that a codec can set the message and report failure in one return
// statement.
bool Fail(ReadError& error, std::string_view expected, const Json& found) {
  error.message = "expected " + std::string(expected) + ", found " + std::string(KindName(found));
  return false;
}

bool Codec<float>::Read(const Json& j, float& out, ReadError& e) {
  if (j.is_number_float()) {
    out = j.get<float>();
    return true;
  }
  // Unsigned must be tested before integer, because is_number_integer is true for unsigned values
  // too, and one above the int64 maximum would turn negative in the branch below. Integers that a
  // float cannot hold exactly are rounded, not refused: 16777217 reads as 16777216.
  if (j.is_number_unsigned()) {
    out = static_cast<float>(j.get<std::uint64_t>());
    return true;
  }
  if (j.is_number_integer()) {
    out = static_cast<float>(j.get<std::int64_t>());
    return true;
  }
  return Fail(e, "a number", j);
}

}  // namespace detail

}  // namespace ps::json
