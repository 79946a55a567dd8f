#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ScopedRegistration;
}

namespace testsupport {

// An in-process stand-in for the engine's automation server, registered under "ZEB2.OLE" for
// the lifetime of the object (the registry is searched before the bus). Its objects answer the
// four methods with the contract's argument kinds and reject any other kinds or method names
// as the bus would. Each script answers the replies the test gives it; a script that has none
// makes RequestCommand answer false, as an engine does with a script it does not understand.
// Every call is logged, and any method can be made to fail.
class ScriptedEngine {
 public:
  enum class Method { kCreateCommand, kLoadCommand, kRequestCommand, kDestroyCommand };
  enum class Fault {
    kNone,
    kError,  // the call fails with the engine error "org.freedesktop.DBus.Error.Failed"
    kFalse,  // CreateCommand answers the handle 0; RequestCommand and DestroyCommand answer
             // false (the reply and the handle stay as they were); not for LoadCommand
  };

  // One entry of the call log. The object's creation and release are logged as "create" and
  // "release"; the four methods by their names.
  struct Call {
    std::string method;
    std::int32_t handle = 0;  // the handle passed, or the one CreateCommand answered
    std::string script;       // LoadCommand: the script loaded; RequestCommand: the one run
  };

  static constexpr char kFailedError[] = "org.freedesktop.DBus.Error.Failed";

  ScriptedEngine();
  ~ScriptedEngine();
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;

  // Every run of `script` answers `reply`.
  void SetReply(const std::string& script, std::string reply);
  // Successive runs of `script` answer the replies in turn; the last one then repeats.
  void SetReplies(const std::string& script, std::vector<std::string> replies);

  // From the (skip + 1)-th call of `method` on (counted from now), every call has `fault`.
  // kNone clears it.
  void SetFault(Method method, Fault fault, int skip = 0);
  // Runs `events` inside every RequestCommand before it answers: what the event loop delivers
  // while a real call waits for its reply. An empty function stops it.
  void WhileRequesting(std::function<void()> events);
  // Makes creating the object by its class name fail (no server), or succeed again.
  void FailCreation(bool fail);
  // What its objects say answered their calls (empty by default, as in-process servers do):
  // a new value stands for another engine process that owns the name now.
  void SetAnswerer(std::string answerer);

  const std::vector<Call>& Calls() const;
  // Just the method names of the log, in order.
  std::vector<std::string> Methods() const;
  // How many logged calls of `method` there were, for `script` only when it is given.
  int Count(std::string_view method, std::string_view script = {}) const;
  void ClearCalls();
  // Keeping no log at all (for benchmarks, whose loops would grow it without bound).
  void SetLogging(bool on);

  int LiveObjects() const;
  int LiveHandles() const;

  struct State;  // shared with the objects it creates, which may outlive it

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<platform::ScopedRegistration> registration_;
};

}  // namespace testsupport
