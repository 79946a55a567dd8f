#include "platform/bus_address.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {
namespace {

bool IsHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsPlain(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '/' ||
         c == '.' || c == '\\' || c == '*';
}

bool IsTransport(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    if (!(std::islower(static_cast<unsigned char>(c)) ||
          std::isdigit(static_cast<unsigned char>(c)) || c == '-')) {
      return false;
    }
  }
  return true;
}

bool IsValue(std::string_view value) {
  if (value.empty())
    return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%') {
      if (i + 2 >= value.size() || !IsHexDigit(value[i + 1]) || !IsHexDigit(value[i + 2]))
        return false;
      i += 2;
    } else if (!IsPlain(value[i])) {
      return false;
    }
  }
  return true;
}

bool IsPair(std::string_view pair) {
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos || equals == 0)
    return false;
  for (char c : pair.substr(0, equals)) {
    if (!IsPlain(c))
      return false;
  }
  return IsValue(pair.substr(equals + 1));
}

bool IsEntry(std::string_view entry) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos || !IsTransport(entry.substr(0, colon)))
    return false;
  std::string_view pairs = entry.substr(colon + 1);
  if (pairs.empty())
    return false;
  while (true) {
    const std::size_t comma = pairs.find(',');
    if (!IsPair(pairs.substr(0, comma)))
      return false;
    if (comma == std::string_view::npos)
      return true;
    pairs.remove_prefix(comma + 1);
  }
}

}  // namespace

bool IsBusAddress(std::string_view address) {
  if (address.empty())
    return false;
  while (true) {
    const std::size_t semicolon = address.find(';');
    if (!IsEntry(address.substr(0, semicolon)))
      return false;
    // A trailing ";" ends the list.
    if (semicolon == std::string_view::npos || semicolon + 1 == address.size())
      return true;
    address.remove_prefix(semicolon + 1);
  }
}

std::string EscapeBusValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (const char c : value) {
    if (IsPlain(c)) {
      escaped += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    }
  }
  return escaped;
}

bool IsBusName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.find('.') == std::string_view::npos)
    return false;
  bool elementStart = true;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (c == '.') {
      if (elementStart)
        return false;
      elementStart = true;
    } else if (letter || (digit && !elementStart)) {
      elementStart = false;
    } else {
      return false;
    }
  }
  return !elementStart;
}

std::string BusObjectPath(std::string_view name) {
  std::string path = "/" + std::string(name);
  std::replace(path.begin(), path.end(), '.', '/');
  return path;
}

}  // namespace platform
