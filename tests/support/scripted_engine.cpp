/*
 * Stands in for the automation server registered as ZEB2.OLE, with answers and failures that a
 * test sets. ScriptedEngine, the registered factory and each ScriptedObject share one State, so
 * settings reach objects already made, and handles and the call log span all objects. A call has
 * its arguments checked, is logged, has its handle checked, and then meets its fault or takes
 * effect; CreateCommand, which is given no handle, picks its fault before it is logged.
 */
#include "tests/support/scripted_engine.h"

#include <map>
#include <span>
#include <stdexcept>
#include <utility>
#include <variant>

#include "core/error.h"
#include "platform/automation.h"

namespace testsupport {

using platform::Argument;
using platform::Value;

// Held through shared_ptr, so an object that outlives the ScriptedEngine can still use it.
struct ScriptedEngine::State {
  struct Replies {
    std::vector<std::string> texts;
    // Index of the text to give next. It stops at the last one, so the texts a, b answer three
    // requests with a, b, b.
    std::size_t next = 0;
  };
  struct FaultSwitch {
    Fault fault = Fault::kNone;
    // Calls still to let through before the fault sets in.
    int skip = 0;
  };

  std::map<std::string, Replies, std::less<>> replies;
  std::map<Method, FaultSwitch> faults;
  std::function<void()> whileRequesting;
  bool failCreation = false;
  bool logging = true;
  std::string answerer;
  std::vector<Call> calls;
  int liveObjects = 0;
  std::int32_t lastHandle = 0;
  std::map<std::int32_t, std::string> handles;  // live handle -> loaded script

  void Log(std::string method, std::int32_t handle = 0, std::string script = {}) {
    if (logging)
      calls.push_back({std::move(method), handle, std::move(script)});
  }

  // The fault this call of `method` has, counting the call.
  Fault Take(Method method) {
    FaultSwitch& entry = faults[method];
    if (entry.fault == Fault::kNone)
      return Fault::kNone;
    // With a skip of 2, the first two calls pass; the third and those after it get the fault until
    // SetFault changes it.
    if (entry.skip > 0) {
      --entry.skip;
      return Fault::kNone;
    }
    return entry.fault;
  }
};

namespace {

using State = ScriptedEngine::State;

[[noreturn]] void Fail(const char* busName, const std::string& message) {
  throw core::EngineCallFailed(busName, message);
}

[[noreturn]] void WrongSignature(std::string_view method) {
  Fail("org.freedesktop.DBus.Error.UnknownMethod",
       "No such method or signature: " + std::string(method));
}

// The type held and the way of passing must both match exactly; an int16 does not pass for an
// int32.
template <typename T>
bool Holds(const Argument& argument, bool byReference) {
  return argument.IsByReference() == byReference && std::holds_alternative<T>(argument.Get());
}

class ScriptedObject final : public platform::AutomationObject {
 public:
  explicit ScriptedObject(std::shared_ptr<State> state) : state_(std::move(state)) {
    ++state_->liveObjects;
    state_->Log("create");
  }
  ~ScriptedObject() override {
    --state_->liveObjects;
    state_->Log("release");
  }

  Value Call(std::string_view method, std::span<Argument> arguments) override {
    if (method == "CreateCommand")
      return CreateCommand(arguments);
    if (method == "LoadCommand")
      return LoadCommand(arguments);
    if (method == "RequestCommand")
      return RequestCommand(arguments);
    if (method == "DestroyCommand")
      return DestroyCommand(arguments);
    WrongSignature(method);
  }

  std::string Answerer() const override { return state_->answerer; }

 private:
  using Method = ScriptedEngine::Method;
  using Fault = ScriptedEngine::Fault;

  // Throws for a handle that was never handed out or is already destroyed. Callers check the
  // argument with Holds first, because std::get throws on another type.
  std::int32_t LiveHandle(const Argument& argument) const {
    const std::int32_t handle = std::get<std::int32_t>(argument.Get());
    if (!state_->handles.contains(handle))
      Fail("org.freedesktop.DBus.Error.InvalidArgs", "Unknown handle " + std::to_string(handle));
    return handle;
  }

  Value CreateCommand(std::span<Argument> arguments) {
    if (arguments.size() != 1 || !Holds<std::int16_t>(arguments[0], false))
      WrongSignature("CreateCommand");
    const Fault fault = state_->Take(Method::kCreateCommand);
    std::int32_t handle = 0;
    // The first handle is 1, and numbers are not used again after a destroy. A fault uses up no
    // number and leaves 0, which kFalse returns and kError only logs before throwing.
    if (fault == Fault::kNone) {
      handle = ++state_->lastHandle;
      state_->handles.emplace(handle, std::string());
    }
    state_->Log("CreateCommand", handle);
    if (fault == Fault::kError)
      Fail(ScriptedEngine::kFailedError, "CreateCommand failed");
    return handle;
  }

  Value LoadCommand(std::span<Argument> arguments) {
    if (arguments.size() != 2 || !Holds<std::int32_t>(arguments[0], true) ||
        !Holds<std::string>(arguments[1], true)) {
      WrongSignature("LoadCommand");
    }
    const std::int32_t handle = std::get<std::int32_t>(arguments[0].Get());
    const std::string& script = std::get<std::string>(arguments[1].Get());
    // Logged before the handle is checked, so a call with an unknown handle is on record too.
    state_->Log("LoadCommand", handle, script);
    LiveHandle(arguments[0]);
    // A failed load leaves the script that was loaded before in place.
    if (state_->Take(Method::kLoadCommand) == Fault::kError)
      Fail(ScriptedEngine::kFailedError, "LoadCommand failed");
    state_->handles[handle] = script;
    return {};
  }

  Value RequestCommand(std::span<Argument> arguments) {
    if (arguments.size() != 2 || !Holds<std::int32_t>(arguments[0], true) ||
        !Holds<std::string>(arguments[1], true)) {
      WrongSignature("RequestCommand");
    }
    const std::int32_t handle = std::get<std::int32_t>(arguments[0].Get());
    // May be the end iterator, logged as an empty script; LiveHandle throws in that case before it
    // is dereferenced.
    const auto loaded = state_->handles.find(handle);
    state_->Log("RequestCommand", handle,
                loaded == state_->handles.end() ? std::string() : loaded->second);
    LiveHandle(arguments[0]);
    // Runs before the fault and the reply are looked up, so one set from here already counts for
    // this request.
    if (state_->whileRequesting)
      state_->whileRequesting();
    const Fault fault = state_->Take(Method::kRequestCommand);
    if (fault == Fault::kError)
      Fail(ScriptedEngine::kFailedError, "RequestCommand failed");
    const auto found = state_->replies.find(loaded->second);
    // An answer of false leaves the second argument untouched and does not use up a reply.
    if (fault == Fault::kFalse || found == state_->replies.end() || found->second.texts.empty())
      return false;
    State::Replies& replies = found->second;
    const std::string& reply = replies.texts[replies.next];
    if (replies.next + 1 < replies.texts.size())
      ++replies.next;
    arguments[1].SetFinal(reply);
    return true;
  }

  Value DestroyCommand(std::span<Argument> arguments) {
    if (arguments.size() != 1 || !Holds<std::int32_t>(arguments[0], true))
      WrongSignature("DestroyCommand");
    const std::int32_t handle = std::get<std::int32_t>(arguments[0].Get());
    state_->Log("DestroyCommand", handle);
    LiveHandle(arguments[0]);
    const Fault fault = state_->Take(Method::kDestroyCommand);
    if (fault == Fault::kError)
      Fail(ScriptedEngine::kFailedError, "DestroyCommand failed");
    // The handle stays live after a fault, so LiveHandles still counts it.
    if (fault == Fault::kFalse)
      return false;
    state_->handles.erase(handle);
    return true;
  }

  std::shared_ptr<State> state_;
};

}  // namespace

ScriptedEngine::ScriptedEngine() : state_(std::make_shared<State>()) {
  // The factory holds its own share of the state and reads failCreation at each creation. A
  // refused creation logs nothing and leaves the count of live objects alone.
  registration_ = std::make_unique<platform::ScopedRegistration>(
      "ZEB2.OLE", [state = state_]() -> std::unique_ptr<platform::AutomationObject> {
        if (state->failCreation)
          return nullptr;
        return std::make_unique<ScriptedObject>(state);
      });
}

ScriptedEngine::~ScriptedEngine() = default;

void ScriptedEngine::SetReply(const std::string& script, std::string reply) {
  std::vector<std::string> replies;
  replies.push_back(std::move(reply));
  SetReplies(script, std::move(replies));
}

void ScriptedEngine::SetReplies(const std::string& script, std::vector<std::string> replies) {
  // Setting a script again drops its old texts and starts from the first new one.
  state_->replies.insert_or_assign(script, State::Replies{std::move(replies), 0});
}

void ScriptedEngine::WhileRequesting(std::function<void()> events) {
  state_->whileRequesting = std::move(events);
}

void ScriptedEngine::SetFault(Method method, Fault fault, int skip) {
  // LoadCommand returns an empty value, so a false answer is refused here rather than silently
  // ignored later.
  if (method == Method::kLoadCommand && fault == Fault::kFalse)
    throw std::logic_error("LoadCommand answers nothing that could be false");
  // Replaces the earlier fault of this method and starts the skip count anew.
  state_->faults[method] = State::FaultSwitch{fault, skip};
}

void ScriptedEngine::SetAnswerer(std::string answerer) {
  state_->answerer = std::move(answerer);
}

void ScriptedEngine::FailCreation(bool fail) {
  state_->failCreation = fail;
}

// Refers to the live log, which later calls extend and ClearCalls empties; copy it to keep a
// state.
const std::vector<ScriptedEngine::Call>& ScriptedEngine::Calls() const {
  return state_->calls;
}

std::vector<std::string> ScriptedEngine::Methods() const {
  std::vector<std::string> methods;
  for (const Call& call : state_->calls)
    methods.push_back(call.method);
  return methods;
}

// An empty script counts the method's calls whatever their script.
int ScriptedEngine::Count(std::string_view method, std::string_view script) const {
  int count = 0;
  for (const Call& call : state_->calls) {
    if (call.method == method && (script.empty() || call.script == script))
      ++count;
  }
  return count;
}

// Empties only the log; replies, faults, handles and the next handle number stay.
void ScriptedEngine::ClearCalls() {
  state_->calls.clear();
}

// The counts of live objects and handles are kept up while logging is off.
void ScriptedEngine::SetLogging(bool on) {
  state_->logging = on;
}

int ScriptedEngine::LiveObjects() const {
  return state_->liveObjects;
}

// Releasing an object does not drop the handles made through it; only a DestroyCommand that
// succeeds does.
int ScriptedEngine::LiveHandles() const {
  return static_cast<int>(state_->handles.size());
}

}  // namespace testsupport
