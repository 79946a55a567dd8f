#include "platform/bus_links.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/error.h"
#include "platform/automation.h"
#include "platform/bus_address.h"
#include "platform/dbus_automation.h"
#include "platform/event_wait.h"

namespace platform {
namespace {

constexpr char kEngineConnection[] = "tavrel-engine-bus";
constexpr char kServiceUnknown[] = "org.freedesktop.DBus.Error.ServiceUnknown";
constexpr char kNameHasNoOwner[] = "org.freedesktop.DBus.Error.NameHasNoOwner";

// The address of the bus that engines are found on.
QString& BusAddress() {
  static QString address;
  return address;
}

// The process's one connection to that bus, made at its first use, so that an address with
// nothing behind it fails at the first engine query rather than at start-up. The session bus
// is never called.
QDBusConnection EngineBus() {
  return QDBusConnection::connectToBus(BusAddress(), QLatin1String(kEngineConnection));
}

// Names known to have an owner, so that creating an object of a running server costs no call
// to the bus daemon. A name is forgotten when the bus says its owner left, or when a call to it
// finds no owner. An object created in between, in the same turn of the event loop as the
// owner's death, fails at its first call instead, with the D-Bus error of that call.
class OwnedNames {
 public:
  bool Contains(const QString& name) const { return watchers_.count(name) > 0; }

  void Add(const QString& name) {
    if (Contains(name))
      return;
    auto watcher = std::make_unique<QDBusServiceWatcher>(
        name, EngineBus(), QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceUnregistered,
                     [this](const QString& gone) { Forget(gone); });
    watchers_.emplace(name, std::move(watcher));
  }

  void Forget(const QString& name) {
    if (auto found = watchers_.find(name); found != watchers_.end()) {
      found->second.release()->deleteLater();  // it may be the watcher now signalling
      watchers_.erase(found);
    }
  }

 private:
  std::map<QString, std::unique_ptr<QDBusServiceWatcher>> watchers_;
};

OwnedNames& Owned() {
  static OwnedNames owned;
  return owned;
}

QVariant ToQVariant(const Value& value) {
  return std::visit(
      [](const auto& v) -> QVariant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          throw core::TypeMismatch();  // D-Bus has no empty value
        } else if constexpr (std::is_same_v<T, bool>) {
          return QVariant(v);
        } else if constexpr (std::is_same_v<T, std::int16_t>) {
          return QVariant::fromValue(static_cast<short>(v));  // D-Bus type n
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          return QVariant(static_cast<int>(v));  // D-Bus type i
        } else if constexpr (std::is_same_v<T, double>) {
          return QVariant(v);
        } else {
          return QVariant(QString::fromStdString(v));
        }
      },
      value);
}

// A reply value as an automation value. Integers that do not fit 32 bits become doubles;
// containers and other D-Bus types do not convert.
Value FromQVariant(const QVariant& variant) {
  switch (variant.metaType().id()) {
    case QMetaType::Bool:
      return variant.toBool();
    case QMetaType::Short:
      return static_cast<std::int16_t>(variant.value<short>());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Int:
      return static_cast<std::int32_t>(variant.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
      bool fits = false;
      const int small = variant.toInt(&fits);
      if (fits)
        return static_cast<std::int32_t>(small);
      return variant.toDouble();
    }
    case QMetaType::Double:
      return variant.toDouble();
    case QMetaType::QString:
      return variant.toString().toStdString();
    default:
      break;
  }
  if (variant.canConvert<QDBusVariant>())
    return FromQVariant(variant.value<QDBusVariant>().variant());
  if (variant.canConvert<QDBusObjectPath>())
    return variant.value<QDBusObjectPath>().path().toStdString();
  if (variant.canConvert<QDBusSignature>())
    return variant.value<QDBusSignature>().signature().toStdString();
  throw core::TypeMismatch();
}

// Sends a call and waits for its reply (or the timeout's NoReply) with the event loop running,
// so that the window stays responsive while the engine takes its time.
QDBusMessage CallAndWait(const QDBusConnection& bus, const QDBusMessage& call) {
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, kBusCallTimeoutMs));
  // The watcher's signal arrives through the event loop, which also wakes the wait.
  bool finished = watcher.isFinished();
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&finished] { finished = true; });
  RunEventsUntil([&finished] { return finished; });
  return watcher.reply();
}

core::Error ErrorFrom(const QDBusMessage& reply) {
  return core::EngineCallFailed(reply.errorName().toStdString(),
                                reply.errorMessage().toStdString());
}

class BusObject final : public AutomationObject {
 public:
  BusObject(QString service, QString path) : service_(std::move(service)), path_(std::move(path)) {}

  Value Call(std::string_view method, std::span<Argument> arguments) override {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service_, path_, service_,
        QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())));
    QList<QVariant> sent;
    sent.reserve(static_cast<qsizetype>(arguments.size()));
    for (const Argument& argument : arguments)
      sent.append(ToQVariant(argument.Get()));
    call.setArguments(sent);
    const QDBusMessage reply = CallAndWait(EngineBus(), call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      if (reply.errorName() == QLatin1String(kServiceUnknown) ||
          reply.errorName() == QLatin1String(kNameHasNoOwner)) {
        Owned().Forget(service_);
      }
      throw ErrorFrom(reply);
    }

    // The reply holds the result, if any, then the final values of the by-reference arguments
    // in argument order; a reply that stops early leaves the later ones as they were.
    const QList<QVariant> received = reply.arguments();
    const Value result = received.isEmpty() ? Value{} : FromQVariant(received.front());
    qsizetype next = 1;
    for (Argument& argument : arguments) {
      if (!argument.IsByReference())
        continue;
      if (next >= received.size())
        break;
      argument.SetFinal(FromQVariant(received[next++]));
    }
    return result;
  }

 private:
  QString service_;
  QString path_;
};

// A name with an owner is there; one without may still be activatable from a .service file,
// which StartServiceByName starts (it answers ServiceUnknown at once for any other name).
// NameHasOwner alone is not the test: it is false for an activatable name not yet running.
std::unique_ptr<AutomationObject> ResolveOnBus(std::string_view className) {
  if (!IsBusName(className))
    throw core::CannotCreateObject(std::string(className), "not a D-Bus name");
  const QString name =
      QString::fromUtf8(className.data(), static_cast<qsizetype>(className.size()));
  QDBusConnection bus = EngineBus();
  const auto cannotCreate = [&className](const QDBusMessage& reply) {
    return core::CannotCreateObject(std::string(className), reply.errorMessage().toStdString(),
                                    reply.errorName().toStdString());
  };
  if (!bus.isConnected()) {
    const QDBusError why = bus.lastError();
    throw core::CannotCreateObject(std::string(className),
                                   why.isValid() ? why.message().toStdString() : "no bus",
                                   why.isValid() ? why.name().toStdString() : std::string());
  }
  const auto daemonCall = [&bus](const char* method, const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    call.setArguments(arguments);
    return CallAndWait(bus, call);
  };
  if (!Owned().Contains(name)) {
    const QDBusMessage owned = daemonCall("NameHasOwner", {name});
    if (owned.type() != QDBusMessage::ReplyMessage)
      throw cannotCreate(owned);
    if (owned.arguments().value(0).toBool() == false) {
      const QDBusMessage started = daemonCall("StartServiceByName", {name, 0u});
      if (started.type() != QDBusMessage::ReplyMessage) {
        if (started.errorName() == QLatin1String(kServiceUnknown))
          return nullptr;
        throw cannotCreate(started);
      }
    }
    Owned().Add(name);
  }
  return std::make_unique<BusObject>(name, QString::fromStdString(BusObjectPath(className)));
}

}  // namespace

void InstallQtDBusAutomation(const std::string& address) {
  BusAddress() = QString::fromStdString(address);
  // Registered before the bus is first used, so Qt's D-Bus thread can build these types.
  qDBusRegisterMetaType<QDBusVariant>();
  qDBusRegisterMetaType<QDBusObjectPath>();
  qDBusRegisterMetaType<QDBusSignature>();
  qRegisterMetaType<QDBusMessage>();
  qRegisterMetaType<QDBusArgument>();
  SetOutOfProcessResolver(ResolveOnBus);
}

}  // namespace platform
