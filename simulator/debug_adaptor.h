#pragma once

#include <QDBusAbstractAdaptor>

namespace velmora {

class EngineService;

// A second interface on /ZEB2/OLE for tests and demonstrations, ZEB2.OLE.Debug:
//   LiveHandles  -> u count   the command handles alive now, over all connections
// A client that has finished its queries should leave none behind.
class DebugAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "ZEB2.OLE.Debug")

 public:
  explicit DebugAdaptor(EngineService* service);

 public slots:
  uint LiveHandles() const;

 private:
  const EngineService* service_;
};

}  // namespace velmora
