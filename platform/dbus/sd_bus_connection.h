#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dbus/sd_bus_ptr.h"

namespace platform {

// The outcome of one method call: its reply, or the D-Bus error that it met.
struct BusCallResult {
  SdMessagePtr reply;  // the method return; null when the call failed
  std::string errorName;
  std::string errorMessage;
};

// A call that sd-bus refused before sending it (a negative errno), as the D-Bus error it means:
// a connection that is gone is org.freedesktop.DBus.Error.Disconnected.
BusCallResult CallRefused(int negativeErrno);

// A client connection to a bus, watched from Qt's event loop: its descriptor through socket
// notifiers for the events sd-bus asks for, its next deadline through a timer, and everything
// it has to do processed after each wake-up. Use it from the thread of the Qt application.
class SdBusConnection {
 public:
  // Starts connecting to the bus at `address`, or to the session bus when it is empty (the
  // address in DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in XDG_RUNTIME_DIR). Returns
  // null, with the reason in `why`, when that fails at once. Connecting, authenticating and
  // Hello go on from the event loop, and must be done within `timeoutUs`, which also bounds
  // each call sent without a timeout of its own; a peer that fails or is late closes the
  // connection instead (see ClosedWhy).
  static std::unique_ptr<SdBusConnection> Open(const std::string& address, std::uint64_t timeoutUs,
                                               std::string& why);
  ~SdBusConnection();
  SdBusConnection(const SdBusConnection&) = delete;
  SdBusConnection& operator=(const SdBusConnection&) = delete;

  sd_bus* Bus() const { return bus_.get(); }
  bool IsOpen() const;
  // Why this side closed the connection ("authentication was rejected", ...); empty while it
  // is open, and when the peer closed it.
  const std::string& ClosedWhy() const { return closedWhy_; }

  // Sends `call` and waits for its reply, or for `timeoutUs` to pass, running the event loop
  // meanwhile (see RunEventsUntil). Never throws. A timeout gives
  // org.freedesktop.DBus.Error.NoReply; a connection that is closed, or closes during the wait,
  // gives org.freedesktop.DBus.Error.Disconnected at once, with ClosedWhy as its message where
  // this side closed it.
  BusCallResult Call(sd_bus_message* call, std::uint64_t timeoutUs);

  // Processes whatever sd-bus has to do now (queued messages out, replies and signals in), then
  // watches for what it waits on next. Call it after queueing a message outside Call. A failure
  // that sd-bus reports here (a rejected authentication, a peer that does not speak D-Bus)
  // closes the connection.
  void Update();

 private:
  struct Watch;
  explicit SdBusConnection(SdBusPtr bus);
  void Close(std::string why);

  SdBusPtr bus_;
  std::string closedWhy_;
  std::unique_ptr<Watch> watch_;
};

}  // namespace platform
