#include "simulator/engine_service.h"

#include <QDBusConnection>
#include <QTimer>
#include <QVariant>
#include <cstdlib>

namespace {

constexpr char kUnknownKind[] = "ZEB2.OLE.Error.UnknownKind";
constexpr char kTooManyHandles[] = "ZEB2.OLE.Error.TooManyHandles";
constexpr char kUnknownHandle[] = "ZEB2.OLE.Error.UnknownHandle";
constexpr char kForeignHandle[] = "ZEB2.OLE.Error.ForeignHandle";
constexpr char kInjectedFault[] = "ZEB2.OLE.Error.InjectedFault";

constexpr short kMacroCommandKind = 1;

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

}  // namespace

EngineService::EngineService(const velmora::World& world, const velmora::Options& options,
                             QObject* parent)
    : QObject(parent),
      world_(world),
      faults_(options.faults),
      chooser_(options.world.seed ^ kChooserSalt) {}

void EngineService::ForgetConnection(const QString& uniqueName) {
  handles_.DropOwner(uniqueName.toStdString());
}

QDBusVariant EngineService::CreateCommand(short kind) {
  ExitIfAsked(velmora::Faults::Method::kCreate);
  if (kind != kMacroCommandKind) {
    Fail(kUnknownKind,
         QStringLiteral("command kind %1 is not known; 1 is a macro command").arg(kind));
    return {};
  }
  if (faults_.create == velmora::Faults::Create::kZero) {
    Answer(message().createReply(QVariant::fromValue(QDBusVariant(0))));
    return {};
  }
  if (faults_.create == velmora::Faults::Create::kText) {
    Answer(message().createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("no handle")))));
    return {};
  }
  const std::optional<std::int32_t> handle = handles_.Create(message().service().toStdString());
  if (!handle) {
    Fail(kTooManyHandles, QStringLiteral("this connection holds %1 handles already")
                              .arg(velmora::HandleTable::kMaxPerOwner));
    return {};
  }
  Answer(message().createReply(QVariant::fromValue(QDBusVariant(*handle))));
  return {};
}

void EngineService::LoadCommand(int handle, const QString& script) {
  ExitIfAsked(velmora::Faults::Method::kLoad);
  if (!Granted(handle))
    return;
  if (faults_.loadFails)
    return Fail(kInjectedFault, QStringLiteral("LoadCommand failed (injected fault)"));
  *handles_.Find(message().service().toStdString(), handle) =
      velmora::MacroScript::Compile(script.toStdString());
  Answer(message().createReply());
}

bool EngineService::RequestCommand(int handle, const QString& reply, int& handleOut,
                                   QString& replyOut) {
  // The answer goes out as a delayed reply (see Answer), so the out arguments only declare the
  // signature.
  Q_UNUSED(reply);
  Q_UNUSED(replyOut);
  handleOut = handle;
  ExitIfAsked(velmora::Faults::Method::kRequest);
  if (!Granted(handle))
    return false;
  if (faults_.request == velmora::Faults::Request::kError) {
    Fail(kInjectedFault, QStringLiteral("RequestCommand failed (injected fault)"));
    return false;
  }
  const std::optional<velmora::MacroScript>& script =
      *handles_.Find(message().service().toStdString(), handle);
  bool ran = false;
  std::string text;
  if (faults_.request != velmora::Faults::Request::kFalse && script)
    text = RequestReply(*script, ran);
  Answer(message().createReply({ran, handle, ran ? QString::fromStdString(text) : QString()}));
  return false;
}

bool EngineService::DestroyCommand(int handle) {
  ExitIfAsked(velmora::Faults::Method::kDestroy);
  if (!Granted(handle))
    return false;
  handles_.Destroy(message().service().toStdString(), handle);
  Answer(message().createReply(!faults_.destroyAnswersFalse));
  return false;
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
  setDelayedReply(true);
  QDBusConnection bus = connection();
  if (faults_.delay.count() == 0) {
    bus.send(answer);
    return;
  }
  QTimer::singleShot(faults_.delay, this, [bus, answer]() mutable { bus.send(answer); });
}

void EngineService::Fail(const char* name, const QString& text) {
  Answer(message().createErrorReply(QString::fromLatin1(name), text));
}

bool EngineService::Granted(int handle) {
  switch (handles_.Check(message().service().toStdString(), handle)) {
    case velmora::HandleTable::Access::kGranted:
      return true;
    case velmora::HandleTable::Access::kUnknown:
      Fail(kUnknownHandle, QStringLiteral("no live handle %1").arg(handle));
      return false;
    case velmora::HandleTable::Access::kForeign:
      Fail(kForeignHandle, QStringLiteral("handle %1 belongs to another connection").arg(handle));
      return false;
  }
  return false;
}
