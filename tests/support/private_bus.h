#pragma once

#include <sys/types.h>
#include <string>

namespace testsupport {

// The configuration of a private bus, from private_bus.conf.in (the one template that the
// tests, scripts and benchmarks share): listening on `listen`, with only the mechanism `auth`
// (empty: the daemon's own), activating from the folder `services` (empty: nothing).
std::string PrivateBusConfig(const std::string& listen, const std::string& auth,
                             const std::string& services);

// A session bus of the test's own: a dbus-daemon listening on a socket in a fresh temporary
// folder, whose service folder (ServiceDir) the test fills with .service files. The
// constructor points DBUS_SESSION_BUS_ADDRESS at it before anything connects, so every client
// of the process, and every server that the bus activates, uses this bus. The destructor stops
// the daemon and removes the folder. Make it before the first use of the session bus.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& Address() const { return address_; }
  const std::string& ServiceDir() const { return serviceDir_; }
  const std::string& Folder() const { return folder_; }
  // Writes NAME.service so the bus can activate NAME by running `exec`.
  void AddService(const std::string& name, const std::string& exec) const;
  // An `exec` for AddService that stands for an engine slow to start, for as long as the test
  // wants: it runs `program` once OpenGate() has been called, and ends without it, never having
  // started, if that has not happened within 30 s.
  std::string GatedExec(const std::string& program) const;
  void OpenGate() const;
  // Stops the daemon now (a test of what happens when the bus goes away).
  void Stop();

 private:
  std::string folder_;
  std::string serviceDir_;
  std::string address_;
  pid_t daemon_ = -1;
};

}  // namespace testsupport
