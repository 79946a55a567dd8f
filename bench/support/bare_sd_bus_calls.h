#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

// The sd-bus floor of engine queries: the engine's four methods as bare, blocking
// sd_bus_call_method calls to ZEB2.OLE, with the contract's signatures and nothing around them.
namespace bench {

// A session-bus connection of its own, for the bare calls only.
class BareSdBus {
 public:
  BareSdBus() { sd_bus_open_user(&bus_); }
  ~BareSdBus() { sd_bus_close_unref(bus_); }
  BareSdBus(const BareSdBus&) = delete;
  BareSdBus& operator=(const BareSdBus&) = delete;

  // One query as the monitor makes it: create, load, request, destroy. Returns the reply text,
  // empty when a call failed.
  std::string Query(const char* script) {
    sd_bus_message* reply = nullptr;
    std::int32_t handle = 0;
    if (Call("CreateCommand", &reply, "n", std::int16_t{1}) >= 0)
      sd_bus_message_read(reply, "v", "i", &handle);
    reply = sd_bus_message_unref(reply);
    Call("LoadCommand", &reply, "is", handle, script);
    reply = sd_bus_message_unref(reply);
    std::string text;
    if (Call("RequestCommand", &reply, "is", handle, "") >= 0) {
      int ran = 0;
      std::int32_t handleOut = 0;
      const char* replyOut = nullptr;
      if (sd_bus_message_read(reply, "bis", &ran, &handleOut, &replyOut) >= 0)
        text = replyOut;
    }
    reply = sd_bus_message_unref(reply);
    Call("DestroyCommand", &reply, "i", handle);
    sd_bus_message_unref(reply);
    return text;
  }

 private:
  template <typename... Args>
  int Call(const char* method, sd_bus_message** reply, const char* types, Args... args) {
    return sd_bus_call_method(bus_, "ZEB2.OLE", "/ZEB2/OLE", "ZEB2.OLE", method, nullptr, reply,
                              types, args...);
  }

  sd_bus* bus_ = nullptr;
};

}  // namespace bench
