#include "platform/dbus/bus_automation.h"

#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/error.h"
#include "platform/automation.h"
#include "platform/dbus/bus_address.h"
#include "platform/dbus/sd_bus_connection.h"
#include "platform/dbus/sd_bus_message_values.h"
#include "platform/dbus/sd_bus_owned_names.h"
#include "platform/dbus/sd_bus_ptr.h"

namespace platform {
namespace {

constexpr char kServiceUnknown[] = "org.freedesktop.DBus.Error.ServiceUnknown";
constexpr char kNameHasNoOwner[] = "org.freedesktop.DBus.Error.NameHasNoOwner";
constexpr std::uint64_t kBusCallTimeoutUs = std::uint64_t{kBusCallTimeoutMs} * 1000;
constexpr std::uint64_t kActivationTimeoutUs = std::uint64_t{kActivationTimeoutMs} * 1000;

// One connection to the engines' bus and what is known about the names on it. Objects share
// the link they were made on; a later link (after the connection closed) starts afresh.
struct EngineLink {
  explicit EngineLink(std::unique_ptr<SdBusConnection> bus)
      : connection(std::move(bus)), owned(connection->Bus()) {}

  std::unique_ptr<SdBusConnection> connection;
  SdBusOwnedNames owned;  // goes before the connection its matches live on
};

struct LinkState {
  std::string address;  // empty for the session bus
  std::shared_ptr<EngineLink> link;
  bool dropsWithApplication = false;
  ActivationWatch activation;
};

LinkState& State() {
  static LinkState state;
  return state;
}

// The connection's watch is made of Qt objects, so it goes with the application, before Qt's
// event dispatcher does.
void DropLink() {
  State().link.reset();
  State().dropsWithApplication = false;
}

// The process's one connection, made at its first use, so that an address with nothing behind
// it fails at the first engine query rather than at start-up; with an address given, the
// session bus is never touched. A connection that has closed is replaced here, at the next
// creation of an object. Null, with the reason in `why`, when no connection can be made.
std::shared_ptr<EngineLink> CurrentLink(std::string& why) {
  LinkState& state = State();
  if (state.link && state.link->connection->IsOpen())
    return state.link;
  state.link.reset();
  std::unique_ptr<SdBusConnection> connection =
      SdBusConnection::Open(state.address, kBusCallTimeoutUs, why);
  if (!connection)
    return nullptr;
  state.link = std::make_shared<EngineLink>(std::move(connection));
  if (!state.dropsWithApplication) {
    qAddPostRoutine(DropLink);
    state.dropsWithApplication = true;
  }
  return state.link;
}

class BusObject final : public AutomationObject {
 public:
  BusObject(std::shared_ptr<EngineLink> link, std::string service, std::string path)
      : link_(std::move(link)), service_(std::move(service)), path_(std::move(path)) {}

  Value Call(std::string_view method, std::span<Argument> arguments) override {
    sd_bus_message* raw = nullptr;
    const std::string member(method);
    const int made =
        sd_bus_message_new_method_call(link_->connection->Bus(), &raw, service_.c_str(),
                                       path_.c_str(), service_.c_str(), member.c_str());
    const SdMessagePtr call(raw);
    if (made < 0)
      throw Failure(CallRefused(made));
    for (const Argument& argument : arguments)
      AppendValue(call.get(), argument.Get());
    const BusCallResult result = link_->connection->Call(call.get(), kBusCallTimeoutUs);
    if (!result.reply) {
      if (result.errorName == kServiceUnknown || result.errorName == kNameHasNoOwner)
        link_->owned.Forget(service_);
      throw Failure(result);
    }

    // The reply holds the result, if any, then the final values of the by-reference arguments
    // in argument order; a reply that stops early leaves the later ones as they were.
    sd_bus_message* reply = result.reply.get();
    if (const char* sender = sd_bus_message_get_sender(reply))
      answerer_ = sender;
    Value value;
    if (!ReadNextValue(reply, value))
      value = Value{};
    for (Argument& argument : arguments) {
      if (!argument.IsByReference())
        continue;
      Value final;
      if (!ReadNextValue(reply, final))
        break;
      argument.SetFinal(std::move(final));
    }
    return value;
  }

  std::string Answerer() const override { return answerer_; }

 private:
  static core::Error Failure(const BusCallResult& result) {
    return core::EngineCallFailed(result.errorName, result.errorMessage);
  }

  std::shared_ptr<EngineLink> link_;
  std::string service_;
  std::string path_;
  std::string answerer_;
};

// Tells the activation watch that a wait for activation runs, for as long as it lives.
class ActivationWait {
 public:
  ActivationWait() { Tell(true); }
  ~ActivationWait() { Tell(false); }
  ActivationWait(const ActivationWait&) = delete;
  ActivationWait& operator=(const ActivationWait&) = delete;

 private:
  static void Tell(bool waiting) {
    if (const ActivationWatch watch = State().activation)  // a copy: the watch may replace itself
      watch(waiting);
  }
};

// A call to the bus daemon itself, with one text argument and, for StartServiceByName, flags.
BusCallResult DaemonCall(EngineLink& link, const char* method, const std::string& name,
                         bool withFlags, std::uint64_t timeoutUs = kBusCallTimeoutUs) {
  sd_bus_message* raw = nullptr;
  int made =
      sd_bus_message_new_method_call(link.connection->Bus(), &raw, "org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
  const SdMessagePtr call(raw);
  if (made >= 0)
    made = withFlags ? sd_bus_message_append(raw, "su", name.c_str(), 0u)
                     : sd_bus_message_append(raw, "s", name.c_str());
  if (made < 0)
    return CallRefused(made);
  return link.connection->Call(raw, timeoutUs);
}

// A name with an owner is there; one without may still be activatable from a .service file,
// which StartServiceByName starts (it answers ServiceUnknown at once for any other name).
// NameHasOwner alone is not the test: it is false for an activatable name not yet running.
std::unique_ptr<AutomationObject> ResolveOnBus(std::string_view className) {
  const std::string name(className);
  if (!IsBusName(name))
    throw core::CannotCreateObject(name, "not a D-Bus name");
  std::string why;
  const std::shared_ptr<EngineLink> link = CurrentLink(why);
  if (!link)
    throw core::CannotCreateObject(name, why);
  const auto cannotCreate = [&name](const BusCallResult& result) {
    return core::CannotCreateObject(name, result.errorMessage, result.errorName);
  };
  if (!link->owned.Contains(name)) {
    const BusCallResult owned = DaemonCall(*link, "NameHasOwner", name, false);
    if (!owned.reply)
      throw cannotCreate(owned);
    int hasOwner = 0;
    if (sd_bus_message_read(owned.reply.get(), "b", &hasOwner) < 0)
      throw core::CannotCreateObject(name, "unexpected reply to NameHasOwner");
    if (!hasOwner) {
      // The engine may take long to start; only this wait has the bus's activation time.
      const ActivationWait waiting;
      const BusCallResult started =
          DaemonCall(*link, "StartServiceByName", name, true, kActivationTimeoutUs);
      if (!started.reply) {
        if (started.errorName == kServiceUnknown)
          return nullptr;
        throw cannotCreate(started);
      }
    }
    link->owned.Add(name);
    link->connection->Update();  // sends the match
  }
  return std::make_unique<BusObject>(link, name, BusObjectPath(name));
}

}  // namespace

void InstallBusAutomation(const std::string& address) {
  State().address = address;
  State().link.reset();  // the next query connects to this bus
  SetOutOfProcessResolver(ResolveOnBus);
}

ScopedBusAutomation::ScopedBusAutomation(const std::string& address) {
  InstallBusAutomation(address);
}

ScopedBusAutomation::~ScopedBusAutomation() {
  SetOutOfProcessResolver({});
  State().link.reset();
}

void InstallSessionBusAutomation() {
  InstallBusAutomation({});
}

ScopedActivationWatch::ScopedActivationWatch(ActivationWatch watch) {
  State().activation = std::move(watch);
}

ScopedActivationWatch::~ScopedActivationWatch() {
  State().activation = {};
}

}  // namespace platform
