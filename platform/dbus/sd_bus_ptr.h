#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace platform {

// Owning pointers to sd-bus objects: each drops its reference when it goes. A connection is
// closed without flushing, so that a peer that stopped reading cannot hold the process up.
struct SdBusUnref {
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

using SdBusPtr = std::unique_ptr<sd_bus, SdBusUnref>;
using SdMessagePtr = std::unique_ptr<sd_bus_message, SdBusUnref>;
using SdSlotPtr = std::unique_ptr<sd_bus_slot, SdBusUnref>;

}  // namespace platform
