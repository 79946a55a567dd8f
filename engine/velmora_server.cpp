#include "engine/velmora_server.h"

#include <array>
#include <utility>

#include "platform/value_conversion.h"

namespace engine {
namespace {

using platform::Argument;
using platform::Value;

// A caller's typed variable seen as an automation variable for one call, written back after.
template <typename T>
class ByReference {
 public:
  explicit ByReference(T& target) : target_(target), variable_(target) {}
  Argument Get() { return Argument::ByReference(variable_); }
  void WriteBack() { target_ = std::move(std::get<T>(variable_)); }

 private:
  T& target_;
  Value variable_;
};

}  // namespace

VelmoraServer::VelmoraServer() : object_(platform::CreateObject(kServerClassName)) {}

Value VelmoraServer::CreateCommand(std::int16_t kind) {
  std::array arguments{Argument::ByValue(kind)};
  return object_->Call("CreateCommand", arguments);
}

void VelmoraServer::LoadCommand(std::int32_t& handle, std::string& script) {
  ByReference handleRef(handle);
  ByReference scriptRef(script);
  std::array arguments{handleRef.Get(), scriptRef.Get()};
  object_->Call("LoadCommand", arguments);
  handleRef.WriteBack();
  scriptRef.WriteBack();
}

bool VelmoraServer::RequestCommand(std::int32_t& handle, std::string& reply) {
  ByReference handleRef(handle);
  ByReference replyRef(reply);
  std::array arguments{handleRef.Get(), replyRef.Get()};
  const bool ran = platform::ToBool(object_->Call("RequestCommand", arguments));
  handleRef.WriteBack();
  replyRef.WriteBack();
  return ran;
}

bool VelmoraServer::DestroyCommand(std::int32_t& handle) {
  ByReference handleRef(handle);
  std::array arguments{handleRef.Get()};
  const bool freed = platform::ToBool(object_->Call("DestroyCommand", arguments));
  handleRef.WriteBack();
  return freed;
}

}  // namespace engine
