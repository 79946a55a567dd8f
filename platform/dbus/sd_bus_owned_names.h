#pragma once

#include <systemd/sd-bus.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Names on one bus known to have an owner, so that creating an object of a running server costs
// no call to the bus daemon. A name is remembered together with a match on its
// NameOwnerChanged (arg0 = the name), added without waiting for the daemon's answer, and
// forgotten when that signal says the owner left, when the match cannot be added, or when the
// caller says so (a call that found no owner). The signals arrive while the connection is
// processed. Must not outlive the connection it was made for.
class SdBusOwnedNames {
 public:
  explicit SdBusOwnedNames(sd_bus* bus);
  ~SdBusOwnedNames();
  SdBusOwnedNames(const SdBusOwnedNames&) = delete;
  SdBusOwnedNames& operator=(const SdBusOwnedNames&) = delete;

  bool Contains(std::string_view name) const;
  // `name` must be a valid bus name. Queues the match on the connection; it leaves with the
  // connection's next processing.
  void Add(const std::string& name);
  void Forget(std::string_view name);

 private:
  struct Watch;
  static int OnOwnerChanged(sd_bus_message* signal, void* userdata, sd_bus_error*);
  static int OnMatchAdded(sd_bus_message* reply, void* userdata, sd_bus_error*);

  sd_bus* bus_;
  std::map<std::string, std::unique_ptr<Watch>, std::less<>> watches_;
};

}  // namespace platform
