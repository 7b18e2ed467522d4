#pragma once
// Flat records with public fields, written to JSON in field order and read
// over an existing record: a key that is missing (or null) keeps the field's
// old value. A peer's answer of the wrong type fails the whole read; what the
// game stored itself is read leniently, a value of the wrong type counting as
// missing, so that one damaged value does not lose the rest.
//
//   struct PlayerRecord { std::string Name; int Level = 0; };
//   PICTORA_JSON_RECORD(PlayerRecord, Name, Level)
//
//   std::string text = ToJson(record);          // {"Name":"...","Level":3}
//   bool ok = FromJson(text, record);            // false: record unchanged
//   ok = FromStoredJson(text, record, "Player"); // false: not a JSON object
//
// StoredJsonReader reads stored JSON that is not a record field by field
// with the same lenient rule.
//
// Use the macro at namespace scope, in the record's own namespace. Fields may
// be int, long long, double, float, bool, std::string, enumerations (as their
// number), other records, and std::vector of any of these.

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/log.h"

namespace platform {

using OrderedJson = nlohmann::ordered_json;

// No record or stored file nests anywhere near this deep; a deeper value is
// dropped while parsing, as copying one recurses as deep as it nests (and
// ordered_json copies a member's value when its object grows).
inline constexpr int kMaxJsonDepth = 64;

// Parses `text`: is_discarded() when it is not JSON. A value nested deeper
// than kMaxJsonDepth is left out and its member holds a discarded value,
// which every reader takes for a wrong one.
inline OrderedJson ParseJson(std::string_view text) {
  auto shallow = [](int depth, OrderedJson::parse_event_t event, OrderedJson&) {
    const bool opens =
        event == OrderedJson::parse_event_t::object_start || event == OrderedJson::parse_event_t::array_start;
    return !opens || depth < kMaxJsonDepth;
  };
  return OrderedJson::parse(text.begin(), text.end(), shallow, false);
}

namespace json_detail {

// How one read meets a value of the wrong type or out of range: a strict read
// fails as a whole; a lenient one notes the value's place ("Levels[2].id") and
// goes on as if the value were missing.
struct Reading {
  explicit Reading(bool lenient = false) : lenient(lenient) {}

  bool lenient;
  std::string place;                  // lenient: where the read is now
  std::vector<std::string> setAside;  // lenient: the places read as missing

  // The value at `place` is wrong: true when the read goes on without it.
  bool SetAside() {
    if (lenient) setAside.push_back(place);
    return lenient;
  }

  // Extends `place` by a field name or an array index while it lives (a
  // strict read has no use for it).
  class Step {
   public:
    Step(Reading& reading, std::string_view name) : reading_(reading), outer_(reading.place.size()) {
      if (!reading_.lenient) return;
      if (outer_ != 0) reading_.place += '.';
      reading_.place += name;
    }
    Step(Reading& reading, std::size_t index) : reading_(reading), outer_(reading.place.size()) {
      if (reading_.lenient) reading_.place += '[' + std::to_string(index) + ']';
    }
    ~Step() { reading_.place.resize(outer_); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    Reading& reading_;
    std::size_t outer_;
  };
};

template <typename T>
concept Record = requires(OrderedJson& out, const OrderedJson& in, const T& record, T& target, Reading& reading) {
  PictoraJsonWriteRecord(out, record);
  { PictoraJsonReadRecord(in, target, reading) } -> std::same_as<bool>;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <typename T>
void WriteValue(OrderedJson& out, const T& value) {
  if constexpr (Record<T>) {
    out = OrderedJson::object();
    PictoraJsonWriteRecord(out, value);
  } else if constexpr (IsVector<T>::value) {
    out = OrderedJson::array();
    for (const auto& item : value) {
      OrderedJson element;
      WriteValue(element, item);
      out.push_back(std::move(element));
    }
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    out = value;
  } else if constexpr (std::is_enum_v<T>) {
    out = static_cast<std::underlying_type_t<T>>(value);
  } else {
    static_assert(sizeof(T) == 0, "unsupported field type in a JSON record");
  }
}

// Reads `in` into `value`; false on a wrong type or an out-of-range number
// (`value` is then unchanged, but for the fields of a record read leniently).
// A lenient read leaves out the wrong elements of an array.
template <typename T>
bool ReadValue(const OrderedJson& in, T& value, Reading& reading) {
  if constexpr (Record<T>) {
    return in.is_object() && PictoraJsonReadRecord(in, value, reading);
  } else if constexpr (IsVector<T>::value) {
    if (!in.is_array()) return false;
    T items;
    items.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      Reading::Step step(reading, i);
      typename T::value_type item{};
      if (ReadValue(in[i], item, reading))
        items.push_back(std::move(item));
      else if (!reading.SetAside())
        return false;
    }
    value = std::move(items);
    return true;
  } else if constexpr (std::is_enum_v<T>) {  // as its number
    std::underlying_type_t<T> number{};
    if (!ReadValue(in, number, reading)) return false;
    value = static_cast<T>(number);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!in.is_boolean()) return false;
    value = in.get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!in.is_string()) return false;
    value = in.get_ref<const std::string&>();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if (in.is_number_unsigned()) {
      auto number = in.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
      value = static_cast<T>(number);
      return true;
    }
    if (in.is_number_integer()) {
      auto number = in.get<std::int64_t>();
      if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          number > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return false;
      value = static_cast<T>(number);
      return true;
    }
    if (in.is_number_float()) {  // 3.0 is an integer, 3.5 is not
      double number = in.get<double>();
      if (!std::isfinite(number) || number != std::trunc(number) ||
          number < static_cast<double>(std::numeric_limits<T>::min()) ||
          number >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        return false;
      value = static_cast<T>(number);
      return true;
    }
    return false;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!in.is_number()) return false;
    // A number beyond the type's range would become infinity (and be
    // written back as null): it is out of range like any other.
    const double number = in.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<T>::max())) return false;
    value = static_cast<T>(number);
    return true;
  } else {
    static_assert(sizeof(T) == 0, "unsupported field type in a JSON record");
  }
}

template <typename T>
bool ReadField(const OrderedJson& in, const char* name, T& field, Reading& reading) {
  auto found = in.find(name);
  if (found == in.end() || found->is_null()) return true;
  Reading::Step step(reading, name);
  return ReadValue(*found, field, reading) || reading.SetAside();
}

template <typename T>
std::string RecordToJson(const T& record) {
  OrderedJson out = OrderedJson::object();
  PictoraJsonWriteRecord(out, record);
  // Invalid UTF-8 in a text field becomes U+FFFD rather than an exception.
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

template <typename T>
bool RecordFromJson(std::string_view text, T& record, Reading& reading) {
  OrderedJson in = ParseJson(text);
  if (in.is_discarded() || !in.is_object()) return false;
  T copy = record;
  if (!PictoraJsonReadRecord(in, copy, reading)) return false;
  record = std::move(copy);
  return true;
}

template <typename T>
bool RecordFromJson(std::string_view text, T& record) {
  Reading strict;
  return RecordFromJson(text, record, strict);
}

}  // namespace json_detail

// Reads JSON the game stored earlier: a value of the wrong type (or out of
// range) counts as missing, so its field keeps the value it had (an array
// loses just that element), and its place is noted for one warning.
class StoredJsonReader {
 public:
  // Reads `object[name]` over `field`; `object` may be any JSON value.
  template <typename T>
  void Field(const OrderedJson& object, const char* name, T& field) {
    static_cast<void>(json_detail::ReadField(object, name, field, reading_));  // a lenient read goes on
  }
  // Reads a whole record over `record`; false (record unchanged) when the
  // text is not a JSON object.
  template <json_detail::Record T>
  [[nodiscard]] bool Record(std::string_view text, T& record) {
    return json_detail::RecordFromJson(text, record, reading_);
  }
  // One warning naming the places read as missing ("Levels[2].id"), if
  // there were any: "<source>: ...".
  void LogSetAside(std::string_view source) const {
    if (reading_.setAside.empty()) return;
    std::string places;
    for (const auto& place : reading_.setAside) places += (places.empty() ? "" : ", ") + place;
    Log::Warning(std::string(source) + ": values of a wrong type or out of range were read as missing: " + places);
  }

 private:
  json_detail::Reading reading_{true};
};

template <json_detail::Record T>
std::string ToJson(const T& record) {
  return json_detail::RecordToJson(record);
}

// Reads over `record`: on malformed JSON, a non-object or a wrong field type
// it returns false and leaves the record as it was.
template <json_detail::Record T>
[[nodiscard]] bool FromJson(std::string_view text, T& record) {
  return json_detail::RecordFromJson(text, record);
}

// Reads a record the game stored over `record` with StoredJsonReader's rule,
// logging the values read as missing under `source`. False only when the
// text is not a JSON object; the record is then unchanged.
template <json_detail::Record T>
[[nodiscard]] bool FromStoredJson(std::string_view text, T& record, std::string_view source) {
  StoredJsonReader reader;
  const bool read = reader.Record(text, record);
  reader.LogSetAside(source);
  return read;
}

}  // namespace platform

#define PICTORA_JSON_PARENS ()
#define PICTORA_JSON_EXPAND(...) \
  PICTORA_JSON_EXPAND4(PICTORA_JSON_EXPAND4(PICTORA_JSON_EXPAND4(PICTORA_JSON_EXPAND4(__VA_ARGS__))))
#define PICTORA_JSON_EXPAND4(...) \
  PICTORA_JSON_EXPAND3(PICTORA_JSON_EXPAND3(PICTORA_JSON_EXPAND3(PICTORA_JSON_EXPAND3(__VA_ARGS__))))
#define PICTORA_JSON_EXPAND3(...) \
  PICTORA_JSON_EXPAND2(PICTORA_JSON_EXPAND2(PICTORA_JSON_EXPAND2(PICTORA_JSON_EXPAND2(__VA_ARGS__))))
#define PICTORA_JSON_EXPAND2(...) \
  PICTORA_JSON_EXPAND1(PICTORA_JSON_EXPAND1(PICTORA_JSON_EXPAND1(PICTORA_JSON_EXPAND1(__VA_ARGS__))))
#define PICTORA_JSON_EXPAND1(...) __VA_ARGS__
#define PICTORA_JSON_FOR_EACH(macro, ...) \
  __VA_OPT__(PICTORA_JSON_EXPAND(PICTORA_JSON_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define PICTORA_JSON_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(PICTORA_JSON_FOR_EACH_AGAIN PICTORA_JSON_PARENS(macro, __VA_ARGS__))
#define PICTORA_JSON_FOR_EACH_AGAIN() PICTORA_JSON_FOR_EACH_STEP

#define PICTORA_JSON_WRITE_FIELD(field) \
  ::platform::json_detail::WriteValue(pictoraJsonOut[#field], pictoraJsonRecord.field);
#define PICTORA_JSON_READ_FIELD(field)                                                                         \
  if (!::platform::json_detail::ReadField(pictoraJsonIn, #field, pictoraJsonRecord.field, pictoraJsonReading)) \
    return false;

// Makes ToJson(const Type&), FromJson(std::string_view, Type&) and
// platform::FromStoredJson work for a record type, with its fields in the
// given order.
#define PICTORA_JSON_RECORD(Type, ...)                                                                       \
  [[maybe_unused]] inline void PictoraJsonWriteRecord(::platform::OrderedJson& pictoraJsonOut,               \
                                                      const Type& pictoraJsonRecord) {                       \
    PICTORA_JSON_FOR_EACH(PICTORA_JSON_WRITE_FIELD, __VA_ARGS__)                                             \
  }                                                                                                          \
  [[maybe_unused]] inline bool PictoraJsonReadRecord(const ::platform::OrderedJson& pictoraJsonIn,           \
                                                     Type& pictoraJsonRecord,                                \
                                                     ::platform::json_detail::Reading& pictoraJsonReading) { \
    PICTORA_JSON_FOR_EACH(PICTORA_JSON_READ_FIELD, __VA_ARGS__)                                              \
    return true;                                                                                             \
  }                                                                                                          \
  [[maybe_unused]] inline std::string ToJson(const Type& pictoraJsonRecord) {                                \
    return ::platform::json_detail::RecordToJson(pictoraJsonRecord);                                         \
  }                                                                                                          \
  [[maybe_unused]] inline bool FromJson(std::string_view pictoraJsonText, Type& pictoraJsonRecord) {         \
    return ::platform::json_detail::RecordFromJson(pictoraJsonText, pictoraJsonRecord);                      \
  }
