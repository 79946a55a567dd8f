#pragma once

#include <string>

namespace platform {

// The two engine links behind InstallBusAutomation, each installing its resolver for objects
// outside the process. sd-bus serves the session bus and every local address: it costs less
// than half the CPU of QtDBus per call. But it authenticates only with EXTERNAL (credentials
// passed over a Unix socket) and ANONYMOUS, so a bus reached over TCP, which authenticates
// with DBUS_COOKIE_SHA1, goes through QtDBus (libdbus) instead. Both behave alike to their
// callers: the same errors by name, the same timeout, the same wait with the event loop
// running.
void InstallSdBusAutomation(const std::string& address);
void InstallQtDBusAutomation(const std::string& address);

}  // namespace platform
