#pragma once
// JSON records exchanged between devices and stored on disk.
//
// - Json keeps object keys in insertion order (records write their fields in
//   declaration order) and holds numbers as int64 / uint64 / 32-bit float.
// - Dump() is our own writer: a float is written with the shortest digits
//   that read back to the same float (std::to_chars), always with a
//   fractional part or an exponent: 67.0f -> 67.0, 2000.0001f -> 2000.0001,
//   1e-7f -> 1e-07, 1e10f -> 1e+10. NaN and infinities are not JSON and are
//   written as null (they then read back as an error for a float field).
//   Texts are written as UTF-8; invalid UTF-8 bytes become U+FFFD.
//   (nlohmann's own dump is not used: its Grisu2 is not always shortest for
//   floats, e.g. 1.105e9f printed as 1.1049999e+09.)
// - PS_JSON_RECORD(Type, field, ...) after a struct, in the struct's
//   namespace, declares its fields once; key names are the field names.
// - Read<T>(text) never throws: it gives a Result with the value or an error
//   text naming where it went wrong ("moves[1].pinID: expected an integer,
//   found string"). Missing keys keep the value's defaults, unknown keys are
//   ignored, integers are accepted for floats (not the other way round).
//
// Field types: bool, any integer type (range-checked), float, std::string,
// std::optional<T> (null <-> nullopt), std::vector<T>,
// std::map<std::string, T> (keys sorted), OrderedDict<T> (keys in insertion
// order, see ordered_dict.h), and records. double is refused at compile time
// (it would silently lose precision through the float number type).
//
// Thread: any; no shared state.

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/ordered_dict.h"

namespace ps::json {

using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

enum class Indent { Compact, Pretty };  // Pretty: 2 spaces, "key": value

// Shortest round-trip text of a float, with ".0" added when it would
// otherwise read as an integer; "null" for NaN and infinities.
std::string FormatFloat(float value);

// Writes a document; never throws (but for running out of memory).
std::string Dump(const Json& value, Indent indent = Indent::Compact);

template <class T>
struct Result {
  T value{};          // the defaults when reading failed
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Parses one document (any value at top level, e.g. a bare "5").
Result<Json> Parse(std::string_view text);

namespace detail {

// Where reading failed: the innermost reader sets the message, every
// enclosing level adds its step on the way out.
struct ReadError {
  std::string message;
  std::vector<std::string> steps;  // innermost first
  std::string Text() const;
};

std::string_view KindName(const Json& j);
bool Fail(ReadError& error, std::string_view expected, const Json& found);

template <class T>
inline constexpr bool kAlwaysFalse = false;

// Codec<T>::Write(const T&) -> Json; Codec<T>::Read(const Json&, T&, ReadError&) -> bool.
template <class T>
struct Codec {
  static_assert(kAlwaysFalse<T>,
                "ps::json: unsupported field type (use bool, an integer type, float, std::string, "
                "std::optional, std::vector, std::map<std::string, T> or a PS_JSON_RECORD; "
                "not double: records hold 32-bit floats)");
};

struct NoopVisitor {
  template <class V>
  bool operator()(const char*, V&) const {
    return true;
  }
};

template <class T>
concept Record = requires(T& mutableRecord, const T& constRecord) {
  { PsJsonVisitFields(mutableRecord, NoopVisitor{}) } -> std::same_as<bool>;
  { PsJsonVisitFields(constRecord, NoopVisitor{}) } -> std::same_as<bool>;
};

template <>
struct Codec<bool> {
  static Json Write(bool v) { return Json(v); }
  static bool Read(const Json& j, bool& out, ReadError& e) {
    if (!j.is_boolean()) return Fail(e, "a boolean", j);
    out = j.get<bool>();
    return true;
  }
};

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) struct Codec<T> {
  static Json Write(T v) {
    if constexpr (std::is_signed_v<T>) {
      return Json(static_cast<std::int64_t>(v));
    } else {
      return Json(static_cast<std::uint64_t>(v));
    }
  }
  static bool Read(const Json& j, T& out, ReadError& e) {
    if (j.is_number_unsigned()) {
      auto v = j.get<std::uint64_t>();
      if (!std::in_range<T>(v)) return OutOfRange(e, j);
      out = static_cast<T>(v);
      return true;
    }
    if (j.is_number_integer()) {
      auto v = j.get<std::int64_t>();
      if (!std::in_range<T>(v)) return OutOfRange(e, j);
      out = static_cast<T>(v);
      return true;
    }
    return Fail(e, "an integer", j);
  }

 private:
  static bool OutOfRange(ReadError& e, const Json& j) {
    e.message = "integer " + j.dump() + " is out of range";
    return false;
  }
};

template <>
struct Codec<float> {
  static Json Write(float v) { return Json(v); }
  static bool Read(const Json& j, float& out, ReadError& e);
};

template <>
struct Codec<std::string> {
  static Json Write(const std::string& v) { return Json(v); }
  static bool Read(const Json& j, std::string& out, ReadError& e) {
    if (!j.is_string()) return Fail(e, "a string", j);
    out = j.get_ref<const std::string&>();
    return true;
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static Json Write(const std::optional<T>& v) { return v ? Codec<T>::Write(*v) : Json(nullptr); }
  static bool Read(const Json& j, std::optional<T>& out, ReadError& e) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    T value{};
    if (!Codec<T>::Read(j, value, e)) return false;
    out = std::move(value);
    return true;
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Json Write(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(Codec<T>::Write(item));
    return out;
  }
  static bool Read(const Json& j, std::vector<T>& out, ReadError& e) {
    if (!j.is_array()) return Fail(e, "an array", j);
    std::vector<T> items(j.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!Codec<T>::Read(j[i], items[i], e)) {
        e.steps.push_back("[" + std::to_string(i) + "]");
        return false;
      }
    }
    out = std::move(items);
    return true;
  }
};

// Objects from text keys: std::map (keys sorted) and OrderedDict (keys in
// insertion order); both read a repeated key's last value.
template <class Map, class T>
struct ObjectCodec {
  static Json Write(const Map& v) {
    Json out = Json::object();
    for (const auto& [key, item] : v) out[key] = Codec<T>::Write(item);
    return out;
  }
  static bool Read(const Json& j, Map& out, ReadError& e) {
    if (!j.is_object()) return Fail(e, "an object", j);
    Map items;
    for (auto it = j.begin(); it != j.end(); ++it) {
      T value{};
      if (!Codec<T>::Read(it.value(), value, e)) {
        e.steps.push_back("." + it.key());
        return false;
      }
      items[it.key()] = std::move(value);
    }
    out = std::move(items);
    return true;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> : ObjectCodec<std::map<std::string, T>, T> {};

template <class T>
struct Codec<OrderedDict<T>> : ObjectCodec<OrderedDict<T>, T> {};

template <Record T>
struct Codec<T> {
  static Json Write(const T& record) {
    Json out = Json::object();
    PsJsonVisitFields(record, [&out](const char* key, const auto& field) {
      using Field = std::remove_cvref_t<decltype(field)>;
      out[key] = Codec<Field>::Write(field);
      return true;
    });
    return out;
  }
  // Fields missing from the object keep their current (default) values.
  static bool Read(const Json& j, T& out, ReadError& e) {
    if (!j.is_object()) return Fail(e, "an object", j);
    return PsJsonVisitFields(out, [&j, &e](const char* key, auto& field) {
      using Field = std::remove_cvref_t<decltype(field)>;
      auto it = j.find(key);
      if (it == j.end()) return true;
      if (Codec<Field>::Read(*it, field, e)) return true;
      e.steps.push_back(std::string(".") + key);
      return false;
    });
  }
};

}  // namespace detail

template <class T>
Json ToJson(const T& value) {
  return detail::Codec<T>::Write(value);
}

// Reads into `out` (whose current values stand for missing keys). Empty on
// success, else the error; `out` may then be partly overwritten.
template <class T>
std::string FromJson(const Json& j, T& out) {
  detail::ReadError error;
  try {
    if (detail::Codec<T>::Read(j, out, error)) return {};
  } catch (const std::exception& ex) {
    error.message = ex.what();
  }
  return error.Text();
}

template <class T>
std::string Write(const T& value, Indent indent = Indent::Compact) {
  return Dump(ToJson(value), indent);
}

template <class T>
Result<T> Read(std::string_view text) {
  Result<T> result;
  Result<Json> parsed = Parse(text);
  if (!parsed.ok()) {
    result.error = std::move(parsed.error);
    return result;
  }
  try {
    T value{};
    result.error = FromJson(parsed.value, value);
    if (result.ok()) result.value = std::move(value);
  } catch (const std::exception& ex) {  // e.g. out of memory
    result.error = ex.what();
  }
  return result;
}

}  // namespace ps::json

// PS_JSON_RECORD(Type, field1, field2, ...): after the struct, in the
// struct's namespace. Lists the fields in declaration order; key names are
// the field names exactly. Up to 256 fields.
#define PS_JSON_RECORD(Type, ...)                                                                \
  template <class PsJsonVisitor>                                                                 \
  [[maybe_unused]] bool PsJsonVisitFields(const Type& psJsonSelf, PsJsonVisitor&& psJsonVisit) { \
    (void)psJsonSelf;                                                                            \
    (void)psJsonVisit;                                                                           \
    PS_JSON_DETAIL_FOR_EACH(PS_JSON_DETAIL_FIELD, __VA_ARGS__)                                   \
    return true;                                                                                 \
  }                                                                                              \
  template <class PsJsonVisitor>                                                                 \
  [[maybe_unused]] bool PsJsonVisitFields(Type& psJsonSelf, PsJsonVisitor&& psJsonVisit) {       \
    (void)psJsonSelf;                                                                            \
    (void)psJsonVisit;                                                                           \
    PS_JSON_DETAIL_FOR_EACH(PS_JSON_DETAIL_FIELD, __VA_ARGS__)                                   \
    return true;                                                                                 \
  }                                                                                              \
  static_assert(true, "PS_JSON_RECORD needs a trailing semicolon")

#define PS_JSON_DETAIL_FIELD(field) \
  if (!psJsonVisit(#field, psJsonSelf.field)) return false;

// for-each over __VA_ARGS__ (C++20 __VA_OPT__): 4^4 rescans, up to 256 arguments.
#define PS_JSON_DETAIL_PARENS ()
#define PS_JSON_DETAIL_EXPAND(...) \
  PS_JSON_DETAIL_EXPAND4(          \
      PS_JSON_DETAIL_EXPAND4(PS_JSON_DETAIL_EXPAND4(PS_JSON_DETAIL_EXPAND4(__VA_ARGS__))))
#define PS_JSON_DETAIL_EXPAND4(...) \
  PS_JSON_DETAIL_EXPAND3(           \
      PS_JSON_DETAIL_EXPAND3(PS_JSON_DETAIL_EXPAND3(PS_JSON_DETAIL_EXPAND3(__VA_ARGS__))))
#define PS_JSON_DETAIL_EXPAND3(...) \
  PS_JSON_DETAIL_EXPAND2(           \
      PS_JSON_DETAIL_EXPAND2(PS_JSON_DETAIL_EXPAND2(PS_JSON_DETAIL_EXPAND2(__VA_ARGS__))))
#define PS_JSON_DETAIL_EXPAND2(...) \
  PS_JSON_DETAIL_EXPAND1(           \
      PS_JSON_DETAIL_EXPAND1(PS_JSON_DETAIL_EXPAND1(PS_JSON_DETAIL_EXPAND1(__VA_ARGS__))))
#define PS_JSON_DETAIL_EXPAND1(...) __VA_ARGS__
#define PS_JSON_DETAIL_FOR_EACH(macro, ...) \
  __VA_OPT__(PS_JSON_DETAIL_EXPAND(PS_JSON_DETAIL_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define PS_JSON_DETAIL_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(PS_JSON_DETAIL_FOR_EACH_AGAIN PS_JSON_DETAIL_PARENS(macro, __VA_ARGS__))
#define PS_JSON_DETAIL_FOR_EACH_AGAIN() PS_JSON_DETAIL_FOR_EACH_STEP
