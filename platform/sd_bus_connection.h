#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sd_bus_ptr.h"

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
  // Connects to the bus at `address`, or to the session bus when it is empty (the address in
  // DBUS_SESSION_BUS_ADDRESS). Returns null, with the reason in `why`, when that fails at once;
  // a peer that fails later closes the connection instead.
  static std::unique_ptr<SdBusConnection> Open(const std::string& address, std::string& why);
  ~SdBusConnection();
  SdBusConnection(const SdBusConnection&) = delete;
  SdBusConnection& operator=(const SdBusConnection&) = delete;

  sd_bus* Bus() const { return bus_.get(); }
  bool IsOpen() const;

  // Sends `call` and waits for its reply, or for `timeoutUs` to pass, running the event loop
  // meanwhile (see RunEventsUntil). Never throws. A timeout gives
  // org.freedesktop.DBus.Error.NoReply; a connection that is closed, or closes during the wait,
  // gives org.freedesktop.DBus.Error.Disconnected.
  BusCallResult Call(sd_bus_message* call, std::uint64_t timeoutUs);

  // Processes whatever sd-bus has to do now (queued messages out, replies and signals in), then
  // watches for what it waits on next. Call it after queueing a message outside Call.
  void Update();

 private:
  struct Watch;
  explicit SdBusConnection(SdBusPtr bus);

  SdBusPtr bus_;
  std::unique_ptr<Watch> watch_;
};

}  // namespace platform
