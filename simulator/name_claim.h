#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace velmora {

// Takes a well-known name on the bus. When another connection owns it, waits in the bus's queue
// for it, for at most `wait` (0: not at all), and takes it over the moment the owner lets it go;
// when the wait ends first, leaves the queue and tells why, naming the owner by its process id
// where the bus knows it.
class NameClaim : public QObject {
  Q_OBJECT

 public:
  NameClaim(const QDBusConnection& bus, const QString& name, std::chrono::seconds wait,
            QObject* parent = nullptr);

  // Asks for the name; acquired or failed follows once, at once or from the event loop.
  void Start();

 signals:
  void acquired();
  void failed(const QString& why);

 private slots:
  void OnNameAcquired(const QString& name);

 private:
  void GiveUp();
  // "another process owns it (pid N)", or the owner's unique name where the bus gives no pid.
  QString Owner() const;
  void Finish(bool taken, const QString& why = {});

  QDBusConnection bus_;
  QString name_;
  std::chrono::seconds wait_;
  QTimer timeout_;
  bool finished_ = false;
};

}  // namespace velmora
