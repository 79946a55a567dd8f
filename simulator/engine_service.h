#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "simulator/answer_sender.h"
#include "simulator/fair_queue.h"
#include "simulator/handle_table.h"
#include "simulator/options.h"
#include "simulator/random.h"
#include "simulator/run_admission.h"
#include "simulator/script_run.h"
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
// Connections are served fair by work, and a request runs in slices. Each call is answered as
// a delayed reply, and the calls of one connection run and are answered in the order they were
// made. A RequestCommand, and any call of a connection whose earlier calls still wait, joins
// that connection's queue in a FairQueue; the queue hands out one call, or one slice of a
// request's run (kSliceCommands commands), per turn of the event loop, so that calls arriving
// from other connections get in between. A run that has not ended goes back to the head of its
// connection's queue; it reads the world as it was when the run began. Every call and every
// slice is charged to its connection at the time it took (answer included), and the next turn
// goes to the waiting connection with the least work done, counting the cost of its last
// request as the cost of its next, and that of the last slice as the cost of the next slice
// (see FairQueue). One run is under way at a time, beside it at most a few of connections known
// to ask little (see RunAdmission), which bounds the replies of up to maxReplyLength held. So a
// connection that asks little, as a monitor does, waits for at most the slice under way at each
// of its calls, however many connections flood the engine. Large replies are built and sent
// on AnswerSender's thread, so that their marshalling does not hold the event loop either; a
// connection's later answers follow its answer there. The other calls of a connection with
// nothing waiting cost little and are answered at once. The delay fault holds back each
// answer on a timer of its own, without blocking the world or other calls.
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
  // Serves a call that runs no script: returns its reply or its error.
  using Work = std::function<QDBusMessage(const QDBusMessage& call)>;
  // A request whose run has begun.
  struct Running {
    Running(std::shared_ptr<const velmora::ObjectStore> snapshot,
            const velmora::MacroScript& script, int handle, velmora::RunAdmission::Ticket ticket);

    std::shared_ptr<const velmora::ObjectStore> world;  // as it was when the run began
    velmora::ScriptRun run;
    int handle;
    velmora::RunAdmission::Ticket ticket;
  };
  struct Pending {
    QDBusMessage call;
    Work work;                         // a call that runs no script
    int handle = 0;                    // of a RequestCommand (no work)
    std::unique_ptr<Running> running;  // once the request's run has begun
  };

  // Takes the call being delivered: serves it now, or queues it (see the class comment).
  void Accept(Pending pending);
  // Serves the call, or the slice, whose turn it is, and asks for another turn while calls
  // wait.
  void Turn();
  // Serves a call that runs no script and sends the answer; returns how long that took.
  velmora::FairQueue<Pending>::Cost Serve(const QDBusMessage& call, const Work& work);
  // Begins or goes on with the request's run for one slice, and answers it once it has ended.
  // True when it has been answered.
  bool Slice(Pending& request);
  void PostTurn();

  QDBusMessage Create(const QDBusMessage& call, short kind);
  QDBusMessage Load(const QDBusMessage& call, int handle, const QString& text);
  QDBusMessage ScriptMemoryFull(const QDBusMessage& call, std::size_t cost) const;
  // The answer of a request that needs no run (an error, a fault, a script that cannot run),
  // or nullopt after setting up its run.
  std::optional<QDBusMessage> BeginRequest(Pending& request);
  // RequestCommand's answer: true with `reply`, or false with an empty reply when there is none.
  QDBusMessage RequestAnswer(const QDBusMessage& call, int handle,
                             std::optional<std::string> reply);
  QDBusMessage Destroy(const QDBusMessage& call, int handle);
  // The access error of `handle` for the caller, if it may not use it.
  std::optional<QDBusMessage> Denied(const QDBusMessage& call, int handle) const;
  // The fault's fixed reply for `script`, if one applies.
  std::optional<std::string> FixedReply(const velmora::MacroScript& script) const;

  void ExitIfAsked(velmora::Faults::Method method) const;
  // Sends the answer to `call`, after the delay fault if any, and after the answers of the same
  // connection still on the sender's thread.
  void Answer(const QDBusMessage& call, const QDBusMessage& answer);
  // Builds and sends an answer to a call of `owner` on the sender's thread, counted in sending_
  // until it has gone; then runs `sent`, if any, in this thread.
  void SendOnSenderThread(const std::string& owner, std::function<QDBusMessage()> build,
                          std::function<void()> sent);

  QDBusConnection bus_;
  const velmora::World& world_;
  velmora::Faults faults_;
  velmora::HandleTable handles_;
  velmora::Random chooser_;  // rtar's choices, apart from the world's own draws
  velmora::FairQueue<Pending> waiting_;
  bool turnPosted_ = false;
  velmora::RunAdmission admission_;
  velmora::AnswerSender sender_;
  // Connections with answers on the sender's thread, and how many.
  std::unordered_map<std::string, int> sending_;
};

}  // namespace velmora
