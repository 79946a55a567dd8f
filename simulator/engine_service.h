#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "simulator/fair_queue.h"
#include "simulator/handle_table.h"
#include "simulator/options.h"
#include "simulator/random.h"
#include "simulator/world.h"

namespace velmora {

// The engine's automation interface ZEB2.OLE, exported on /ZEB2/OLE. The slots' types are the
// bus contract (D-Bus matches signatures exactly):
//   CreateCommand   n kind           -> v handle (an int32; 0 = none)
//   LoadCommand     i handle, s script
//   RequestCommand  i handle, s reply -> b ran, i handle, s reply
//   DestroyCommand  i handle         -> b freed
// Handles belong to the connection that created them. Misuse is answered with D-Bus errors:
//   ZEB2.OLE.Error.UnknownKind       CreateCommand of a kind other than 1 (macro command)
//   ZEB2.OLE.Error.TooManyHandles    the connection holds HandleTable::kMaxPerOwner already
//   ZEB2.OLE.Error.UnknownHandle     no live handle of that number
//   ZEB2.OLE.Error.ForeignHandle     the handle belongs to another connection
//   ZEB2.OLE.Error.ScriptMemoryFull  LoadCommand of a script that, if accepted, would take the
//                                    connection's scripts past its reserve and what is left of
//                                    the shared script memory (see HandleTable); the handle
//                                    keeps the script it had
//   ZEB2.OLE.Error.InjectedFault     a fault option made the call fail
// A script that is refused (beyond the language or ScriptLimits, such as longer than
// maxScriptLength or running more than maxWork commands), or was never loaded, makes
// RequestCommand answer false with an empty reply.
//
// Connections are served fair by work. Each call is answered as a delayed reply, and the calls
// of one connection run and are answered in the order they were made. A RequestCommand, and
// any call of a connection whose earlier calls still wait, joins that connection's queue in a
// FairQueue; the queue hands out one call per turn of the event loop, so that calls arriving
// from other connections get in between. Every call is charged to its connection at the time
// it took to serve (answer included), and the next call is that of the waiting connection with
// the least work done, counting the cost of its last request as the cost of the next (see
// FairQueue): a connection that asks little, as a monitor does, waits for at most the one call
// already running, however many connections flood the engine, and one call runs at most
// ScriptLimits::maxWork commands. The other calls of a connection with nothing waiting cost
// little and are answered at once. After answering a connection that has nothing more
// waiting, the next turn waits a moment (at most 5 ms) for that connection's next call, which
// is likely on its way, and again after each of its next calls answered at once, up to four
// waits for one connection between two turns, but not after a DestroyCommand, which ends a
// query: the monitor's query is four calls, each sent when the one before is answered, and so
// gets through behind one run of another connection rather than four. The delay fault holds back
// each answer on a timer of its own, without blocking the world or other calls.
class EngineService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "ZEB2.OLE")

 public:
  // Answers over `bus`, the connection on which the object is exported.
  EngineService(const QDBusConnection& bus, const velmora::World& world,
                const velmora::Options& options, QObject* parent = nullptr);

  // Frees the handles and drops the waiting calls of a connection that has left the bus.
  void ForgetConnection(const QString& uniqueName);
  // The handles alive now, over all connections.
  std::size_t LiveHandles() const { return handles_.Size(); }

 public slots:
  QDBusVariant CreateCommand(short kind);
  void LoadCommand(int handle, const QString& script);
  bool RequestCommand(int handle, const QString& reply, int& handleOut, QString& replyOut);
  bool DestroyCommand(int handle);

 private:
  // Serves a call: returns its reply or its error.
  using Work = std::function<QDBusMessage(const QDBusMessage& call)>;
  struct Pending {
    QDBusMessage call;
    Work work;
  };

  enum class Call {
    kQuick,       // CreateCommand, LoadCommand
    kRunsScript,  // RequestCommand
    kEndsQuery,   // DestroyCommand: the last call of a query
  };
  // Takes the call being delivered: serves it now, or queues it (see the class comment).
  void Accept(Call kind, Work work);
  // Serves the call whose turn it is, and asks for another turn while calls wait.
  void Turn();
  // Runs the call's work and sends the answer; returns how long that took.
  velmora::FairQueue<Pending>::Cost Serve(const QDBusMessage& call, const Work& work);
  void PostTurn();
  // Holds the next turn back for a moment, for the next call of `owner`, just answered.
  void Anticipate(const std::string& owner);

  QDBusMessage Create(const QDBusMessage& call, short kind);
  QDBusMessage Load(const QDBusMessage& call, int handle, const QString& text);
  QDBusMessage ScriptMemoryFull(const QDBusMessage& call, std::size_t cost) const;
  QDBusMessage Request(const QDBusMessage& call, int handle);
  QDBusMessage Destroy(const QDBusMessage& call, int handle);
  // The access error of `handle` for the caller, if it may not use it.
  std::optional<QDBusMessage> Denied(const QDBusMessage& call, int handle) const;
  std::string RequestReply(const velmora::MacroScript& script, bool& ran);

  void ExitIfAsked(velmora::Faults::Method method) const;
  // Sends the answer, after the delay fault if any.
  void Answer(const QDBusMessage& answer);

  QDBusConnection bus_;
  const velmora::World& world_;
  velmora::Faults faults_;
  velmora::HandleTable handles_;
  velmora::Random chooser_;  // rtar's choices, apart from the world's own draws
  velmora::FairQueue<Pending> waiting_;
  bool turnPosted_ = false;
  QTimer anticipation_;  // runs while the next turn waits for anticipated_
  std::string anticipated_;
  int anticipations_ = 0;  // waits for anticipated_ since the last turn
};

}  // namespace velmora
