#include "platform/value_conversion.h"

#include <type_traits>

#include "core/error.h"
#include "core/number_text.h"
#include "core/rounding.h"

namespace platform {
namespace {

double ToDouble(const Value& value) {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0.0;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? -1.0 : 0.0;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return core::ReadNumber(v);
        } else {
          return static_cast<double>(v);
        }
      },
      value);
}

}  // namespace

std::int32_t ToInt32(const Value& value) {
  return core::RoundToInt32(ToDouble(value));
}

bool ToBool(const Value& value) {
  if (const bool* b = std::get_if<bool>(&value))
    return *b;
  if (const std::string* text = std::get_if<std::string>(&value)) {
    if (*text == "True")
      return true;
    if (*text == "False")
      return false;
  }
  return ToDouble(value) != 0.0;
}

std::string ToText(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else {
          return core::DecimalText(static_cast<double>(v));
        }
      },
      value);
}

Value ConvertLike(const Value& like, const Value& value) {
  return std::visit(
      [&value](const auto& kind) -> Value {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return value;
        } else if constexpr (std::is_same_v<T, bool>) {
          return ToBool(value);
        } else if constexpr (std::is_same_v<T, std::int16_t>) {
          return core::RoundToInt16(ToDouble(value));
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          return ToInt32(value);
        } else if constexpr (std::is_same_v<T, double>) {
          return ToDouble(value);
        } else {
          return ToText(value);
        }
      },
      like);
}

}  // namespace platform
