#include "platform/dbus/sd_bus_owned_names.h"

#include <utility>

#include "platform/dbus/sd_bus_ptr.h"

namespace platform {

// One remembered name and its match. The watch is the match's user data.
struct SdBusOwnedNames::Watch {
  SdBusOwnedNames* names = nullptr;
  std::string name;
  SdSlotPtr match;
};

SdBusOwnedNames::SdBusOwnedNames(sd_bus* bus) : bus_(bus) {}

SdBusOwnedNames::~SdBusOwnedNames() = default;

bool SdBusOwnedNames::Contains(std::string_view name) const {
  return watches_.find(name) != watches_.end();
}

void SdBusOwnedNames::Add(const std::string& name) {
  if (Contains(name))
    return;
  auto watch = std::make_unique<Watch>();
  watch->names = this;
  watch->name = name;
  // Bus names hold only letters, digits, "_", "-" and ".", so the name needs no quoting.
  const std::string rule =
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
      "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
      name + "'";
  sd_bus_slot* slot = nullptr;
  if (sd_bus_add_match_async(bus_, &slot, rule.c_str(), OnOwnerChanged, OnMatchAdded, watch.get()) <
      0) {
    return;  // not watched, so not remembered: the next creation asks the bus again
  }
  watch->match.reset(slot);
  watches_.emplace(name, std::move(watch));
}

void SdBusOwnedNames::Forget(std::string_view name) {
  // Dropping the slot removes the match; sd-bus keeps a slot alive while its callback runs.
  if (auto found = watches_.find(name); found != watches_.end())
    watches_.erase(found);
}

int SdBusOwnedNames::OnOwnerChanged(sd_bus_message* signal, void* userdata, sd_bus_error*) {
  const char* name = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) < 0)
    return 0;
  auto* watch = static_cast<Watch*>(userdata);
  if (newOwner[0] == '\0' && watch->name == name)
    watch->names->Forget(watch->name);  // destroys the watch: touch nothing after this
  return 0;
}

int SdBusOwnedNames::OnMatchAdded(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* watch = static_cast<Watch*>(userdata);
  if (sd_bus_message_is_method_error(reply, nullptr))
    watch->names->Forget(watch->name);
  return 0;
}

}  // namespace platform
