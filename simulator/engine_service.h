#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include "simulator/handle_table.h"
#include "simulator/options.h"
#include "simulator/random.h"
#include "simulator/world.h"

// The engine's automation interface ZEB2.OLE, exported on /ZEB2/OLE. The slots' types are the
// bus contract (D-Bus matches signatures exactly):
//   CreateCommand   n kind           -> v handle (an int32; 0 = none)
//   LoadCommand     i handle, s script
//   RequestCommand  i handle, s reply -> b ran, i handle, s reply
//   DestroyCommand  i handle         -> b freed
// Handles belong to the connection that created them. Misuse is answered with D-Bus errors:
//   ZEB2.OLE.Error.UnknownKind     CreateCommand of a kind other than 1 (macro command)
//   ZEB2.OLE.Error.TooManyHandles  the connection holds HandleTable::kMaxPerOwner already
//   ZEB2.OLE.Error.UnknownHandle   no live handle of that number
//   ZEB2.OLE.Error.ForeignHandle   the handle belongs to another connection
//   ZEB2.OLE.Error.InjectedFault   a fault option made the call fail
// A script that is refused, or was never loaded, makes RequestCommand answer false with an
// empty reply. Every answer goes out as a delayed reply, so the delay fault never blocks the
// world or other clients.
class EngineService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "ZEB2.OLE")

 public:
  EngineService(const velmora::World& world, const velmora::Options& options,
                QObject* parent = nullptr);

  // Frees the handles of a connection that has left the bus.
  void ForgetConnection(const QString& uniqueName);
  // The handles alive now, over all connections.
  std::size_t LiveHandles() const { return handles_.Size(); }

 public slots:
  QDBusVariant CreateCommand(short kind);
  void LoadCommand(int handle, const QString& script);
  bool RequestCommand(int handle, const QString& reply, int& handleOut, QString& replyOut);
  bool DestroyCommand(int handle);

 private:
  void ExitIfAsked(velmora::Faults::Method method) const;
  // Sends the answer (after the delay fault, if any) and tells Qt not to answer itself.
  void Answer(const QDBusMessage& answer);
  void Fail(const char* name, const QString& text);
  // Answers the access error of `handle`, if any; true when the caller may go on.
  bool Granted(int handle);
  std::string RequestReply(const velmora::MacroScript& script, bool& ran);

  const velmora::World& world_;
  velmora::Faults faults_;
  velmora::HandleTable handles_;
  velmora::Random chooser_;  // rtar's choices, apart from the world's own draws
};
