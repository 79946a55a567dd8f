#include "platform/dbus/bus_address.h"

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
    } else if (!IsPlain(value[i]) && value[i] != '@') {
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

std::optional<RemoteHost> ParseRemoteHost(std::string_view text, std::string& why) {
  RemoteHost remote;
  std::string_view rest = text;
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    remote.user = rest.substr(0, at);
    rest.remove_prefix(at + 1);
  }
  bool hasPort = false;
  if (!rest.empty() && rest.front() == '[') {  // [IPv6] or [IPv6]:PORT
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || (close + 1 < rest.size() && rest[close + 1] != ':')) {
      why = "'" + std::string(text) + "' has no ']' before its port";
      return std::nullopt;
    }
    remote.host = rest.substr(1, close - 1);
    hasPort = close + 1 < rest.size();
    if (hasPort)
      remote.port = rest.substr(close + 2);
  } else if (const std::size_t colon = rest.find(':');
             colon != std::string_view::npos &&
             rest.find(':', colon + 1) == std::string_view::npos) {
    remote.host = rest.substr(0, colon);
    remote.port = rest.substr(colon + 1);
    hasPort = true;
  } else {
    remote.host = rest;  // a plain name, or an IPv6 address without a port
  }
  // ssh reads a destination that begins with "-" as an option.
  const auto usable = [](const std::string& part) {
    return !part.empty() && part.front() != '-' &&
           std::none_of(part.begin(), part.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
  };
  if (at != std::string_view::npos && !usable(remote.user)) {
    why = "'" + remote.user + "' is not a user name";
    return std::nullopt;
  }
  if (!usable(remote.host)) {
    why = "'" + remote.host + "' is not a host name";
    return std::nullopt;
  }
  if (hasPort) {
    const bool digits = !remote.port.empty() && remote.port.size() <= 5 &&
                        std::all_of(remote.port.begin(), remote.port.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(remote.port) < 1 || std::stoi(remote.port) > 65535) {
      why = "'" + remote.port + "' is not a port number";
      return std::nullopt;
    }
  }
  return remote;
}

std::vector<std::string> SshCommand(const RemoteHost& remote,
                                    const std::vector<std::string>& command) {
  std::vector<std::string> argv{"ssh", "-xT"};
  if (!remote.port.empty()) {
    argv.push_back("-p");
    argv.push_back(remote.port);
  }
  // After "--" nothing is read as an option, whatever the destination looks like.
  argv.push_back("--");
  argv.push_back(remote.user.empty() ? remote.host : remote.user + "@" + remote.host);
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

std::string RemoteBusAddress(const RemoteHost& remote, std::string_view uid) {
  const std::vector<std::string> argv = SshCommand(
      remote,
      {"systemd-stdio-bridge", "--bus-path=unix:path=/run/user/" + std::string(uid) + "/bus"});
  std::string address = "unixexec:path=ssh";
  for (std::size_t i = 1; i < argv.size(); ++i)
    address += ",argv" + std::to_string(i) + "=" + EscapeBusValue(argv[i]);
  return address;
}

bool IsUserId(std::string_view text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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
