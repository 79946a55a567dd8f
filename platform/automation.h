#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// A late-bound automation value: empty, boolean, 16-bit integer, 32-bit integer, double or text.
using Value = std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, std::string>;

// One argument of a late-bound call: a copy (by value), or the caller's own variable (by
// reference), which receives the final value that the callee gives it.
class Argument {
 public:
  static Argument ByValue(Value value);
  static Argument ByReference(Value& variable);

  const Value& Get() const { return variable_ ? *variable_ : value_; }
  bool IsByReference() const { return variable_ != nullptr; }
  // Writes a by-reference argument's final value back, converted to the kind the variable
  // holds (a number into a text variable becomes its decimal text, and so on). A value that
  // does not convert throws type mismatch or overflow and leaves the variable unchanged.
  void SetFinal(Value value);

 private:
  Value value_;
  Value* variable_ = nullptr;
};

// An object created by class name whose methods are called by name at run time.
class AutomationObject {
 public:
  virtual ~AutomationObject() = default;
  // Calls `method` with `arguments` in order. Returns the method's result (empty when it has
  // none); the final values of by-reference arguments have been written back by then. Fails
  // with core::Error.
  virtual Value Call(std::string_view method, std::span<Argument> arguments) = 0;
  // Who answered the latest call: on a bus, the unique name of the server's connection, which
  // is new whenever another process (or the same program started again) owns the class name;
  // empty before the first answer and where the server has no such name.
  virtual std::string Answerer() const { return {}; }
};

using ObjectFactory = std::function<std::unique_ptr<AutomationObject>()>;

// Finds objects that live outside the process (the session bus in the product). Returns null
// when no server of that class name exists; may throw core::Error for other failures.
using ObjectResolver = std::function<std::unique_ptr<AutomationObject>(std::string_view)>;

// Creates an object by class name: an in-process registration of that name first, then the
// out-of-process resolver. Throws core::Error 429 when neither knows the name.
std::unique_ptr<AutomationObject> CreateObject(std::string_view className);

// In-process registrations, searched before anything out of process (used by tests to plug in
// a scripted server). Registering a name again replaces the earlier factory.
void RegisterInProcess(std::string className, ObjectFactory factory);
void UnregisterInProcess(std::string_view className);

// Installs the resolver for objects outside the process; an empty one removes it.
void SetOutOfProcessResolver(ObjectResolver resolver);

// Registers a factory for the lifetime of the guard.
class ScopedRegistration {
 public:
  ScopedRegistration(std::string className, ObjectFactory factory);
  ~ScopedRegistration();
  ScopedRegistration(const ScopedRegistration&) = delete;
  ScopedRegistration& operator=(const ScopedRegistration&) = delete;

 private:
  std::string className_;
};

}  // namespace platform
