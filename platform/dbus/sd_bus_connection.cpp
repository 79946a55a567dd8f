#include "platform/dbus/sd_bus_connection.h"

#include <poll.h>
#include <time.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dbus/bus_address.h"
#include "platform/qt/event_wait.h"

namespace platform {
namespace {

constexpr char kNoReply[] = "org.freedesktop.DBus.Error.NoReply";
constexpr char kDisconnected[] = "org.freedesktop.DBus.Error.Disconnected";

std::uint64_t MonotonicNowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

struct PendingCall {
  SdMessagePtr reply;
  bool done = false;
};

// The session bus's address as libdbus and sd-bus find it.
std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return "unix:path=" + EscapeBusValue(runtime) + "/bus";
  return {};
}

// What a failure of sd_bus_process means. Before the connection is ready, sd-bus answers EPERM
// for any reply to its AUTH but "OK": the peer refused it, or is no bus at all.
std::string ProcessFailure(int negativeErrno, bool ready) {
  if (!ready && negativeErrno == -EPERM)
    return "authentication was rejected";
  return std::strerror(-negativeErrno);
}

int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<PendingCall*>(userdata);
  pending->reply.reset(sd_bus_message_ref(reply));
  pending->done = true;
  return 0;
}

}  // namespace

BusCallResult CallRefused(int negativeErrno) {
  BusCallResult result;
  switch (-negativeErrno) {
    case ENOTCONN:
    case ECONNRESET:
    case EPIPE:
    case ESHUTDOWN:
      result.errorName = kDisconnected;
      result.errorMessage = std::strerror(-negativeErrno);
      return result;
    default:
      break;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_error_set_errno(&error, -negativeErrno);
  result.errorName = error.name ? error.name : "org.freedesktop.DBus.Error.Failed";
  result.errorMessage = error.message ? error.message : std::strerror(-negativeErrno);
  sd_bus_error_free(&error);
  return result;
}

// The connection's descriptor and deadline as Qt sees them. Qt's socket notifiers are level
// triggered, so each one is enabled only while sd-bus asks for its events.
struct SdBusConnection::Watch {
  explicit Watch(SdBusConnection& connection) : owner(connection) {
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [this] { owner.Update(); });
    connecting.setSingleShot(true);
    QObject::connect(&connecting, &QTimer::timeout, [this] {
      if (sd_bus_is_ready(owner.Bus()) <= 0)
        owner.Close("no answer from the bus within " + std::to_string(connecting.interval()) +
                    " ms of connecting");
    });
  }
  ~Watch() { Unwatch(Later::kNo); }

  void Rearm() {
    sd_bus* bus = owner.Bus();
    const int descriptor = owner.IsOpen() ? sd_bus_get_fd(bus) : -1;
    if (descriptor < 0) {
      Unwatch(Later::kYes);
      deadline.stop();
      return;
    }
    if (descriptor != fd)
      WatchDescriptor(descriptor);
    const int events = sd_bus_get_events(bus);
    readable->setEnabled(events > 0 && (events & POLLIN) != 0);
    writable->setEnabled(events > 0 && (events & POLLOUT) != 0);

    // The timer only has to wake the loop no later than sd-bus's next deadline. Calls follow
    // each other with ever later deadlines, so one that is already armed earlier stays: when it
    // fires, the processing finds nothing due and arms the timer again. That saves restarting
    // the timer for every call.
    std::uint64_t at = UINT64_MAX;
    if (sd_bus_get_timeout(bus, &at) < 0)
      at = UINT64_MAX;
    if (at != UINT64_MAX && (!deadline.isActive() || at < deadlineUs)) {
      const std::uint64_t now = MonotonicNowUs();
      const std::uint64_t waitMs = at > now ? (at - now + 999) / 1000 : 0;  // never early
      deadline.start(static_cast<int>(std::min<std::uint64_t>(waitMs, INT_MAX)));
      deadlineUs = at;
    }
  }

  // A descriptor of its own (sd-bus may change it while it tries an address after another).
  void WatchDescriptor(int descriptor) {
    Unwatch(Later::kYes);
    fd = descriptor;
    readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    for (QSocketNotifier* notifier : {readable.get(), writable.get()}) {
      notifier->setEnabled(false);
      QObject::connect(notifier, &QSocketNotifier::activated, [this] { owner.Update(); });
    }
  }

  // While the loop runs, a notifier may be the one now signalling, so it goes once control is
  // back in the loop; the watch itself goes at once.
  enum class Later { kNo, kYes };
  void Unwatch(Later later) {
    for (std::unique_ptr<QSocketNotifier>* notifier : {&readable, &writable}) {
      if (*notifier == nullptr)
        continue;
      (*notifier)->setEnabled(false);
      (*notifier)->disconnect();
      if (later == Later::kYes)
        notifier->release()->deleteLater();
      else
        notifier->reset();
    }
    fd = -1;
  }

  SdBusConnection& owner;
  int fd = -1;
  std::unique_ptr<QSocketNotifier> readable;
  std::unique_ptr<QSocketNotifier> writable;
  QTimer deadline;
  std::uint64_t deadlineUs = UINT64_MAX;  // what the timer is armed for, while it is active
  // Until the bus has answered Hello: sd-bus would give authentication 90 s.
  QTimer connecting;
};

std::unique_ptr<SdBusConnection> SdBusConnection::Open(const std::string& address,
                                                       std::uint64_t timeoutUs, std::string& why) {
  const std::string target = address.empty() ? SessionBusAddress() : address;
  if (target.empty()) {
    why = "no session bus: neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set";
    return nullptr;
  }
  // Started without waiting: the socket connects, and the authentication and Hello run, as the
  // event loop delivers the peer's answers.
  sd_bus* raw = nullptr;
  int status = sd_bus_new(&raw);
  SdBusPtr bus(raw);
  if (status >= 0)
    status = sd_bus_set_address(raw, target.c_str());
  if (status >= 0)
    status = sd_bus_set_bus_client(raw, 1);  // a bus, not a peer: say Hello
  if (status >= 0)
    status = sd_bus_set_method_call_timeout(raw, timeoutUs);  // Hello's own
  if (status >= 0)
    status = sd_bus_start(raw);
  if (status < 0) {
    why = "cannot connect to " + (address.empty() ? std::string("the session bus") : address) +
          ": " + std::strerror(-status);
    return nullptr;
  }
  std::unique_ptr<SdBusConnection> connection(new SdBusConnection(std::move(bus)));
  connection->watch_->connecting.start(
      static_cast<int>(std::min<std::uint64_t>((timeoutUs + 999) / 1000, INT_MAX)));
  connection->Update();  // the authentication begins, and the descriptor is watched
  return connection;
}

SdBusConnection::SdBusConnection(SdBusPtr bus)
    : bus_(std::move(bus)), watch_(std::make_unique<Watch>(*this)) {}

SdBusConnection::~SdBusConnection() = default;

bool SdBusConnection::IsOpen() const {
  return sd_bus_is_open(bus_.get()) > 0;
}

void SdBusConnection::Update() {
  // sd_bus_process does one thing per call; what it has read but not yet dispatched would
  // never wake the descriptor again, so it runs until it has nothing left. A failure leaves
  // the connection as it was, and would wake the loop again at once, for ever: it closes it.
  int processed = 0;
  while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
  }
  const bool ready = sd_bus_is_ready(bus_.get()) > 0;
  if (processed < 0 && IsOpen())
    Close(ProcessFailure(processed, ready));
  if (ready)
    watch_->connecting.stop();
  watch_->Rearm();
}

void SdBusConnection::Close(std::string why) {
  closedWhy_ = std::move(why);
  sd_bus_close(bus_.get());  // the calls still waiting see the connection closed
  watch_->connecting.stop();
  watch_->Rearm();
}

BusCallResult SdBusConnection::Call(sd_bus_message* call, std::uint64_t timeoutUs) {
  PendingCall pending;
  sd_bus_slot* rawSlot = nullptr;
  const int sent = sd_bus_call_async(bus_.get(), &rawSlot, call, OnReply, &pending, timeoutUs);
  if (sent < 0)
    return CallRefused(sent);
  const SdSlotPtr slot(rawSlot);  // cancels the callback, should the wait ever end without it
  watch_->Rearm();  // sd-bus has written what it could; the rest, and the reply, wake the loop
  RunEventsUntil([this, &pending] { return pending.done || !IsOpen(); });

  BusCallResult result;
  if (!pending.done) {  // closed by this side: sd-bus ends no call then
    result.errorName = kDisconnected;
    result.errorMessage = closedWhy_.empty() ? "the connection was closed" : closedWhy_;
    return result;
  }
  const sd_bus_error* error = sd_bus_message_get_error(pending.reply.get());
  if (error == nullptr) {
    result.reply = std::move(pending.reply);
    return result;
  }
  result.errorName = error->name ? error->name : "org.freedesktop.DBus.Error.Failed";
  result.errorMessage = error->message ? error->message : "";
  // sd-bus ends the calls still waiting when its connection closes with a NoReply of its own;
  // the connection is what failed.
  if (result.errorName == kNoReply && !IsOpen())
    result.errorName = kDisconnected;
  return result;
}

}  // namespace platform
