#pragma once

#include <functional>
#include <string>

namespace platform {

// Lets CreateObject find servers on the D-Bus session bus, after the in-process
// registrations. A class name is the server's well-known name; its object lives at the path
// made of the name's parts ("ZEB2.OLE" -> "/ZEB2/OLE") and its methods in the interface of
// the same name. A name that has an owner, or that the bus can activate from a .service file,
// creates an object; any other name fails with error 429. Every object is its own proxy over
// the process's one bus connection (sd-bus, made at the first engine query); methods are
// called by name, without introspection; a call returns when its reply has come, running the
// event loop meanwhile (see RunEventsUntil). D-Bus error replies become core::Error, matched
// by error name; a connection that is gone gives org.freedesktop.DBus.Error.Disconnected, and
// is replaced by a new one at the next creation of an object. Call from the user-interface
// thread, before the first engine query; calling again drops the connection.
void InstallSessionBusAutomation();

// The same on the bus at `address`, a D-Bus address (see IsBusAddress); empty for the session
// bus. The connection is made at the first engine query; an address with nothing behind it
// fails there, with error 429.
void InstallBusAutomation(const std::string& address);

// InstallBusAutomation(address) for as long as it lives; afterwards no server is found on a bus,
// and the connection is dropped. Destroy it before the application object.
class ScopedBusAutomation {
 public:
  explicit ScopedBusAutomation(const std::string& address);
  ~ScopedBusAutomation();
  ScopedBusAutomation(const ScopedBusAutomation&) = delete;
  ScopedBusAutomation& operator=(const ScopedBusAutomation&) = delete;
};

// How long one engine call may take before it fails with NoReply.
inline constexpr int kBusCallTimeoutMs = 5000;

// How long the query that activates the engine (StartServiceByName) may wait for it to own its
// name: the session bus's own limit for activation, which the bus may make shorter.
inline constexpr int kActivationTimeoutMs = 120000;

// Told `true` when a query starts to wait for the bus to activate an engine, and `false` when
// that wait ends, whichever way. Called on the user-interface thread, from inside the waiting
// query.
using ActivationWatch = std::function<void(bool waiting)>;

// `watch` is told of every activation wait for as long as this lives (one at a time); then no
// one is.
class ScopedActivationWatch {
 public:
  explicit ScopedActivationWatch(ActivationWatch watch);
  ~ScopedActivationWatch();
  ScopedActivationWatch(const ScopedActivationWatch&) = delete;
  ScopedActivationWatch& operator=(const ScopedActivationWatch&) = delete;
};

}  // namespace platform
