#include "simulator/engine_service.h"

#include <QMetaObject>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "simulator/work_clock.h"

namespace velmora {

namespace {

constexpr char kUnknownKind[] = "ZEB2.OLE.Error.UnknownKind";
constexpr char kTooManyHandles[] = "ZEB2.OLE.Error.TooManyHandles";
constexpr char kUnknownHandle[] = "ZEB2.OLE.Error.UnknownHandle";
constexpr char kForeignHandle[] = "ZEB2.OLE.Error.ForeignHandle";
constexpr char kScriptMemoryFull[] = "ZEB2.OLE.Error.ScriptMemoryFull";
constexpr char kInjectedFault[] = "ZEB2.OLE.Error.InjectedFault";

constexpr short kMacroCommandKind = 1;

// Replies from this size on are built and sent on the sender's thread.
constexpr std::size_t kLargeReply = 64 * 1024;

// rtar's choices follow the seed too, but from a stream of their own, so that queries do not
// change the course of the world.
constexpr std::uint64_t kChooserSalt = 0x5eed0f7a26e7c0deULL;

bool StartsWith(const velmora::MacroScript& script, velmora::Instruction::Op op,
                const velmora::Classifier& classifier) {
  return !script.Code().empty() && script.Code()[0].op == op &&
         script.Code()[0].classifier == classifier;
}

// The oversized-reply fault: more fields of "0" up to `length` characters.
void PadReply(std::string& text, std::size_t length) {
  if (text.size() >= length)
    return;
  text.reserve(length + 1);
  if (text.empty())
    text.push_back('0');
  while (text.size() < length)
    text.append("|0");
  text.resize(length);
}

std::string OwnerOf(const QDBusMessage& call) {
  return call.service().toStdString();
}

QDBusMessage Error(const QDBusMessage& call, const char* name, const QString& text) {
  return call.createErrorReply(QString::fromLatin1(name), text);
}

}  // namespace

EngineService::EngineService(const QDBusConnection& bus, const velmora::World& world,
                             const velmora::Options& options, QObject* parent)
    : QObject(parent),
      bus_(bus),
      world_(world),
      faults_(options.faults),
      chooser_(options.world.seed ^ kChooserSalt),
      sender_(bus) {}

EngineService::Running::Running(std::shared_ptr<const velmora::ObjectStore> snapshot,
                                const velmora::MacroScript& script, int handle,
                                velmora::RunAdmission::Ticket ticket)
    : world(std::move(snapshot)), run(script, *world), handle(handle), ticket(std::move(ticket)) {}

void EngineService::ForgetConnection(const QString& uniqueName) {
  // Its runs go before its handles, whose scripts they read.
  const std::string owner = uniqueName.toStdString();
  waiting_.DropOwner(owner);
  handles_.DropOwner(owner);
  if (!waiting_.Empty())
    PostTurn();  // a request held back by admission_ may begin now
}

QDBusVariant EngineService::CreateCommand(short kind) {
  Accept({message(), [this, kind](const QDBusMessage& call) { return Create(call, kind); }, 0,
          nullptr});
  return {};
}

void EngineService::LoadCommand(int handle, const QString& script) {
  Accept({message(),
          [this, handle, script](const QDBusMessage& call) { return Load(call, handle, script); },
          0, nullptr});
}

bool EngineService::RequestCommand(int handle, const QString& reply, int& handleOut,
                                   QString& replyOut) {
  // The answer goes out as a delayed reply, so the out arguments only declare the signature.
  Q_UNUSED(reply);
  Q_UNUSED(replyOut);
  handleOut = handle;
  Accept({message(), {}, handle, nullptr});
  return false;
}

bool EngineService::DestroyCommand(int handle) {
  Accept({message(), [this, handle](const QDBusMessage& call) { return Destroy(call, handle); }, 0,
          nullptr});
  return false;
}

void EngineService::Accept(Pending pending) {
  setDelayedReply(true);
  const std::string owner = OwnerOf(pending.call);
  if (pending.work && waiting_.CountOf(owner) == 0) {
    waiting_.Charge(owner, Serve(pending.call, pending.work));
    return;
  }
  waiting_.Push(owner, std::move(pending));
  PostTurn();
}

void EngineService::PostTurn() {
  if (turnPosted_)
    return;
  // A posted call runs after the events already posted, among them the calls that QtDBus has
  // delivered meanwhile: they join their queues before the next call is chosen.
  turnPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        turnPosted_ = false;
        Turn();
      },
      Qt::QueuedConnection);
}

void EngineService::Turn() {
  std::optional<Pending> next =
      waiting_.Pop([this](const Pending& pending, velmora::FairQueue<Pending>::Cost cost) {
        return pending.work || pending.running || admission_.MayBegin(cost);
      });
  if (!next)
    return;
  const std::string owner = OwnerOf(next->call);
  if (next->work) {
    waiting_.ChargePopped(owner, Serve(next->call, next->work));
  } else {
    const auto start = velmora::WorkClock::Now();
    const bool answered = Slice(*next);
    const auto cost = std::chrono::duration_cast<velmora::FairQueue<Pending>::Cost>(
        velmora::WorkClock::Now() - start);
    if (answered)
      waiting_.ChargePopped(owner, cost);
    else
      waiting_.Resume(owner, std::move(*next), cost);
  }
  if (!waiting_.Empty())
    PostTurn();
}

velmora::FairQueue<EngineService::Pending>::Cost EngineService::Serve(const QDBusMessage& call,
                                                                      const Work& work) {
  // The answer's marshalling is part of the cost: for a large reply it is most of it.
  const auto start = velmora::WorkClock::Now();
  Answer(call, work(call));
  return std::chrono::duration_cast<velmora::FairQueue<Pending>::Cost>(velmora::WorkClock::Now() -
                                                                       start);
}

bool EngineService::Slice(Pending& request) {
  if (!request.running) {
    if (std::optional<QDBusMessage> answer = BeginRequest(request)) {
      Answer(request.call, *answer);
      return true;
    }
  }
  Running& running = *request.running;
  if (!running.run.Step(kSliceCommands, chooser_))
    return false;
  const int handle = running.handle;
  velmora::RunResult result = running.run.TakeResult();
  std::optional<std::string> reply =
      result.Ran() ? std::optional(std::move(result.reply)) : std::nullopt;
  const std::string owner = OwnerOf(request.call);
  if (faults_.delay.count() == 0 &&
      (sending_.contains(owner) || (reply && reply->size() >= kLargeReply))) {
    // Built and sent on the sender's thread; the run counts as under way until its answer has
    // gone, so that no more large replies wait than runs may be under way. Later answers of
    // the same connection follow it there, in order.
    auto ticket = std::make_shared<velmora::RunAdmission::Ticket>(std::move(running.ticket));
    request.running.reset();
    SendOnSenderThread(
        owner,
        [this, call = request.call, handle, reply = std::move(reply)]() mutable {
          return RequestAnswer(call, handle, std::move(reply));
        },
        [this, ticket]() mutable {
          ticket.reset();
          if (!waiting_.Empty())
            PostTurn();
        });
    return true;
  }
  request.running.reset();  // the run is no longer under way
  // The reply's text goes before the answer is sent: a large reply is held once as it goes
  // out, not twice.
  const QDBusMessage answer = RequestAnswer(request.call, handle, std::move(reply));
  Answer(request.call, answer);
  return true;
}

QDBusMessage EngineService::Create(const QDBusMessage& call, short kind) {
  ExitIfAsked(velmora::Faults::Method::kCreate);
  if (kind != kMacroCommandKind) {
    return Error(call, kUnknownKind,
                 QStringLiteral("command kind %1 is not known; 1 is a macro command").arg(kind));
  }
  if (faults_.create == velmora::Faults::Create::kZero)
    return call.createReply(QVariant::fromValue(QDBusVariant(0)));
  if (faults_.create == velmora::Faults::Create::kText)
    return call.createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("no handle"))));
  const std::optional<std::int32_t> handle = handles_.Create(OwnerOf(call));
  if (!handle) {
    return Error(call, kTooManyHandles,
                 QStringLiteral("this connection holds %1 handles already")
                     .arg(velmora::HandleTable::kMaxPerOwner));
  }
  return call.createReply(QVariant::fromValue(QDBusVariant(*handle)));
}

QDBusMessage EngineService::Load(const QDBusMessage& call, int handle, const QString& text) {
  ExitIfAsked(velmora::Faults::Method::kLoad);
  if (std::optional<QDBusMessage> denied = Denied(call, handle))
    return *denied;
  if (faults_.loadFails)
    return Error(call, kInjectedFault, QStringLiteral("LoadCommand failed (injected fault)"));
  const std::string owner = OwnerOf(call);
  const std::string utf8 = text.toStdString();
  // Compiling costs far more than counting commands: a flood of loads into a full memory is
  // turned away without compiling, and the bus's backlog of unread calls stays short. A text
  // whose script would not fit if accepted is refused, even if the language would refuse it.
  const std::size_t most = velmora::MacroScript::MostMemoryCost(utf8);
  if (!handles_.HasRoom(owner, handle, most))
    return ScriptMemoryFull(call, most);
  velmora::MacroScript script = velmora::MacroScript::Compile(utf8);
  const std::size_t cost = script.MemoryCost();
  if (!handles_.Load(owner, handle, std::move(script)))
    return ScriptMemoryFull(call, cost);
  return call.createReply();
}

QDBusMessage EngineService::ScriptMemoryFull(const QDBusMessage& call, std::size_t cost) const {
  return Error(call, kScriptMemoryFull,
               QStringLiteral("no room for a script of %1 bytes: this connection's "
                              "scripts hold %2 bytes, and beyond the reserve of %3 bytes that "
                              "each connection has, the scripts of all connections hold %4 of "
                              "the %5 bytes shared")
                   .arg(cost)
                   .arg(handles_.MemoryOf(OwnerOf(call)))
                   .arg(handles_.Reserve())
                   .arg(handles_.SharedMemory())
                   .arg(handles_.MaxSharedMemory()));
}

std::optional<QDBusMessage> EngineService::BeginRequest(Pending& request) {
  ExitIfAsked(velmora::Faults::Method::kRequest);
  const QDBusMessage& call = request.call;
  const int handle = request.handle;
  if (std::optional<QDBusMessage> denied = Denied(call, handle))
    return *denied;
  if (faults_.request == velmora::Faults::Request::kError)
    return Error(call, kInjectedFault, QStringLiteral("RequestCommand failed (injected fault)"));
  const std::optional<velmora::MacroScript>& script = *handles_.Find(OwnerOf(call), handle);
  if (faults_.request == velmora::Faults::Request::kFalse || !script ||
      script->Verdict() != velmora::Refusal::kNone) {
    return RequestAnswer(call, handle, std::nullopt);
  }
  if (std::optional<std::string> fixed = FixedReply(*script))
    return RequestAnswer(call, handle, std::move(fixed));
  request.running =
      std::make_unique<Running>(world_.Snapshot(), *script, handle, admission_.Begin());
  return std::nullopt;
}

QDBusMessage EngineService::RequestAnswer(const QDBusMessage& call, int handle,
                                          std::optional<std::string> reply) {
  if (!reply)
    return call.createReply({false, handle, QString()});
  PadReply(*reply, faults_.oversizedReply);
  return call.createReply({true, handle, QString::fromStdString(*reply)});
}

QDBusMessage EngineService::Destroy(const QDBusMessage& call, int handle) {
  ExitIfAsked(velmora::Faults::Method::kDestroy);
  if (std::optional<QDBusMessage> denied = Denied(call, handle))
    return *denied;
  handles_.Destroy(OwnerOf(call), handle);
  return call.createReply(!faults_.destroyAnswersFalse);
}

std::optional<QDBusMessage> EngineService::Denied(const QDBusMessage& call, int handle) const {
  switch (handles_.Check(OwnerOf(call), handle)) {
    case velmora::HandleTable::Access::kGranted:
      return std::nullopt;
    case velmora::HandleTable::Access::kUnknown:
      return Error(call, kUnknownHandle, QStringLiteral("no live handle %1").arg(handle));
    case velmora::HandleTable::Access::kForeign:
      return Error(call, kForeignHandle,
                   QStringLiteral("handle %1 belongs to another connection").arg(handle));
  }
  return std::nullopt;
}

std::optional<std::string> EngineService::FixedReply(const velmora::MacroScript& script) const {
  if (faults_.timeReply &&
      StartsWith(script, velmora::Instruction::Op::kTarget, velmora::World::kClock)) {
    return faults_.timeReply;
  }
  if (faults_.populationReply &&
      StartsWith(script, velmora::Instruction::Op::kEnumerate, velmora::World::kIndividual)) {
    return faults_.populationReply;
  }
  return std::nullopt;
}

void EngineService::ExitIfAsked(velmora::Faults::Method method) const {
  if (faults_.exitDuring == method)
    std::_Exit(0);
}

void EngineService::Answer(const QDBusMessage& call, const QDBusMessage& answer) {
  if (faults_.delay.count() == 0) {
    const std::string owner = OwnerOf(call);
    if (!sending_.contains(owner)) {
      bus_.send(answer);
      return;
    }
    // Behind an answer of the same connection still on the sender's thread.
    SendOnSenderThread(owner, [answer] { return answer; }, {});
    return;
  }
  QTimer::singleShot(faults_.delay, this, [this, answer] { bus_.send(answer); });
}

void EngineService::SendOnSenderThread(const std::string& owner,
                                       std::function<QDBusMessage()> build,
                                       std::function<void()> sent) {
  ++sending_[owner];
  sender_.Send(std::move(build), [this, owner, sent = std::move(sent)]() mutable {
    if (--sending_[owner] == 0)
      sending_.erase(owner);
    if (sent)
      sent();
  });
}

}  // namespace velmora
