/*
 * Claims a well-known name on the bus and reports the outcome by one of two signals, acquired or
 * failed. Start asks for the name; if the bus queues the request, a timer runs against the
 * NameAcquired signal, and whichever comes first decides. Giving up withdraws the request and
 * finds out who holds the name, for the message. Once finished_ is set, a late signal or timeout
 * changes nothing.
 */
#include "simulator/name_claim.h"

#include <QDBusMessage>
#include <QVariant>

namespace velmora {

namespace {

// RequestName's flag and answers, as the bus daemon numbers them.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kInQueue = 2;
constexpr uint kAlreadyOwner = 4;
// The bus daemon answers at once; this only bounds a bus that hangs.
constexpr int kCallTimeoutMs = 5000;

QDBusMessage BusCall(const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), method);
  call.setArguments(arguments);
  return call;
}

// Leaves out the colon when the error carries a name but no message.
QString ErrorText(const QDBusMessage& reply) {
  return reply.errorMessage().isEmpty()
             ? reply.errorName()
             : reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

}  // namespace

NameClaim::NameClaim(const QDBusConnection& bus, const QString& name, std::chrono::seconds wait,
                     QObject* parent)
    : QObject(parent), bus_(bus), name_(name), wait_(wait) {
  // A coarse timer may be off by 5%, so a wait of 20 s could end a whole second early.
  timeout_.setSingleShot(true);
  timeout_.setTimerType(Qt::PreciseTimer);
  connect(&timeout_, &QTimer::timeout, this, &NameClaim::GiveUp);
}

// Subscribes before asking, so that a name granted right after the request was queued is not
// missed.
void NameClaim::Start() {
  // The bus sends NameAcquired to this connection alone when the name comes to it.
  bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameAcquired"), this,
               SLOT(OnNameAcquired(QString)));
  // Without a wait the bus is told not to queue the request. The type must be uint, which Qt sends
  // as the UINT32 that RequestName takes; an int would go out as INT32.
  const uint flags = wait_.count() > 0 ? 0 : kDoNotQueue;
  const QDBusMessage reply = bus_.call(BusCall(QStringLiteral("RequestName"), {name_, flags}),
                                       QDBus::Block, kCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    Finish(false, QStringLiteral("the bus refused it: %1").arg(ErrorText(reply)));
    return;
  }
  const uint answer = reply.arguments().constFirst().toUInt();
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
    Finish(true);
  } else if (answer == kInQueue) {
    timeout_.start(wait_);
  } else {
    // The name is taken and this connection is not in the queue, so there is nothing to wait for.
    GiveUp();
  }
}

void NameClaim::OnNameAcquired(const QString& name) {
  // The bus sends this signal for other names of the connection too, its unique name among them.
  if (name == name_ && !finished_) {
    timeout_.stop();
    Finish(true);
  }
}

void NameClaim::GiveUp() {
  if (finished_)
    return;
  // Leaves the queue, so that the name does not come to a process that is ending.
  bus_.call(BusCall(QStringLiteral("ReleaseName"), {name_}), QDBus::Block, kCallTimeoutMs);
  // Asked only after the release; otherwise a name that had just arrived would make this process
  // report itself as the owner.
  QString why = Owner();
  if (wait_.count() > 0)
    why += QStringLiteral(" and has not let it go within %1 s").arg(wait_.count());
  Finish(false, why);
}

// Tries the process id first, as it is the most useful to a user, then the unique name. Both calls
// fail if the name has been freed meanwhile, hence the past tense of the last text.
QString NameClaim::Owner() const {
  const QDBusMessage pid = bus_.call(BusCall(QStringLiteral("GetConnectionUnixProcessID"), {name_}),
                                     QDBus::Block, kCallTimeoutMs);
  if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty())
    return QStringLiteral("another process owns it (pid %1)")
        .arg(pid.arguments().constFirst().toUInt());
  const QDBusMessage owner =
      bus_.call(BusCall(QStringLiteral("GetNameOwner"), {name_}), QDBus::Block, kCallTimeoutMs);
  if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()) {
    return QStringLiteral("another connection owns it (%1; the bus gives no process id)")
        .arg(owner.arguments().constFirst().toString());
  }
  return QStringLiteral("another connection owned it");
}

void NameClaim::Finish(bool taken, const QString& why) {
  // Set before the signal goes out, so that a slot which leads back here finds the claim already
  // settled.
  finished_ = true;
  if (taken)
    emit acquired();
  else
    emit failed(why);
}

}  // namespace velmora
