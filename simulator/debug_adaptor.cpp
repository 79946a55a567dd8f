#include "simulator/debug_adaptor.h"

#include "simulator/engine_service.h"

namespace velmora {

DebugAdaptor::DebugAdaptor(EngineService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

uint DebugAdaptor::LiveHandles() const {
  return static_cast<uint>(service_->LiveHandles());
}

}  // namespace velmora
