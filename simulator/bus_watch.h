#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

namespace velmora {

// Watches the bus for the engine: tells when a client connection leaves (its unique name loses
// its owner) and when the bus itself has gone away.
class BusWatch : public QObject {
  Q_OBJECT

 public:
  explicit BusWatch(const QDBusConnection& bus, QObject* parent = nullptr);

  // Subscribes to the bus's NameOwnerChanged and starts watching the connection. Call before
  // taking the well-known name, so that no client can leave unseen. False when the subscription
  // failed.
  bool Start();

 signals:
  void connectionLeft(const QString& uniqueName);
  void busLost();

 private slots:
  void OnNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

 private:
  QDBusConnection bus_;
  QTimer poll_;
};

}  // namespace velmora
