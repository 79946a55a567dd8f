#include "simulator/engine_service.h"

#include <QMetaObject>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace velmora {

namespace {

constexpr char kUnknownKind[] = "ZEB2.OLE.Error.UnknownKind";
constexpr char kTooManyHandles[] = "ZEB2.OLE.Error.TooManyHandles";
constexpr char kUnknownHandle[] = "ZEB2.OLE.Error.UnknownHandle";
constexpr char kForeignHandle[] = "ZEB2.OLE.Error.ForeignHandle";
constexpr char kScriptMemoryFull[] = "ZEB2.OLE.Error.ScriptMemoryFull";
constexpr char kInjectedFault[] = "ZEB2.OLE.Error.InjectedFault";

constexpr short kMacroCommandKind = 1;

// How long the next turn waits for the next call of a connection that has just been answered
// and has nothing more waiting: a client sends it a fraction of a millisecond after the answer,
// or a few on a busy machine. The wait ends as soon as that call comes.
constexpr std::chrono::milliseconds kAnticipation{5};
// How many calls of one connection a turn waits for in a row: the four of the monitor's query.
constexpr int kMostAnticipated = 4;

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
      chooser_(options.world.seed ^ kChooserSalt) {
  anticipation_.setSingleShot(true);
  anticipation_.setTimerType(Qt::PreciseTimer);
  anticipation_.setInterval(kAnticipation);
  connect(&anticipation_, &QTimer::timeout, this, &EngineService::Turn);
}

void EngineService::ForgetConnection(const QString& uniqueName) {
  const std::string owner = uniqueName.toStdString();
  waiting_.DropOwner(owner);
  handles_.DropOwner(owner);
  if (owner == anticipated_) {
    anticipation_.stop();
    anticipated_.clear();
    if (!waiting_.Empty())
      PostTurn();
  }
}

QDBusVariant EngineService::CreateCommand(short kind) {
  Accept(Call::kQuick, [this, kind](const QDBusMessage& call) { return Create(call, kind); });
  return {};
}

void EngineService::LoadCommand(int handle, const QString& script) {
  Accept(Call::kQuick,
         [this, handle, script](const QDBusMessage& call) { return Load(call, handle, script); });
}

bool EngineService::RequestCommand(int handle, const QString& reply, int& handleOut,
                                   QString& replyOut) {
  // The answer goes out as a delayed reply, so the out arguments only declare the signature.
  Q_UNUSED(reply);
  Q_UNUSED(replyOut);
  handleOut = handle;
  Accept(Call::kRunsScript,
         [this, handle](const QDBusMessage& call) { return Request(call, handle); });
  return false;
}

bool EngineService::DestroyCommand(int handle) {
  Accept(Call::kEndsQuery,
         [this, handle](const QDBusMessage& call) { return Destroy(call, handle); });
  return false;
}

void EngineService::Accept(Call kind, Work work) {
  setDelayedReply(true);
  const QDBusMessage& call = message();
  const std::string owner = OwnerOf(call);
  if (kind != Call::kRunsScript && waiting_.CountOf(owner) == 0) {
    waiting_.Charge(owner, Serve(call, work));
    if (kind == Call::kEndsQuery) {
      // Its next query is a while off: the turn waits no longer.
      if (owner == anticipated_ && anticipation_.isActive()) {
        anticipation_.stop();
        PostTurn();
      }
    } else {
      Anticipate(owner);
    }
    return;
  }
  waiting_.Push(owner, Pending{call, std::move(work)});
  if (owner == anticipated_)
    anticipation_.stop();  // the call it waited for has come
  PostTurn();
}

void EngineService::Anticipate(const std::string& owner) {
  // For one connection between two turns, and for a few of its calls at most, so that no run
  // of quick calls holds the turns back.
  if (waiting_.Empty() ||
      (anticipations_ > 0 && (owner != anticipated_ || anticipations_ >= kMostAnticipated))) {
    return;
  }
  anticipated_ = owner;
  ++anticipations_;
  anticipation_.start();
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
        if (!anticipation_.isActive())  // else the turn comes when the wait ends
          Turn();
      },
      Qt::QueuedConnection);
}

void EngineService::Turn() {
  anticipation_.stop();
  anticipated_.clear();
  anticipations_ = 0;
  std::optional<Pending> next = waiting_.Pop();
  if (!next)
    return;
  const std::string owner = OwnerOf(next->call);
  waiting_.ChargePopped(owner, Serve(next->call, next->work));
  if (waiting_.CountOf(owner) == 0)
    Anticipate(owner);
  if (!waiting_.Empty() && !anticipation_.isActive())
    PostTurn();
}

velmora::FairQueue<EngineService::Pending>::Cost EngineService::Serve(const QDBusMessage& call,
                                                                      const Work& work) {
  // The answer's marshalling is part of the cost: for a large reply it is most of it.
  const auto start = std::chrono::steady_clock::now();
  Answer(work(call));
  return std::chrono::duration_cast<velmora::FairQueue<Pending>::Cost>(
      std::chrono::steady_clock::now() - start);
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

QDBusMessage EngineService::Request(const QDBusMessage& call, int handle) {
  ExitIfAsked(velmora::Faults::Method::kRequest);
  if (std::optional<QDBusMessage> denied = Denied(call, handle))
    return *denied;
  if (faults_.request == velmora::Faults::Request::kError)
    return Error(call, kInjectedFault, QStringLiteral("RequestCommand failed (injected fault)"));
  const std::optional<velmora::MacroScript>& script = *handles_.Find(OwnerOf(call), handle);
  bool ran = false;
  std::string text;
  if (faults_.request != velmora::Faults::Request::kFalse && script)
    text = RequestReply(*script, ran);
  return call.createReply({ran, handle, ran ? QString::fromStdString(text) : QString()});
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

std::string EngineService::RequestReply(const velmora::MacroScript& script, bool& ran) {
  std::string text;
  ran = script.Verdict() == velmora::Refusal::kNone;
  if (ran && faults_.timeReply &&
      StartsWith(script, velmora::Instruction::Op::kTarget, velmora::World::kClock)) {
    text = *faults_.timeReply;
  } else if (ran && faults_.populationReply &&
             StartsWith(script, velmora::Instruction::Op::kEnumerate,
                        velmora::World::kIndividual)) {
    text = *faults_.populationReply;
  } else {
    velmora::RunResult result = script.Run(world_.Store(), chooser_);
    ran = result.Ran();
    text = std::move(result.reply);
  }
  if (ran)
    PadReply(text, faults_.oversizedReply);
  return text;
}

void EngineService::ExitIfAsked(velmora::Faults::Method method) const {
  if (faults_.exitDuring == method)
    std::_Exit(0);
}

void EngineService::Answer(const QDBusMessage& answer) {
  if (faults_.delay.count() == 0) {
    bus_.send(answer);
    return;
  }
  QTimer::singleShot(faults_.delay, this, [this, answer] { bus_.send(answer); });
}

}  // namespace velmora
