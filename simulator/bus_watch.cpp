#include "simulator/bus_watch.h"

namespace velmora {

namespace {

// How often the connection is checked; the engine leaves within this long of its bus.
constexpr int kPollMs = 200;

}  // namespace

BusWatch::BusWatch(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] {
    if (!bus_.isConnected()) {
      poll_.stop();
      emit busLost();
    }
  });
}

bool BusWatch::Start() {
  poll_.start();
  return bus_.connect(QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                      this, SLOT(OnNameOwnerChanged(QString, QString, QString)));
}

void BusWatch::OnNameOwnerChanged(const QString& name, const QString& oldOwner,
                                  const QString& newOwner) {
  // A unique name is never handed on: it loses its owner exactly when its connection closes.
  if (name.startsWith(QLatin1Char(':')) && !oldOwner.isEmpty() && newOwner.isEmpty())
    emit connectionLeft(name);
}

}  // namespace velmora
