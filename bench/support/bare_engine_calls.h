#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QVariant>

// The floor that engine queries are measured against: the engine's four methods as bare
// QDBusMessage calls to ZEB2.OLE on the session bus, with nothing around them.
namespace bench {

inline QDBusMessage BareCall(const char* method, const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall("ZEB2.OLE", "/ZEB2/OLE", "ZEB2.OLE",
                                                     QString::fromLatin1(method));
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call, QDBus::Block);
}

// One query as the monitor makes it: create, load, request, destroy. Returns the reply text.
inline QString BareQuery(const char* script) {
  const int handle = BareCall("CreateCommand", {QVariant::fromValue(short{1})})
                         .arguments()
                         .value(0)
                         .value<QDBusVariant>()
                         .variant()
                         .toInt();
  BareCall("LoadCommand", {handle, QString::fromLatin1(script)});
  const QString reply =
      BareCall("RequestCommand", {handle, QString()}).arguments().value(2).toString();
  BareCall("DestroyCommand", {handle});
  return reply;
}

}  // namespace bench
