#include "platform/dbus/sd_bus_message_values.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "core/error.h"

namespace platform {
namespace {

template <typename T>
T ReadBasic(sd_bus_message* message, char type) {
  T value{};
  if (sd_bus_message_read_basic(message, type, &value) < 0)
    throw core::TypeMismatch();
  return value;
}

// An integer that fits 32 bits as one, any other as the nearest double.
template <typename T>
Value FromWideInteger(T value) {
  if (std::cmp_greater_equal(value, std::numeric_limits<std::int32_t>::min()) &&
      std::cmp_less_equal(value, std::numeric_limits<std::int32_t>::max())) {
    return static_cast<std::int32_t>(value);
  }
  return static_cast<double>(value);
}

}  // namespace

void AppendValue(sd_bus_message* message, const Value& value) {
  const int status = std::visit(
      [message](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return -EINVAL;
        } else if constexpr (std::is_same_v<T, bool>) {
          const int b = v ? 1 : 0;  // sd-bus reads a boolean as an int
          return sd_bus_message_append_basic(message, 'b', &b);
        } else if constexpr (std::is_same_v<T, std::int16_t>) {
          return sd_bus_message_append_basic(message, 'n', &v);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          return sd_bus_message_append_basic(message, 'i', &v);
        } else if constexpr (std::is_same_v<T, double>) {
          return sd_bus_message_append_basic(message, 'd', &v);
        } else {
          // sd-bus takes a C string, so a NUL inside would cut the text short unseen.
          if (std::memchr(v.data(), '\0', v.size()) != nullptr)
            return -EINVAL;
          return sd_bus_message_append_basic(message, 's', v.c_str());  // checks the UTF-8
        }
      },
      value);
  if (status < 0)
    throw core::TypeMismatch();
}

bool ReadNextValue(sd_bus_message* message, Value& value) {
  char type = 0;
  const char* contents = nullptr;
  const int peeked = sd_bus_message_peek_type(message, &type, &contents);
  if (peeked < 0)
    throw core::TypeMismatch();
  if (peeked == 0)
    return false;
  switch (type) {
    case 'b':
      value = ReadBasic<int>(message, 'b') != 0;
      return true;
    case 'n':
      value = ReadBasic<std::int16_t>(message, 'n');
      return true;
    case 'y':
      value = static_cast<std::int32_t>(ReadBasic<std::uint8_t>(message, 'y'));
      return true;
    case 'q':
      value = static_cast<std::int32_t>(ReadBasic<std::uint16_t>(message, 'q'));
      return true;
    case 'i':
      value = ReadBasic<std::int32_t>(message, 'i');
      return true;
    case 'u':
      value = FromWideInteger(ReadBasic<std::uint32_t>(message, 'u'));
      return true;
    case 'x':
      value = FromWideInteger(ReadBasic<std::int64_t>(message, 'x'));
      return true;
    case 't':
      value = FromWideInteger(ReadBasic<std::uint64_t>(message, 't'));
      return true;
    case 'd':
      value = ReadBasic<double>(message, 'd');
      return true;
    case 's':
    case 'o':
    case 'g':
      value = std::string(ReadBasic<const char*>(message, type));
      return true;
    case 'v': {
      if (sd_bus_message_enter_container(message, 'v', contents) < 0)
        throw core::TypeMismatch();
      if (!ReadNextValue(message, value))
        throw core::TypeMismatch();
      if (sd_bus_message_exit_container(message) < 0)
        throw core::TypeMismatch();
      return true;
    }
    default:
      throw core::TypeMismatch();
  }
}

}  // namespace platform
