#pragma once
// Flat records with public fields, written to JSON in field order and read
// over an existing record: a key that is missing (or null) keeps the field's
// old value, a key of the wrong type fails the whole read.
//
//   struct PlayerRecord { std::string Name; int Level = 0; };
//   PICTORA_JSON_RECORD(PlayerRecord, Name, Level)
//
//   std::string text = ToJson(record);          // {"Name":"...","Level":3}
//   bool ok = FromJson(text, record);            // false: record unchanged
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

namespace platform {

using OrderedJson = nlohmann::ordered_json;

namespace json_detail {

template <typename T>
concept Record = requires(OrderedJson& out, const OrderedJson& in, const T& record, T& target) {
  PictoraJsonWriteRecord(out, record);
  { PictoraJsonReadRecord(in, target) } -> std::same_as<bool>;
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

// Reads `in` into `value`; false on a wrong type or an out-of-range number.
template <typename T>
bool ReadValue(const OrderedJson& in, T& value) {
  if constexpr (Record<T>) {
    return in.is_object() && PictoraJsonReadRecord(in, value);
  } else if constexpr (IsVector<T>::value) {
    if (!in.is_array()) return false;
    T items;
    items.reserve(in.size());
    for (const auto& element : in) {
      typename T::value_type item{};
      if (!ReadValue(element, item)) return false;
      items.push_back(std::move(item));
    }
    value = std::move(items);
    return true;
  } else if constexpr (std::is_enum_v<T>) {  // as its number
    std::underlying_type_t<T> number{};
    if (!ReadValue(in, number)) return false;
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
bool ReadField(const OrderedJson& in, const char* name, T& field) {
  auto found = in.find(name);
  if (found == in.end() || found->is_null()) return true;
  return ReadValue(*found, field);
}

template <typename T>
std::string RecordToJson(const T& record) {
  OrderedJson out = OrderedJson::object();
  PictoraJsonWriteRecord(out, record);
  // Invalid UTF-8 in a text field becomes U+FFFD rather than an exception.
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

template <typename T>
bool RecordFromJson(std::string_view text, T& record) {
  OrderedJson in = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
  if (in.is_discarded() || !in.is_object()) return false;
  T copy = record;
  if (!PictoraJsonReadRecord(in, copy)) return false;
  record = std::move(copy);
  return true;
}

}  // namespace json_detail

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
#define PICTORA_JSON_READ_FIELD(field) \
  if (!::platform::json_detail::ReadField(pictoraJsonIn, #field, pictoraJsonRecord.field)) return false;

// Makes ToJson(const Type&) and FromJson(std::string_view, Type&) work for a
// record type, with its fields in the given order.
#define PICTORA_JSON_RECORD(Type, ...)                                                               \
  [[maybe_unused]] inline void PictoraJsonWriteRecord(::platform::OrderedJson& pictoraJsonOut,       \
                                                      const Type& pictoraJsonRecord) {               \
    PICTORA_JSON_FOR_EACH(PICTORA_JSON_WRITE_FIELD, __VA_ARGS__)                                     \
  }                                                                                                  \
  [[maybe_unused]] inline bool PictoraJsonReadRecord(const ::platform::OrderedJson& pictoraJsonIn,   \
                                                     Type& pictoraJsonRecord) {                      \
    PICTORA_JSON_FOR_EACH(PICTORA_JSON_READ_FIELD, __VA_ARGS__)                                      \
    return true;                                                                                     \
  }                                                                                                  \
  [[maybe_unused]] inline std::string ToJson(const Type& pictoraJsonRecord) {                        \
    return ::platform::json_detail::RecordToJson(pictoraJsonRecord);                                 \
  }                                                                                                  \
  [[maybe_unused]] inline bool FromJson(std::string_view pictoraJsonText, Type& pictoraJsonRecord) { \
    return ::platform::json_detail::RecordFromJson(pictoraJsonText, pictoraJsonRecord);              \
  }
