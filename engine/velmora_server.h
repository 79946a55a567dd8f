#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation.h"

namespace engine {

// The registered class name of the Velmora engine's automation server.
inline constexpr char kServerClassName[] = "ZEB2.OLE";

// The engine's automation server: its four methods, called by name on a late-bound object
// with the argument kinds the engine expects. Every call may throw core::Error.
class VelmoraServer {
 public:
  // Creates the server object by its class name; throws core::Error 429 when there is none.
  VelmoraServer();

  // kind by value (16-bit); the result is whatever the engine answers, unconverted.
  platform::Value CreateCommand(std::int16_t kind);
  // Both by reference; the engine keeps the script for the handle.
  void LoadCommand(std::int32_t& handle, std::string& script);
  // Both by reference; the engine writes its reply text into `reply`. True when it ran.
  bool RequestCommand(std::int32_t& handle, std::string& reply);
  // By reference; true when the handle is freed.
  bool DestroyCommand(std::int32_t& handle);
  // Who answered the latest call (see platform::AutomationObject::Answerer).
  std::string Answerer() const { return object_->Answerer(); }

 private:
  std::unique_ptr<platform::AutomationObject> object_;
};

}  // namespace engine
