#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether `address` is a well-formed D-Bus address, such as "unix:path=/run/user/1000/bus" or
// "tcp:host=127.0.0.1,port=4711": one or more entries separated by ";", each a transport name
// of lower-case letters, digits and "-", a ":", and "key=value" pairs separated by ",". Keys
// are non-empty, and a value holds only the characters D-Bus leaves unescaped
// (-0-9A-Za-z_/.\*), "@" (which sd-bus takes as it is, so "user@host" needs no "%40") and
// "%XX" escapes; at least one pair is needed. Whether anything answers
// at that address is not checked.
bool IsBusAddress(std::string_view address);

// `value` written as a value of a D-Bus address: every byte but -0-9A-Za-z_/.\* as "%XX".
std::string EscapeBusValue(std::string_view value);

// A machine reached through ssh, from "[USER@]HOST[:PORT]" (an IPv6 address in brackets:
// "[::1]:2222"). Empty user and port: ssh's own defaults.
struct RemoteHost {
  std::string user;
  std::string host;
  std::string port;
};

// Reads "[USER@]HOST[:PORT]". Null, with the reason in `why`, for an empty user or host, a user
// or host that begins with "-" (ssh would read it as an option), one with blanks or control
// characters, or a port that is not a number from 1 to 65535.
std::optional<RemoteHost> ParseRemoteHost(std::string_view text, std::string& why);

// The command that runs `command` on `remote` through ssh, one argument per element:
// ssh -xT [-p PORT] -- [USER@]HOST COMMAND...
std::vector<std::string> SshCommand(const RemoteHost& remote,
                                    const std::vector<std::string>& command);

// The address of the session bus of user `uid` (a number) on `remote`, reached the way
// systemd's own tools do: ssh runs systemd-stdio-bridge there, which joins its standard input
// and output to the bus at /run/user/UID/bus. A "unixexec:" address, every value escaped.
std::string RemoteBusAddress(const RemoteHost& remote, std::string_view uid);

// Whether `text` is a user id: a decimal number of at most 10 digits.
bool IsUserId(std::string_view text);

// Whether `name` (an automation class name) serves as a bus name, an interface name and, dots
// made slashes, an object path: two or more elements separated by ".", each of letters,
// digits and "_", not starting with a digit; 255 characters at most.
bool IsBusName(std::string_view name);

// The object path of an automation class name on the bus: "ZEB2.OLE" -> "/ZEB2/OLE".
std::string BusObjectPath(std::string_view name);

}  // namespace platform
