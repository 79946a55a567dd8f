/*
 * Creates automation objects by class name and carries the arguments of their calls.
 * CreateObject() looks in one registry shared by the process: a factory registered under the name
 * comes first, then the resolver, if one is set. An Argument either owns its value or points to
 * the caller's variable, which SetFinal() updates.
 */
#include "platform/automation.h"

#include <map>
#include <utility>

#include "core/error.h"
#include "platform/value_conversion.h"

namespace platform {
namespace {

struct Registry {
  // std::less<> allows a search by string_view without building a string.
  std::map<std::string, ObjectFactory, std::less<>> inProcess;
  ObjectResolver outOfProcess;
};

// Everything runs on the one user-interface thread, so the registry needs no lock.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

Argument Argument::ByValue(Value value) {
  Argument argument;
  argument.value_ = std::move(value);
  return argument;
}

// Keeps a pointer, so the variable must outlive the argument.
Argument Argument::ByReference(Value& variable) {
  Argument argument;
  argument.variable_ = &variable;
  return argument;
}

void Argument::SetFinal(Value value) {
  if (!variable_)
    return;
  if (variable_->index() == value.index()) {
    *variable_ = std::move(value);  // the common case; no copy of a long text
  } else {
    *variable_ = ConvertLike(*variable_, value);
  }
}

std::unique_ptr<AutomationObject> CreateObject(std::string_view className) {
  Registry& registry = TheRegistry();
  if (auto found = registry.inProcess.find(className); found != registry.inProcess.end()) {
    // A registered factory that gives null ends in the error below; the resolver is not asked.
    if (auto object = found->second())
      return object;
  } else if (registry.outOfProcess) {
    if (auto object = registry.outOfProcess(className))
      return object;
  }
  throw core::CannotCreateObject(std::string(className));
}

void RegisterInProcess(std::string className, ObjectFactory factory) {
  TheRegistry().inProcess.insert_or_assign(std::move(className), std::move(factory));
}

void UnregisterInProcess(std::string_view className) {
  Registry& registry = TheRegistry();
  if (auto found = registry.inProcess.find(className); found != registry.inProcess.end()) {
    registry.inProcess.erase(found);
  }
}

void SetOutOfProcessResolver(ObjectResolver resolver) {
  TheRegistry().outOfProcess = std::move(resolver);
}

ScopedRegistration::ScopedRegistration(std::string className, ObjectFactory factory)
    : className_(std::move(className)) {
  RegisterInProcess(className_, std::move(factory));
}

ScopedRegistration::~ScopedRegistration() {
  UnregisterInProcess(className_);
}

}  // namespace platform
