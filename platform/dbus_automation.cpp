#include "platform/dbus_automation.h"

#include "platform/bus_address.h"
#include "platform/bus_links.h"

namespace platform {

void InstallBusAutomation(const std::string& address) {
  if (IsTcpBusAddress(address)) {
    InstallQtDBusAutomation(address);
  } else {
    InstallSdBusAutomation(address);
  }
}

void InstallSessionBusAutomation() {
  InstallBusAutomation({});
}

}  // namespace platform
