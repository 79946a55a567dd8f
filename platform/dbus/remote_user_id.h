#pragma once

#include <optional>
#include <string>

#include "platform/dbus/bus_address.h"

namespace platform {

// Asks `remote` for the user id that ssh logs in as, once, by running "id -u" there through
// ssh (which must log in without asking: a key or an agent). Waits at most `timeoutMs`. Null,
// with the reason in `why`, when ssh fails, is late, or answers anything but a user id.
std::optional<std::string> AskRemoteUserId(const RemoteHost& remote, int timeoutMs,
                                           std::string& why);

}  // namespace platform
